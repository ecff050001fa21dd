#!/usr/bin/env bash
# The main build's host tests under valgrind's memcheck: every CTest test that
# runs a program of build/bin (each gtest case, the fuzz targets' seeds) in a
# process of its own, in parallel; programs that the tests start run under
# memcheck too. Then each fuzz target over build-asan's corpus, when there is
# one. Fails on any memcheck error or definite leak. Takes a few minutes; not
# part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
XMS_SKIP_DOS=1 source scripts/setup.sh
command -v valgrind >/dev/null 2>&1 || { echo "Install valgrind: sudo apt-get install valgrind" >&2; exit 1; }
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export VALGRIND_LOGS=$logs
memcheck() {
  # $1: a name for the log, then the command.
  local name=$1
  shift
  if valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
       --trace-children=yes "$@" >"$VALGRIND_LOGS/$name.log" 2>&1; then
    echo pass >"$VALGRIND_LOGS/$name.status"
  else
    echo fail >"$VALGRIND_LOGS/$name.status"
  fi
}
export -f memcheck

# One line per test: its name and its command, quoted for the shell.
ctest --test-dir build --show-only=json-v1 | python3 -c '
import json, os, shlex, sys
bin_dir = os.path.realpath("build/bin")
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command", [])
    if command and os.path.dirname(os.path.realpath(command[0])) == bin_dir:
        print(shlex.join([test["name"].replace("/", "_")] + command))
' | xargs -d '\n' -P "$(nproc)" -n 1 bash -c 'eval "memcheck $0"'

for fuzzer in console_fuzz heap_array_fuzz; do
  corpus=build-asan/tests/reliability/corpus/$fuzzer
  if [ -d "$corpus" ] && [ -n "$(ls -A "$corpus")" ]; then
    memcheck "$fuzzer.corpus" "build/bin/$fuzzer" "$corpus" &
  fi
done
wait

runs=$(ls "$logs"/*.status | wc -l)
failed=$(grep -l fail "$logs"/*.status || true)
for status in $failed; do
  echo "=== memcheck failed: $(basename "$status" .status)"
  cat "${status%.status}.log"
done
for log in "$logs"/*fuzz*.log; do
  echo "$(basename "$log" .log): $(grep -h 'inputs ran' "$log" || echo 'no inputs')"
done
if [ -n "$failed" ]; then
  echo "memcheck: $(echo "$failed" | wc -l) of $runs runs failed"
  exit 1
fi
echo "memcheck: all $runs runs clean"
