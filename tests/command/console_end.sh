#!/usr/bin/env bash
# Runs the command's prompt at a console that passes Ctrl-D on as a
# character, as wine's console does on a pseudo-terminal, and passes when
# a line of Ctrl-D alone ends the session with status 0 once the statement
# typed before it has run.
#
#   console_end.sh COMMAND...
set -uo pipefail
if [ $# -lt 1 ]; then
    echo "usage: console_end.sh COMMAND..." >&2
    exit 2
fi
# How long the console may take to show what is waited for: wine starts
# slowly the first time.
WAIT_SECONDS=60
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/keys"

# script(1) gives the command a pseudo-terminal, fed from the fifo; the
# screen it shows, with the console's cursor movements, goes to a file.
command=$(printf '%q ' "$@")
script -qefc "$command; echo \"status \$?\"" /dev/null <"$work/keys" >"$work/screen" 2>&1 &
session=$!
exec 3>"$work/keys"

# The screen as text: escape sequences and carriage returns removed.
screen_text() {
    sed 's/\x1b\[[?0-9;]*[A-Za-z]//g; s/\x1b\][^\x07]*\x07//g' "$work/screen" | tr -d '\r'
}

# Waits until the screen shows TEXT at least COUNT times.
wait_for() {
    local text=$1 count=$2 n
    for ((n = 0; n < WAIT_SECONDS * 5; n++)); do
        [ "$(screen_text | grep -o -F -- "$text" | wc -l)" -ge "$count" ] && return 0
        sleep 0.2
    done
    echo "console_end.sh: the console never showed '$text' $count times:"
    screen_text
    return 1
}

fail() {
    exec 3>&-
    kill "$session" 2>/dev/null
    exit 1
}

wait_for "tessera>" 1 || fail
printf 'TesseraVersion(1)\r' >&3
wait_for "tessera>" 2 || fail
printf '\004\r' >&3
wait_for "status " 1 || fail
exec 3>&-
wait "$session"
shown=$(screen_text)
printf '%s\n' "$shown"
if [[ "$shown" == *"unexpected character"* ]] || [[ "$shown" != *"status 0"* ]] || [[ "$shown" != *$'\n10\n'* ]]; then
    echo "console_end.sh: the session did not run its line and end at Ctrl-D with status 0"
    exit 1
fi
echo "console_end.sh: a line of Ctrl-D ended the session"
