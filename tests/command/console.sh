#!/usr/bin/env bash
# Runs the command's prompt on a pseudo-terminal, as a user types at it,
# and passes when Ctrl-C drops the line being typed and the lines of an
# open bracket, shows a fresh prompt and lets the session go on with the
# next line, and a line of Ctrl-D alone then ends the session with status
# 0. Wine's console passes Ctrl-D on as a character and lets a read go on
# past Ctrl-C; a Linux terminal ends the input at Ctrl-D and the read at
# Ctrl-C: both must show the same session.
#
#   console.sh COMMAND...
set -uo pipefail
if [ $# -lt 1 ]; then
    echo "usage: console.sh COMMAND..." >&2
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
    echo "console.sh: the console never showed '$text' $count times:"
    screen_text
    return 1
}

fail() {
    exec 3>&-
    kill "$session" 2>/dev/null
    exit 1
}

# Types KEYS, then waits for the COUNT-th prompt.
type_then_prompt() {
    printf '%b' "$1" >&3
    wait_for "tessera>" "$2" || fail
}

wait_for "tessera>" 1 || fail
type_then_prompt 'b = [1,\r' 1
wait_for "...>" 1 || fail
type_then_prompt '\003' 2
type_then_prompt 'b\r' 3
type_then_prompt 'TesseraVersion()\003' 4
type_then_prompt 'TesseraVersion(1)\r' 5
printf '\004\r' >&3
wait_for "status " 1 || fail
exec 3>&-
wait "$session"
shown=$(screen_text)
printf '%s\n' "$shown"
# Whether the screen shows TEXT; blanks do not count, as a console may
# draw them as cursor movements.
expect() {
    [[ "${shown// /}" == *"${1// /}"* ]] || { echo "console.sh: the session does not show $2"; exit 1; }
}
expect "unknown variable 'b'" "that the line after Ctrl-C ran without the dropped bracket"
expect $'\n10\n' "the answer of the line after the second Ctrl-C"
expect "status 0" "the end at Ctrl-D with status 0"
if [[ "$shown" == *"unexpected character"* ]] || [[ "$shown" == *$'\n40000\n'* ]]; then
    echo "console.sh: a key or a dropped line reached the script"
    exit 1
fi
echo "console.sh: Ctrl-C dropped the lines being typed and a line of Ctrl-D ended the session"
