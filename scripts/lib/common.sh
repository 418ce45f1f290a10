# shellcheck shell=bash
# What every script of scripts/ shares: its messages and how it stops.
# Sourced; it reads no variable of the caller's. A message starts with the
# name of the script that was run, so that one started by another (check-dll
# by check-package) still says which one speaks.

# The word every message starts with.
SCRIPT_NAME=${0##*/}

# Ends the script with status 1 and its one-line reason.
fail() {
    fail_with 1 "$@"
}

# Ends the script with the given status and its one-line reason, for a
# script whose status answers a question of its own (scripts/tessera).
fail_with() {
    local nStatus=$1
    shift
    echo "$SCRIPT_NAME: $*" >&2
    exit "$nStatus"
}

# Runs a command in the given folder with its output kept back, and shows
# that output only when the command fails, whose status it then returns;
# the caller says what failed and how the script ends.
#
#   quietly DIR COMMAND...
quietly() {
    local dir=$1 log nStatus=0
    shift
    log=$(mktemp)
    (cd "$dir" && "$@") >"$log" 2>&1 || nStatus=$?
    [ "$nStatus" -eq 0 ] || cat "$log" >&2
    rm -f "$log"
    return "$nStatus"
}
