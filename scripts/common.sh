# Sourced by build.sh and test.sh: set-up and the Windows build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

QELMAR_SDK_DIR="$(bash scripts/setup.sh | tail -n 1)"
export QELMAR_SDK_DIR
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# hits across clones in other folders
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export QELMAR_WINEPREFIX="${QELMAR_WINEPREFIX:-$HOME/.cache/qelmar/wine}"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY

# Creates the Wine prefix once (not by eight tests at a time) and keeps its server up between tests.
prepare_wine() {
  bash scripts/wine-run.sh cmd /c exit >/dev/null 2>&1 || true
  WINEPREFIX="$QELMAR_WINEPREFIX" wineserver -p 60 >/dev/null 2>&1 || true
}

build_windows() {
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
  rm -rf dist
  mkdir -p dist
  cp -r build/windows/VST3/Release/*.vst3 dist/
  if [ -f build/windows/updater/QelmarUpdater.exe ]; then
    cp build/windows/updater/QelmarUpdater.exe dist/
  fi
}
