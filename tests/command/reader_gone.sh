#!/usr/bin/env bash
# Runs a command with its standard output a pipe that no process reads, as
# when the reader of `COMMAND | head -1` has ended, and exits with the
# command's status; standard error is left as it is.
#
#   reader_gone.sh COMMAND...
set -uo pipefail
if [ $# -lt 1 ]; then
    echo "usage: reader_gone.sh COMMAND..." >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/pipe"
# Opened for reading and writing first, so that opening the write end
# does not wait; once the only read end is closed, the write end leads
# nowhere, before the command starts.
exec 3<>"$work/pipe"
exec 4>"$work/pipe"
exec 3<&-
"$@" >&4
