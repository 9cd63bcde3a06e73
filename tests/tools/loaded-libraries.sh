#!/bin/sh
# loaded-libraries.sh <without|with> <output pattern> <command> [arguments]: runs the command
# with the dynamic loader naming every library it loads, at start or later, and passes when
# the command exits 0, a line of its standard output matches the pattern (grep -E), and Qt
# WebEngine and Qt Quick were loaded into its process: none of their libraries (without), or
# the engine's core and Qt Quick (with).
mode=$1
pattern=$2
case $mode in with|without) ;; *) echo "usage: loaded-libraries.sh <without|with> <output pattern> <command> ..." >&2; exit 2 ;; esac
shift 2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
# Its own folders, so that nothing it keeps (the preview page) lands in the user's.
for folder in cache config data state; do mkdir "$dir/$folder"; done
XDG_CACHE_HOME="$dir/cache" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" \
  LD_DEBUG=files LD_DEBUG_OUTPUT="$dir/ld" "$@" >"$dir/out" &
pid=$!
wait "$pid"
status=$?
cat "$dir/out"
if [ "$status" -ne 0 ]; then
  echo "loaded-libraries: the command exited with status $status" >&2
  exit 1
fi
if ! grep -Eq -- "$pattern" "$dir/out"; then
  echo "loaded-libraries: no line of the output matches $pattern" >&2
  exit 1
fi
# The command's own process only: the engine's helper processes report in files of their own.
log="$dir/ld.$pid"
if [ ! -s "$log" ]; then
  echo "loaded-libraries: the dynamic loader reported nothing" >&2
  exit 1
fi
loaded=$(sed -n 's/^ *[0-9]*:[[:space:]]*file=\([^ ]*\) .*/\1/p' "$log" | sed 's,.*/,,' | sort -u)
if [ "$mode" = with ]; then
  for library in libQt6WebEngineCore libQt6Quick; do
    if ! printf '%s\n' "$loaded" | grep -q "^$library\.so"; then
      echo "loaded-libraries: $library was not loaded" >&2
      exit 1
    fi
  done
else
  found=$(printf '%s\n' "$loaded" | grep -E '^libQt6(WebEngine|Quick)')
  if [ -n "$found" ]; then
    echo "loaded-libraries: loaded" $found >&2
    exit 1
  fi
fi
