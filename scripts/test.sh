#!/usr/bin/env bash
# Sets the machine up (packages, configure, build) and runs every test.
# BUILD_DIR, BUILD_TYPE and CMAKE_EXTRA choose another build (the sanitizer run uses them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
ctest --test-dir "${BUILD_DIR:-build}" -j "$(nproc)" --output-on-failure --no-tests=error --timeout 600
