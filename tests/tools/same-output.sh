#!/bin/sh
# same-output.sh <expected file> <command> [arguments]: passes when the command's standard
# output is the file's bytes exactly.
expected=$1
shift
"$@" | cmp - "$expected"
