#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and runs the whole test
# suite, built with AddressSanitizer and UndefinedBehaviorSanitizer; then
# builds everything again as Release, so a warning that only the optimiser
# finds fails the run too (both builds treat warnings as errors), and builds,
# checks and installs the .deb from it (scripts/package-test.sh). Prints how
# long each step took.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/packages.sh
install_packages

jobs=${JOBS:-$(nproc)}
started=$SECONDS
step() { echo "== $1 ($((SECONDS - started)) s so far)"; }

# Unformatted code fails the run before anything is built.
step "format check"
scripts/check-format.sh

step "sanitizer build"
build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DMETER_SANITIZE=ON -DMETER_WERROR=ON
cmake --build "$build" -j"$jobs"
step "tests"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600

# Every fuzz target over its seed corpus for a moment: a target that no
# longer builds or trips on its seeds fails the run (scripts/fuzz.sh runs them long).
step "fuzz smoke"
scripts/fuzz.sh --smoke 1

step "release build"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMETER_WERROR=ON
cmake --build build-release -j"$jobs"
step "package"
scripts/package-test.sh build-release
step "done"
