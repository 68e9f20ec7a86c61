#!/usr/bin/env bash
# Builds the meter utility and runs it. Unless told to use real hardware, a
# simulated meter (a DPM at 9600 baud) is started first and linked as
# ports/COM2 in the program's folder; it is stopped when the program ends.
#
#   scripts/run.sh              the program against the simulated meter
#   scripts/run.sh --hardware   the program alone, for a real meter
#   scripts/run.sh -- OPTIONS   OPTIONS go to the simulated meter as well,
#                               e.g. -- --fault noise:50 (see metersim --help)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

hardware=0
simargs=()
while [ $# -gt 0 ]; do
    case "$1" in
    --hardware) hardware=1 ;;
    --)
        shift
        simargs=("$@")
        break
        ;;
    -h | --help)
        sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "run.sh: unknown option $1 (try --help)" >&2
        exit 2
        ;;
    esac
    shift
done

source scripts/packages.sh
install_packages

build=build-run
targets=(meterutil)
[ "$hardware" -eq 0 ] && targets+=(metersim)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${targets[@]}"

appdir="$top/$build/bin"
if [ "$hardware" -eq 0 ]; then
    sim=""
    for candidate in "$build/bin/metersim" "$build/sim/metersim/metersim"; do
        [ -x "$candidate" ] && sim="$candidate" && break
    done
    [ -n "$sim" ] || { echo "run.sh: metersim was not built" >&2; exit 1; }

    log="$top/$build/metersim.log"
    rm -f "$appdir/ports/COM2" # a link left by a killed run would look like a ready simulator
    "$sim" --dir "$appdir" --port 2 --baud 9600 --family 1 --log "$log" ${simargs[@]+"${simargs[@]}"} &
    simpid=$!
    trap 'kill "$simpid" 2>/dev/null || true; wait "$simpid" 2>/dev/null || true' EXIT

    # The link appears once the simulated meter is listening.
    for _ in $(seq 50); do
        [ -e "$appdir/ports/COM2" ] && break
        kill -0 "$simpid" 2>/dev/null || { echo "run.sh: metersim stopped, see $log" >&2; exit 1; }
        sleep 0.1
    done
    [ -e "$appdir/ports/COM2" ] || { echo "run.sh: no ports/COM2 from metersim" >&2; exit 1; }
    echo "Simulated meter: DPM, 9600 baud, on Com 2 ($appdir/ports/COM2); log in $log"
fi

# Not exec: the trap above must stop the simulator when the program ends.
"$appdir/meterutil"
