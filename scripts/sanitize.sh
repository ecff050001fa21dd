#!/usr/bin/env bash
# The host build under AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-asan: every host test, the fault injection, and a short run of each
# fuzz target (clang, for libFuzzer). Ends with CTest's summary of that build.
# XMS_FUZZ_SECONDS sets the length of each fuzz run (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
XMS_SKIP_DOS=1 source scripts/setup.sh
if ! command -v clang++ >/dev/null 2>&1 ||
   ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing clang libclang-rt-dev ..."
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq clang libclang-rt-dev >/dev/null
  else
    echo "This machine lacks clang with libFuzzer: sudo apt-get install clang libclang-rt-dev" >&2
    exit 1
  fi
fi
cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DXMS_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXMS_FUZZ_SECONDS="${XMS_FUZZ_SECONDS:-20}" >/dev/null
cmake --build build-asan -j"$(nproc)" >/dev/null
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
