#!/usr/bin/env bash
# Runs every example of the given Markdown pages through a tessera command
# and checks that it prints exactly what the page shows.
#
#   examples.sh COMMAND... -- PAGE...
#
# Examples stand in ```console blocks: a line "$ tessera ARGS" (or
# "$ scripts/tessera ARGS", "$ scripts/tessera --win32 ARGS") starts one,
# and the lines after it up to the next "$ " line or the end of the block
# are what it prints: its standard output, then its standard error. The
# command exits 0 exactly when it prints no error. ARGS are words as a shell
# splits them ('...', "...", \x), without expansions. COMMAND stands for
# "tessera" (--win32 promises the same output), so one page is run by the
# native command and by tessera.exe under wine alike.
#
# A "$ " line that is not a tessera command, or a command outside a console
# block, is a fault: it would otherwise go unrun.
set -uo pipefail

command=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    command+=("$1")
    shift
done
if [ ${#command[@]} -eq 0 ] || [ $# -lt 2 ]; then
    echo "usage: examples.sh COMMAND... -- PAGE..." >&2
    exit 2
fi
shift

EXAMPLE_FENCE='```console'
COMMAND_LINE='^\$ (scripts/)?tessera( --win32)?( (.*))?$'
nExamples=0
nFailed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Counts a fault of the page and says where it is.
fault() {
    nFailed=$((nFailed + 1))
    echo "$page:$1: $2"
}

# Runs the open example, if any, and compares what it printed with what
# the page shows after it.
finish_example() {
    [ -n "$exampleLine" ] || return 0
    local -a args=()
    mapfile -d '' args < <(printf '%s\n' "$exampleArgs" | xargs -r printf '%s\0')
    "${command[@]}" "${args[@]}" >"$work/out" 2>"$work/err"
    local nStatus=$?
    local printed
    printed=$(cat "$work/out" "$work/err"; printf x)
    printed=${printed%x}
    nExamples=$((nExamples + 1))
    if [ "$printed" != "$shown" ]; then
        fault "$exampleLine" "tessera $exampleArgs prints something else:"
        diff <(printf '%s' "$shown") <(printf '%s' "$printed") | sed 's/^/    /'
    elif [ $nStatus -eq 0 ] && [ -s "$work/err" ]; then
        fault "$exampleLine" "tessera $exampleArgs prints an error but exits 0"
    elif [ $nStatus -ne 0 ] && [ ! -s "$work/err" ]; then
        fault "$exampleLine" "tessera $exampleArgs exits $nStatus without an error"
    fi
    exampleLine=""
}

# Walks one page: fences switch console blocks on and off; inside one, a
# command line starts an example and any other line belongs to it.
check_page() {
    page=$1
    local line nLine=0 bFenced=0 bConsole=0
    exampleLine=""
    while IFS= read -r line || [ -n "$line" ]; do
        nLine=$((nLine + 1))
        if [[ "$line" == '```'* ]]; then
            finish_example
            bFenced=$((1 - bFenced))
            bConsole=0
            [ $bFenced -eq 1 ] && [ "$line" = "$EXAMPLE_FENCE" ] && bConsole=1
        elif [ $bConsole -eq 1 ] && [[ "$line" == '$ '* ]]; then
            finish_example
            if [[ "$line" =~ $COMMAND_LINE ]]; then
                exampleLine=$nLine
                exampleArgs=${BASH_REMATCH[4]}
                shown=""
            else
                fault "$nLine" "not a tessera command: $line"
            fi
        elif [ $bConsole -eq 1 ] && [ -n "$exampleLine" ]; then
            shown+="$line"$'\n'
        elif [ $bConsole -eq 1 ]; then
            fault "$nLine" "a console block starts with output: $line"
        elif [[ "${line#"${line%%[! ]*}"}" =~ $COMMAND_LINE ]]; then
            fault "$nLine" "a command outside a console block: $line"
        fi
    done <"$page"
    finish_example
    [ $bFenced -eq 0 ] || fault "$nLine" "the page ends inside a fenced block"
}

for page in "$@"; do
    check_page "$page"
done

# A run that found nothing to check has proved nothing.
if [ $nExamples -eq 0 ]; then
    echo "examples.sh: no examples in $*"
    exit 1
fi
if [ $nFailed -ne 0 ]; then
    echo "examples.sh: $nFailed faults in $nExamples examples"
    exit 1
fi
echo "examples.sh: all $nExamples examples print what their page shows"
