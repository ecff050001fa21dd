#!/usr/bin/env bash
# Builds everything (host and DOS) and runs every test; ends with CTest's summary
# (after a line on the DOS engines' crashes during the run).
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
# Every DOS session logs a line; how often the DOSBox-X engine broke down
# (and its session was run again) is shown just before CTest's summary.
export DOSBOX_RUN_LOG="$PWD/build/dosbox-run-sessions.log"
: > "$DOSBOX_RUN_LOG"
ctest --test-dir build --output-on-failure -j"$(nproc)" |
  python3 tests/support/engine_crashes.py --before "$DOSBOX_RUN_LOG"
exit "$sanitized"
