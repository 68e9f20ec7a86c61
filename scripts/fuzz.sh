#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, a clang build tree of its own in
# build-fuzz) and runs each one in turn, one process at a time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   the real run (default 60 s a target);
#                                          what it finds stays in build-fuzz/corpus
#   scripts/fuzz.sh --smoke [SECONDS]      each target over its seed corpus for a
#                                          second or so (default 1), nothing kept
#   FUZZ_TARGETS="telnet settings_line"    only these targets
# Prints executions, coverage and crashes per target; exits non-zero when a
# target crashed, broke one of its checks, leaked or tripped a sanitizer.
# The inputs that did so are in build-fuzz/crashes/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

smoke=0
if [[ ${1:-} == --smoke ]]; then
    smoke=1
    shift
    seconds=${1:-1}
else
    seconds=${1:-60}
fi
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: $0 [--smoke] [SECONDS_PER_TARGET]" >&2; exit 2; }

# clang with libFuzzer and the sanitizer runtimes (among the project's packages).
source scripts/packages.sh
install_packages
cxx=$(command -v clang++-14 || command -v clang++)

build=build-fuzz
# The compiler is chosen once, when the tree is made: naming it again (as
# another path to the same clang) would make CMake start the tree afresh
# without the options given here.
if [[ -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -DMETER_FUZZ=ON >/dev/null
else
    cmake -S . -B "$build" -DMETER_FUZZ=ON -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"${JOBS:-2}" >/dev/null

targets=${FUZZ_TARGETS:-$(cd fuzz/corpus && ls)}
mkdir -p "$build/crashes" "$build/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
printf '%-18s %12s %8s %8s %6s %s\n' target executions cov ft secs result
for t in $targets; do
    bin="$build/fuzz/fuzz_$t"
    log="$build/logs/$t.log"
    if (( smoke )); then
        # A scratch copy: a smoke run keeps nothing it finds.
        work=$(mktemp -d)
        cp fuzz/corpus/"$t"/* "$work"/
        dirs=("$work")
    else
        mkdir -p "$build/corpus/$t"
        dirs=("$build/corpus/$t" "fuzz/corpus/$t")
    fi
    started=$SECONDS
    set +e
    "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/crashes/$t-" "${dirs[@]}" >"$log" 2>&1
    rc=$?
    set -e
    (( smoke )) && rm -rf "$work"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    result=ok
    if (( rc != 0 )); then
        result="FAILED (exit $rc; $log)"
        failed=1
        grep -m3 -E 'broken promise|ERROR:|runtime error' "$log" | sed 's/^/    /' || true
    fi
    printf '%-18s %12s %8s %8s %6s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" \
        "$((SECONDS - started))" "$result"
done
exit "$failed"
