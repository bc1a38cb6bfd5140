#!/usr/bin/env bash
# Runs a window test on a display: a virtual one from xvfb-run (a 1280x720 screen drawn by Mesa's
# software renderer, llvmpipe), or the one DISPLAY names when xvfb-run is not installed. Without
# either the test is skipped: exit 77 with the reason, which CTest reports as skipped.
set -u
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
screen="-screen 0 1280x720x24"
if command -v xvfb-run >/dev/null 2>&1; then
  if ! xvfb-run -a -s "$screen" true >/dev/null 2>&1; then
    echo "skipped: xvfb-run could not start a virtual display (Xvfb and xauth come from tools/setup.sh)" >&2
    exit 77
  fi
  exec xvfb-run -a -s "$screen" "$@"
fi
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
echo "skipped: no display server: xvfb-run is not installed (tools/setup.sh installs xvfb and xauth) and DISPLAY is not set" >&2
exit 77
