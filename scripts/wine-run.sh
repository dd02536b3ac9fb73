#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in the project's own prefix.
# QELMAR_WINEPREFIX overrides the prefix (default ~/.cache/qelmar/wine).
set -e
export WINEPREFIX="${QELMAR_WINEPREFIX:-$HOME/.cache/qelmar/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
# No debugger: an unhandled exception ends the program with its code (winedbg --auto exits 0).
if [ ! -f "$WINEPREFIX/.qelmar-no-debugger" ]; then
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
    /d qelmar-no-debugger /f >/dev/null 2>&1 && touch "$WINEPREFIX/.qelmar-no-debugger"
fi
exec wine "$@"
