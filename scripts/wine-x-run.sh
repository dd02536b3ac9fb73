#!/usr/bin/env bash
# Runs a Windows program under Wine on a private Xvfb display (for drawing tests), in a prefix
# of its own: Direct3D through Vulkan (lavapipe) and the editor fonts mapped to DejaVu Sans.
set -u
export WINEPREFIX="${QELMAR_WINEPREFIX_X:-$HOME/.cache/qelmar/wine-x}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# lavapipe on the calling thread: Wine's Direct2D sends every primitive as its own draw, and
# waking fifteen workers for each costs more than the drawing
export LP_NUM_THREADS=0
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY

display=""
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" >/dev/null 2>&1 || true
  wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
export DISPLAY="$display"

# the prefix's server must be one started on this display
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/.qelmar-ready-2" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\Direct3D' /v renderer /t REG_SZ /d vulkan /f >/dev/null 2>&1
  # a crash prints its backtrace instead of waiting on a dialog
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  for f in "Segoe UI" "Arial" "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$f" /t REG_SZ /d "DejaVu Sans" /f >/dev/null 2>&1
  done
  wineserver -w >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.qelmar-ready-2"
fi
# No debugger: an unhandled exception ends the program with its code (winedbg --auto exits 0).
if [ ! -f "$WINEPREFIX/.qelmar-no-debugger" ]; then
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
    /d qelmar-no-debugger /f >/dev/null 2>&1 && touch "$WINEPREFIX/.qelmar-no-debugger"
fi
wine "$@"
rc=$?
exit $rc
