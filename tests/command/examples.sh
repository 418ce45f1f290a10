#!/usr/bin/env bash
# Runs every example of the given Markdown pages through a tessera command
# and checks that it prints exactly what the page shows.
#
#   examples.sh COMMAND... -- PAGE...
#
# An example is a line "$ tessera ARGS" or "$ scripts/tessera ARGS" (or
# "$ scripts/tessera --win32 ARGS") in a code block, indented by four spaces
# or fenced; the lines after it, up to a blank line, the next example or the
# end of the block, are what it prints: standard output and standard error
# together, as a terminal shows them.
# ARGS are quoted as in a shell ('...', "...", \x), without expansions.
# COMMAND replaces "tessera" (with --win32, which promises the same output),
# so the same page can be run by the native command and by tessera.exe
# under wine.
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

nExamples=0
nFailed=0

# Runs the example that starts on line $exampleLine of $page, if one is
# open, and compares what it printed with $expected.
finish_example() {
    [ -n "${exampleLine:-}" ] || return 0
    local -a args=()
    mapfile -d '' args < <(printf '%s\n' "$exampleArgs" | xargs -r printf '%s\0')
    local printed
    printed=$("${command[@]}" "${args[@]}" 2>&1; printf x)
    printed=${printed%x}
    nExamples=$((nExamples + 1))
    if [ "$printed" != "$expected" ]; then
        nFailed=$((nFailed + 1))
        echo "$page:$exampleLine: tessera $exampleArgs"
        diff <(printf '%s' "$expected") <(printf '%s' "$printed") | sed 's/^/    /'
    fi
    exampleLine=""
}

# Walks one page: code lines either start an example or belong to the one
# that is open; any other line closes it.
check_page() {
    page=$1
    local line code nLine=0 bFenced=0
    exampleLine=""
    while IFS= read -r line || [ -n "$line" ]; do
        nLine=$((nLine + 1))
        if [[ "$line" =~ ^[[:space:]]*\`\`\` ]]; then
            finish_example
            bFenced=$((1 - bFenced))
            continue
        fi
        if [ $bFenced -eq 1 ]; then
            code=$line
        elif [[ "$line" == "    "* ]]; then
            code=${line:4}
        else
            finish_example
            continue
        fi
        if [[ "$code" =~ ^\$\ (scripts/)?tessera(\ --win32)?(\ (.*))?$ ]]; then
            finish_example
            exampleLine=$nLine
            exampleArgs=${BASH_REMATCH[4]}
            expected=""
        elif [ -z "$code" ]; then
            finish_example
        elif [ -n "$exampleLine" ]; then
            expected+="$code"$'\n'
        fi
    done <"$page"
    finish_example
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
    echo "examples.sh: $nFailed of $nExamples examples print something else than their page shows"
    exit 1
fi
echo "examples.sh: all $nExamples examples print what their page shows"
