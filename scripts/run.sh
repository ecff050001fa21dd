#!/usr/bin/env bash
# Builds the programs and starts the main one, xmsbench, on the host's stand-in
# XMS driver. XMS_STANDIN sets the stand-in's machine (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."
XMS_SKIP_DOS=1 source scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
exec build/bin/xmsbench "$@"
