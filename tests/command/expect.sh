#!/usr/bin/env bash
# Runs a command and passes when it exits with the given status and what it
# printed (standard output and error together) contains the given excerpt.
#
#   expect.sh STATUS EXCERPT COMMAND...
set -uo pipefail
if [ $# -lt 3 ]; then
    echo "usage: expect.sh STATUS EXCERPT COMMAND..." >&2
    exit 2
fi
nExpected=$1
sExcerpt=$2
shift 2
printed=$("$@" 2>&1)
nStatus=$?
printf '%s\n' "$printed"
if [ "$nStatus" -ne "$nExpected" ]; then
    echo "expect.sh: exit status $nStatus, not $nExpected"
    exit 1
fi
if [[ "$printed" != *"$sExcerpt"* ]]; then
    echo "expect.sh: the output lacks '$sExcerpt'"
    exit 1
fi
