#!/usr/bin/env bash
# Builds Quorell and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quorell-cli
./build/src/cli/quorell-cli --help
