#!/usr/bin/env bash
# The long run: the real program (Release build) with the List open against
# metersim at 19200 baud, the adapter vanishing every VANISH_EVERY seconds and
# coming back 5 s later, and a burst of 200 junk bytes on the line every
# JUNK_EVERY seconds. Samples the program's CPU share and resident memory
# every 10 s into soak/soak.csv, draws soak/soak.png (gnuplot, installed when
# missing) and ends with a verdict line.
#   scripts/soak.sh [MINUTES]      (default 60)
# Exits non-zero when the program hung or ended early, or a vanish was not
# survived: the List says once that it is reconnecting, carries on by itself
# when the adapter is back (no lost-port box, nobody establishing again) and
# its readings go on.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
minutes=${1:-60}
[[ $minutes =~ ^[0-9]+$ && $minutes -gt 0 ]] || { echo "usage: $0 [MINUTES]" >&2; exit 2; }
seconds=$((minutes * 60))
vanish_every=${VANISH_EVERY:-120}
junk_every=${JUNK_EVERY:-15}

source scripts/packages.sh
install_packages gnuplot-nox

build=build-soak
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target metersim meterutil_soak >/dev/null

out=${SOAK_OUT:-$top/soak}
rm -rf "$out"
mkdir -p "$out/app"
printf '16021\r\n' >"$out/app/Settings.SSS" # a DPM on Com 2 at 19200 baud
export QT_QPA_PLATFORM=offscreen

"$build/bin/metersim" --dir "$out/app" --port 2 --baud 19200 --family 1 --signal ramp \
    --fault "vanish-every:$vanish_every:5" --fault "noise:$((junk_every * 1000)):200" \
    --log "$out/metersim.log" &
sim=$!
cleanup() { kill "$sim" 2>/dev/null || true; kill "${prog:-}" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 100); do [[ -L $out/app/ports/COM2 ]] && break; sleep 0.1; done
[[ -L $out/app/ports/COM2 ]] || { echo "metersim did not start" >&2; exit 1; }

"$build/tools/soak/meterutil_soak" "$out/app" "$seconds" >"$out/events.txt" 2>"$out/stderr.txt" &
prog=$!

# Samples: seconds since start, CPU share of one core over the last 10 s (%),
# resident memory (KiB), readings the List has written so far.
tick=$(getconf CLK_TCK)
echo "seconds,cpu_percent,rss_kib,readings" >"$out/soak.csv"
start=$(date +%s.%N)
last_cpu=0
last_t=0
hung=0
while kill -0 "$prog" 2>/dev/null; do
    sleep 10
    [[ -r /proc/$prog/stat ]] || break
    read -r -a st <"/proc/$prog/stat" || break
    cpu=$(( st[13] + st[14] ))
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$prog/status" 2>/dev/null || echo 0)
    now=$(date +%s.%N)
    t=$(echo "$now - $start" | bc -l)
    share=$(echo "100 * ($cpu - $last_cpu) / $tick / ($t - $last_t)" | bc -l)
    readings=$(grep '^TICK' "$out/events.txt" | tail -1 | sed -n 's/.*readings=\([0-9]*\).*/\1/p')
    printf '%.0f,%.2f,%s,%s\n' "$t" "$share" "$rss" "${readings:-0}" >>"$out/soak.csv"
    last_cpu=$cpu
    last_t=$t
    # No sign of life for 30 s: the program hangs.
    age=$(( $(date +%s) - $(stat -c %Y "$out/events.txt") ))
    if (( age > 30 )); then hung=1; break; fi
    if (( $(echo "$t > $seconds + 60" | bc) )); then hung=1; break; fi
done
set +e
if (( hung )); then kill "$prog"; fi
wait "$prog"
code=$?
set -e
# Vanishes after the program ended are none of its business.
ended_at=$(date '+%Y-%m-%d %H:%M:%S.%3N')
prog=
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true

