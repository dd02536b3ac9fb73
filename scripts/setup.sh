#!/usr/bin/env bash
# Prepares a machine for building: system packages, the VST 3 SDK with VSTGUI (fetched with
# apt, checked against deps/vst3sdk.sha256, patched) under ~/.cache/qelmar.
# Prints nothing on success but the prepared SDK folder on its last line.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${QELMAR_CACHE:-$HOME/.cache/qelmar}"
mkdir -p "$cache"

log() { echo "setup: $*" >&2; }

# --- system packages -------------------------------------------------------
packages=(
  cmake ninja-build ccache g++ g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth mesa-vulkan-drivers
  openssl python3 googletest libbenchmark-dev fonts-dejavu-core
  clang libclang-rt-dev
  libwayland-dev libwayland-bin wayland-protocols libx11-xcb-dev libxcb-util-dev libxcb-cursor-dev
  libxcb-keysyms1-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev libcairo2-dev
  libpango1.0-dev libfreetype-dev libfontconfig1-dev libglib2.0-dev libexpat1-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# --- SDK sources -----------------------------------------------------------
sums="$here/deps/vst3sdk.sha256"
key="$( { cat "$sums"; cat "$here"/patches/*.patch 2>/dev/null || true; } | sha256sum | cut -c1-16)"
sdk="$cache/sdk-$key"
if [ -f "$sdk/.ready" ]; then
  echo "$sdk"
  exit 0
fi

dl="$cache/downloads"
mkdir -p "$dl"

have_all() {
  (cd "$dl" && sha256sum --quiet -c "$sums" >/dev/null 2>&1)
}

fetch_with_apt() {
  # A private apt configuration with deb-src lines, the archive's URI taken from this machine's.
  local uri
  uri="$(grep -h -E '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1 | awk '{print $2}')"
  if [ -z "$uri" ]; then
    uri="$(grep -h -E '^deb ' /etc/apt/sources.list 2>/dev/null | head -n1 | awk '{print $2}')"
  fi
  [ -n "$uri" ] || return 1
  local tmp="$cache/apt"
  mkdir -p "$tmp/lists/partial" "$tmp/cache/archives/partial" "$tmp/etc"
  cat > "$tmp/etc/sources.list" <<SRC
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri trixie main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri sid main
SRC
  local opts=(-o "Dir::Etc::SourceList=$tmp/etc/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
              -o "Dir::State::Lists=$tmp/lists" -o "Dir::Cache=$tmp/cache"
              -o "Acquire::Check-Valid-Until=false" -o "APT::Get::Only-Source=true" -q)
  apt-get "${opts[@]}" update >&2 || return 1
  # The archive serves the upstream tarballs but not every .dsc: apt exits non-zero after
  # fetching what it can, so the sums decide, not the exit code.
  local upstream full
  for upstream in "3.7.10.14+~4.13.3" "3.8.0.66+~4.15.0"; do
    full="$(apt-cache "${opts[@]}" showsrc vst3sdk 2>/dev/null | awk '/^Version:/{print $2}' | grep -F -- "$upstream-" | head -n1)"
    [ -n "$full" ] || continue
    (cd "$dl" && apt-get "${opts[@]}" source --download-only "vst3sdk=$full" >&2) || true
  done
}

if ! have_all; then
  log "fetching the VST 3 SDK sources with apt"
  fetch_with_apt || log "apt fetch failed"
fi
if ! have_all; then
  fallback="$here/../shared/deps/vst3sdk"
  log "taking missing tarballs from $fallback"
  while read -r sum name; do
    if ! (cd "$dl" && echo "$sum  $name" | sha256sum --quiet -c - >/dev/null 2>&1); then
      cp -f "$fallback/$name" "$dl/$name"
    fi
  done < "$sums"
fi
(cd "$dl" && sha256sum --quiet -c "$sums") || { log "SDK tarballs do not match deps/vst3sdk.sha256"; exit 1; }

# --- extract and patch ------------------------------------------------------
tmpsdk="$sdk.tmp.$$"
rm -rf "$tmpsdk"
mkdir -p "$tmpsdk"
v1="vst3sdk_3.7.10.14+~4.13.3"
tar -xzf "$dl/$v1.orig.tar.gz" -C "$tmpsdk" --strip-components=1
for c in base cmake pluginterfaces; do
  mkdir -p "$tmpsdk/$c"
  tar -xzf "$dl/$v1.orig-$c.tar.gz" -C "$tmpsdk/$c" --strip-components=1
done
mkdir -p "$tmpsdk/public.sdk" "$tmpsdk/vstgui4"
tar -xzf "$dl/$v1.orig-public-sdk.tar.gz" -C "$tmpsdk/public.sdk" --strip-components=1
tar -xzf "$dl/vst3sdk_3.8.0.66+~4.15.0.orig-vstgui4.tar.gz" -C "$tmpsdk/vstgui4" --strip-components=1
for p in "$here"/patches/*.patch; do
  [ -e "$p" ] || continue
  patch -d "$tmpsdk" -p1 -s --no-backup-if-mismatch < "$p"
done
touch "$tmpsdk/.ready"
rm -rf "$sdk"
mv "$tmpsdk" "$sdk"
echo "$sdk"
