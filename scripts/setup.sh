#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing.
# Sourced by test.sh and run.sh.
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
command -v python3 >/dev/null 2>&1 || missing+=(python3)   # the DOS tests and tools/dosbox-run
# The API reference from the headers' comments, and its check (tools/api_reference).
command -v doxygen >/dev/null 2>&1 || missing+=(doxygen)
if [ "${XMS_SKIP_DOS:-0}" != 1 ]; then
  command -v dosbox >/dev/null 2>&1 || missing+=(dosbox)
  # DOSBox-X, the second engine, is an npm package run under Node.
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  # The DOS programs' C library and GCC's helpers are built from Debian's
  # source packages, at the versions the DOS build was made for
  # (platform/dos/libc, platform/dos/gcc).
  [ -f /usr/src/newlib/newlib-3.3.0.tar.xz ] || missing+=(newlib-source=3.3.0-1.3+deb12u1)
  [ -f /usr/src/gcc-12/gcc-12.2.0-dfsg.tar.xz ] || missing+=(gcc-12-source=12.2.0-14+deb12u1)
  # mkfs.fat makes the floppy image that the full-disk test fills.
  PATH="$PATH:/usr/sbin:/sbin" command -v mkfs.fat >/dev/null 2>&1 || missing+=(dosfstools)
fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing ${missing[*]} ..."
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "This machine lacks: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

# The DOSBox-X engine at the version pinned in tools/package-lock.json.
if [ "${XMS_SKIP_DOS:-0}" != 1 ]; then
  tools_dir="$(dirname "${BASH_SOURCE[0]}")/../tools"
  pinned="$(cd "$tools_dir" && node -p "require('./package-lock.json').packages['node_modules/emulators'].version")"
  installed="$(cd "$tools_dir" && node -p "require('./node_modules/emulators/package.json').version" 2>/dev/null || true)"
  if [ "$pinned" != "$installed" ] || [ ! -f "$tools_dir/node_modules/emulators/dist/wdosbox-x.wasm" ]; then
    echo "Installing DOSBox-X (npm package emulators) into tools/node_modules ..."
    (cd "$tools_dir" && npm ci --no-audit --no-fund --loglevel=error) || {
      echo "npm ci in tools/ failed: the DOSBox-X engine is missing" >&2
      exit 1
    }
  fi
fi
