#!/usr/bin/env bash
# Builds vantrel and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build
build/vantrel --help
