#!/usr/bin/env bash
# Builds the .deb from a Release build folder in a scratch folder and checks
# it: its file list, lintian (no errors), the menu entry and the AppStream
# file; then installs it (as root; it is removed again however the test
# ends), runs the installed programs, and starts the installed meterutil
# against the installed metersim on a virtual display, as far as a
# successful Establish: the settings file must appear in the user's
# configuration folder, and nothing may be written under /usr.
#
#   scripts/package-test.sh [BUILD_FOLDER]     (default build-release)
#
# Not run as root, it fails after the package's own checks, as the installed
# ones cannot run; METER_ALLOW_SKIP=1 lets it end there with a SKIPPED line
# and exit 0.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# ---- the part run on the virtual display: drive the installed program
if [ "${1:-}" = "--drive-installed" ]; then
    scratch=$2
    export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
    unset QT_QPA_PLATFORM # the virtual display, so the windows can be clicked
    config="$XDG_CONFIG_HOME/meterutil"
    pids=()
    # Ends what was started here: SIGTERM, a second one after a while (the
    # program then stops at once), SIGKILL as a last resort.
    cleanup() {
        local p n
        for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
        for n in 1 2 3; do
            for _ in $(seq 50); do
                alive=0
                for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
                [ "$alive" -eq 0 ] && break
                sleep 0.1
            done
            [ "$alive" -eq 0 ] && break
            for p in "${pids[@]}"; do kill "$([ "$n" -eq 3 ] && echo -KILL || echo -TERM)" "$p" 2>/dev/null || true; done
        done
        for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    }
    trap cleanup EXIT
    fail() { echo "package-test: $*" >&2; exit 1; }

    # No --dir: the installed metersim links where the installed meterutil looks.
    /usr/bin/metersim --port 2 --baud 9600 --log "$scratch/metersim.log" &
    pids+=($!)
    for _ in $(seq 50); do [ -e "$config/ports/COM2" ] && break; sleep 0.1; done
    [ -e "$config/ports/COM2" ] || fail "no $config/ports/COM2 from the installed metersim"

    /usr/bin/meterutil &
    pids+=($!)
    window() {
        local id
        for _ in $(seq 200); do
            id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
            [ -n "$id" ] && { echo "$id"; return; }
            sleep 0.1
        done
        fail "no window \"$1\""
    }
    # A click at a point of a window given in twips (the window's width in
    # twips gives the scale).
    click() {
        local id=$1 widthTwips=$2 x=$3 y=$4 WIDTH
        eval "$(xdotool getwindowgeometry --shell "$id" | grep '^WIDTH=')"
        xdotool mousemove --window "$id" $((x * WIDTH / widthTwips)) $((y * WIDTH / widthTwips)) click 1
    }
    splash=$(window '^SERIAL COMMUNICATIONS UTILITY SOFTWARE$')
    sleep 0.3
    click "$splash" 9465 4700 6000
    comm=$(window '^Communications$')
    sleep 0.3
    click "$comm" 9465 4327 1837 # RS-232
    ec=$(window '^Establish Communications')
    sleep 0.3
    click "$ec" 9480 8287 397 # Establish: Com 2, 9600 from the default settings
    choice=$(window '^SELECT METER TYPE$')
    sleep 0.3
    click "$choice" 9465 1987 3007 # DPM
    [ -f "$config/Settings.SSS" ] || fail "no settings file in $config"
    echo "settings file: $config/Settings.SSS: $(tr -d '\r' <"$config/Settings.SSS")"
    grep -q ' <- ' "$scratch/metersim.log" || fail "metersim heard nothing (see $scratch/metersim.log)"
    exit 0
fi

