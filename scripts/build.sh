#!/usr/bin/env bash
# Configures and builds vantrel into the directory given (default: build).
# Extra arguments go to CMake, e.g. -DVANTREL_SANITIZE=address,undefined.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir"