gnuplot <<PLOT
set terminal png size 900,500
set output "$out/soak.png"
set datafile separator ","
set key top left
set xlabel "seconds"
set ylabel "resident memory (MiB)"
set y2label "CPU share of one core (%)"
set y2tics
set ytics nomirror
plot "$out/soak.csv" using 1:(\$3/1024) skip 1 with lines title "RSS", \
     "$out/soak.csv" using 1:2 skip 1 axes x1y2 with lines title "CPU"
PLOT

python3 - "$out" "$seconds" "$hung" "$code" "$ended_at" <<'PY'
import csv, statistics, sys
out, seconds, hung, code = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ended_at = sys.argv[5]
rows = [r for r in csv.DictReader(open(f"{out}/soak.csv"))]
t = [float(r["seconds"]) for r in rows]
cpu = sorted(float(r["cpu_percent"]) for r in rows)
rss = [float(r["rss_kib"]) for r in rows]
# Memory growth after the first minute: least squares over the samples.
pts = [(x, y) for x, y in zip(t, rss) if x > 60]
growth = 0.0
if len(pts) >= 2:
    mx = sum(x for x, _ in pts) / len(pts)
    my = sum(y for _, y in pts) / len(pts)
    den = sum((x - mx) ** 2 for x, _ in pts)
    growth = sum((x - mx) * (y - my) for x, y in pts) / den * 3600 / 1024 if den else 0.0
p99 = cpu[min(len(cpu) - 1, int(round(0.99 * (len(cpu) - 1))))] if cpu else 0.0
median = statistics.median(cpu) if cpu else 0.0

# Events: readings per second from the TICK lines; the way through each vanish.
ticks, lost, resumed, boxes, other = [], [], [], [], []
for line in open(f"{out}/events.txt", errors="replace"):
    f = line.split(" ", 3)
    if len(f) < 3:
        continue
    ms = int(f[1])
    if f[0] == "TICK":
        ticks.append((ms, int(f[3].split("readings=")[1].split()[0])))
    elif f[0] == "LOST":
        lost.append(ms)
    elif f[0] == "RESUMED":
        resumed.append(ms)
    elif f[0] == "LOST_BOX":
        boxes.append(ms)
    elif f[0] == "MESSAGE":
        other.append(f[3].strip() if len(f) > 3 else "")
vanishes = sum(1 for l in open(f"{out}/metersim.log", errors="replace")
               if "adapter has vanished" in l and l[:23] < ended_at)
rates = [(b[1] - a[1]) * 1000.0 / (b[0] - a[0]) for a, b in zip(ticks, ticks[1:]) if b[0] > a[0]]
steady = statistics.median(rates) if rates else 0.0
# Readings lost around faults: the seconds below half the steady rate, at that rate.
lost_readings = sum(max(0.0, steady - r) for r in rates if r < steady / 2)
survived = 0
# A loss is survived when the List resumed before the next loss and its
# readings grew after that.
for i, ms in enumerate(lost):
    nxt = lost[i + 1] if i + 1 < len(lost) else float("inf")
    back = [r for r in resumed if ms < r < nxt]
    if back and any(b[1] > a[1] for a, b in zip(ticks, ticks[1:]) if back[0] <= a[0] < nxt):
        survived += 1
# Flat memory: under 1 MiB an hour after the first minute. A run shorter than
# half an hour cannot tell that from the first reconnections' allocations.
flat = growth < 1.0 or seconds < 1800
ok = not hung and code == 0 and vanishes == len(lost) == survived and not boxes and flat
print(f"samples: {len(rows)}; readings: {ticks[-1][1] if ticks else 0} "
      f"({steady:.1f}/s steady); other messages: {len(other)}")
print(f"VERDICT: {'PASS' if ok else 'FAIL'}: memory growth {growth:+.2f} MiB/h after the first "
      f"minute; CPU share median {median:.2f}% p99 {p99:.2f}%; readings lost around faults "
      f"~{lost_readings:.0f}; vanishes {vanishes}, losses the List showed {len(lost)}, "
      f"resumed with readings again {survived}, lost-port boxes {len(boxes)}; "
      f"{'hung' if hung else 'exit ' + str(code)}")
sys.exit(0 if ok else 1)
PY