build=${1:-build-release}
cd "$top"
[ -f "$build/CPackConfig.cmake" ] || { echo "package-test: no CPack set-up in $build" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/meterutil-package.XXXXXX")
installed=0
finish() {
    local rc=$?
    if [ "$installed" -eq 1 ]; then dpkg -r meterutil >/dev/null || rc=1; fi
    rm -rf "$scratch"
    exit "$rc"
}
trap finish EXIT
fail() { echo "package-test: $*" >&2; exit 1; }
started=$SECONDS

# ---- the package
cpack -G DEB -B "$scratch" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/meterutil_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single meterutil_*.deb from cpack"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6serialport6' || fail "the dependencies were not computed"
dpkg-deb -f "$deb" Description | grep -q dialout || fail "the description does not mention dialout"

# ---- its files: exactly these (meterctl too when it was built)
appid=$(sed -n 's/^METER_APP_ID:STRING=//p' "$build/CMakeCache.txt")
programs=(meterutil metersim)
[ -x "$build/bin/meterctl" ] && programs+=(meterctl)
expected=(
    ./usr/share/meterutil/Help13.S10 ./usr/share/meterutil/Help13.R10
    "./usr/share/applications/$appid.desktop" "./usr/share/metainfo/$appid.metainfo.xml"
    ./usr/share/icons/hicolor/scalable/apps/meterutil.svg
    ./usr/share/doc/meterutil/copyright ./usr/share/doc/meterutil/changelog.gz
    ./usr/share/doc/meterutil/examples/plant.yaml ./usr/share/doc/meterutil/examples/plant.env.example
    "./usr/lib/systemd/system/meterctl-watch@.service"
)
for p in "${programs[@]}"; do expected+=("./usr/bin/$p" "./usr/share/man/man1/$p.1.gz"); done
for s in 32 48 64 128 256; do expected+=("./usr/share/icons/hicolor/${s}x$s/apps/meterutil.png"); done
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$scratch/files"
printf '%s\n' "${expected[@]}" | sort >"$scratch/expected"
if ! diff -u "$scratch/expected" "$scratch/files"; then
    fail "the package's files differ from the expected list (- missing, + unexpected)"
fi
odd=$(dpkg-deb -c "$deb" | awk '{print $6}' |
    grep -Ev '^\./((usr/?)|usr/(bin|share)(/.*)?|usr/lib/?|usr/lib/systemd(/system)?/?|usr/lib/systemd/system/[^/]+)?$' || true)
[ -z "$odd" ] || fail "paths outside /usr/bin, /usr/share and /usr/lib/systemd/system: $odd"

# ---- lintian: errors fail; warnings are shown
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$scratch/lintian.log" ||
    fail "lintian found errors"

# ---- the menu entry and the AppStream file as packed
dpkg-deb -x "$deb" "$scratch/root"
desktop-file-validate "$scratch/root/usr/share/applications/$appid.desktop"
appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/$appid.metainfo.xml"

# ---- installed
# Installing needs root. Without it the installed checks cannot run, and a
# run that skipped them must not read as passed: it fails, unless the caller
# allows the skip with METER_ALLOW_SKIP=1 (the package itself is checked above).
if [ "$(id -u)" -ne 0 ]; then
    if [ "${METER_ALLOW_SKIP:-0}" = 1 ]; then
        echo "package-test: SKIPPED: not root, the installed checks did not run (METER_ALLOW_SKIP=1)"
        exit 0
    fi
    fail "not root: the installed checks cannot run (run as root, or set METER_ALLOW_SKIP=1 to skip them)"
fi
dpkg-query -W -f='${Status}' meterutil 2>/dev/null | grep -q "install ok installed" &&
    fail "meterutil is installed on this machine already; remove it first"
installed=1
dpkg -i "$deb" >/dev/null
out=$(/usr/bin/meterutil --version)
echo "$out"
[[ "$out" == "meterutil ${version}"* ]] || fail "meterutil --version: $out"
# The whole help is taken before its first line is looked at: a reader that
# stops early would leave the simulator writing into a closed pipe.
out=$(/usr/bin/metersim --help)
[[ "${out%%$'\n'*}" == "metersim - a simulated meter"* ]] || fail "metersim --help"
out=$(/usr/bin/metersim --version)
[[ "$out" == "metersim ${version}"* ]] || fail "metersim --version: $out"

# The watcher's unit as systemd reads it, for an instance: the command it
# starts must be there, its manual page too, and systemd must take every
# setting. No systemd need run: verify reads the files alone. A setting it
# does not know is only a warning to it (exit 0), so any word fails.
if [ -x /usr/bin/meterctl ]; then
    unit=meterctl-watch@plant.service
    said=$(systemd-analyze verify "/usr/lib/systemd/system/$unit" 2>&1) && [ -z "$said" ] ||
        fail "systemd-analyze verify $unit: ${said:-failed}"
    echo "systemd-analyze verify: $unit passed"
fi

# Everything under /usr written from here on counts against the program.
touch "$scratch/since"
sleep 1 # file times are compared to the second on some file systems
xvfb-run -a -s "-screen 0 1024x768x24" "$top/scripts/package-test.sh" --drive-installed "$scratch"
written=$(find /usr -xdev -newer "$scratch/since" 2>/dev/null || true)
[ -z "$written" ] || fail "written under /usr while the installed programs ran: $written"
echo "package-test: all checks passed ($((SECONDS - started)) s)"
