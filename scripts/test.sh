#!/usr/bin/env bash
# Builds everything (host and DOS) and runs every test; ends with CTest's summary.
# First the host build under ASan and UBSan with short fuzz runs
# (scripts/sanitize.sh), then the main build; fails if either fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
sanitized=0
scripts/sanitize.sh || sanitized=$?
if [ "$sanitized" != 0 ]; then
  echo "The sanitizer build failed (see above); the main build runs all the same." >&2
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
exit "$sanitized"
