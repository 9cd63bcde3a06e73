#!/bin/sh
# Runs a test program on an X server of its own with a window manager (openbox) stacking
# its windows, as on a desktop; the test display has none. Arguments: the program and its
# own. Exits 77 (skipped) without openbox, except in CI, where scripts/setup installs it.
if ! command -v openbox >/dev/null 2>&1; then
  echo "openbox is not installed (scripts/setup installs it)" >&2
  case "${CI:-}" in ""|0|false) exit 77 ;; *) exit 1 ;; esac
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # Managing once it has claimed the screen.
  i=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    i=$((i + 1))
    if [ $i -gt 600 ] || ! kill -0 $wm 2>/dev/null; then echo "openbox did not start" >&2; exit 1; fi
    sleep 0.05
  done
  "$@"
  status=$?
  kill $wm 2>/dev/null
  exit $status
' with-window-manager "$@"
