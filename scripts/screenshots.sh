#!/usr/bin/env bash
# Remakes the pictures in docs/: runs the real program against the simulated
# meter on a virtual X display and photographs the splash, the Establish
# Communications window after a successful Establish, the main menu, and,
# after Get Setup, the help of the remote display modes, the DPM's main
# non-volatile table and its RAM, page 1, then the two jumper windows, the
# file-name box of Meter to File and a typed X command answered into the
# named table, the reading windows, then the Tools menu and the traffic view
# after a Latest and a few seconds of the List.
#
#   scripts/screenshots.sh     (BUILD=folder to use a build tree of your own)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${BUILD:-build-run}

if [ "${1:-}" != "--on-display" ]; then
    source scripts/packages.sh
    install_packages xvfb xauth imagemagick xdotool
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build" -j"${JOBS:-$(nproc)}" --target meterutil metersim
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --on-display
fi

# --- from here on, inside the virtual display

# A folder of its own, so no settings left from another run change the
# defaults (a plain name: the Establish window shows the path of the port).
app="${TMPDIR:-/tmp}/meterutil"
rm -rf "$app"
mkdir -p "$app"
cp "$build/bin/meterutil" "$app/"
# The help files of the jumper windows live beside the program.
cp "$build/bin/Help13.S10" "$build/bin/Help13.R10" "$app/"
sim=""
for candidate in "$build/bin/metersim" "$build/sim/metersim/metersim"; do
    [ -x "$candidate" ] && sim="$candidate" && break
done
[ -n "$sim" ] || { echo "screenshots.sh: metersim was not built" >&2; exit 1; }

pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$app"
}
trap cleanup EXIT

# The meter measures a sine, 12.3 +/- 4 every 5 s, for the reading windows.
"$sim" --dir "$app" --port 2 --baud 9600 --family 1 --signal sine:12.3:4:5 \
    --log "$app/metersim.log" &
pids+=($!)
for _ in $(seq 50); do [ -e "$app/ports/COM2" ] && break; sleep 0.1; done
[ -e "$app/ports/COM2" ] || { echo "screenshots.sh: no ports/COM2 from metersim" >&2; exit 1; }

"$app/meterutil" &
pids+=($!)

# The id of the visible window whose title matches, waiting up to 20 s.
window() {
    local id
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "screenshots.sh: no window \"$1\"" >&2
    exit 1
}

# Clicks at a point of a window given in twips (the windows are laid out in
# twips; the window's width in twips gives the scale at this display's DPI).
click() {
    local id=$1 widthTwips=$2 x=$3 y=$4 WIDTH
    eval "$(xdotool getwindowgeometry --shell "$id" | grep '^WIDTH=')"
    xdotool mousemove --window "$id" $((x * WIDTH / widthTwips)) $((y * WIDTH / widthTwips)) click 1
}

# Keys typed into a window. They go through the X server's own input
# (XTEST), as a keyboard's would: a key sent to a window instead is pressed
# in the server but released into the window, so when the press opens
# another window (an entry's access key in a menu) the server never sees the
# release and repeats the key into whatever has the focus next.
keys() {
    local id=$1
    shift
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    local k
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.3
    done
}

# Saves the screen, cut to the window. The virtual display has no window
# manager to draw title bars, so the window's own title is put above it.
shoot() {
    local id=$1 out=$2 X Y WIDTH HEIGHT title
    sleep 0.7
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    WIDTH=$((WIDTH + ${3:-0})) # an open menu may reach past the window's right edge
    title=$(xdotool getwindowname "$id")
    import -window root "$app/screen.png"
    /usr/bin/convert "$app/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage \
        -background '#2f4f6f' -gravity north -splice 0x26 \
        -font /usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf -pointsize 14 -fill white \
        -gravity northwest -annotate +8+5 "$title" "$out"
    echo "saved $out"
}

mkdir -p docs
splash=$(window '^SERIAL COMMUNICATIONS UTILITY SOFTWARE$')
shoot "$splash" docs/splash.png
click "$splash" 9465 4700 6000

comm=$(window '^Communications$')
sleep 0.3
click "$comm" 9465 4327 1837 # RS-232

ec=$(window '^Establish Communications')
sleep 0.3
click "$ec" 9480 8287 397 # Establish
choice=$(window '^SELECT METER TYPE$')
click "$choice" 9465 1987 3007 # DPM
shoot "$ec" docs/establish.png

click "$ec" 9480 8287 1072 # Main Menu
menu=$(window '^MENU - ')
shoot "$menu" docs/mainmenu.png

# Get Setup (Meter menu): five reads and writes with their pauses.
keys "$menu" alt+f Right g
sleep 9

# Remote Display, Modes 0-B (Get Setup enables the menu for any family): the
# help for the meter's current mode in the help area.
keys "$menu" alt+d 0
sleep 1.5
shoot "$menu" docs/remote-modes.png

# Memory, Non-Volatile, Main: the board read, three blocks and their pauses.
keys "$menu" alt+f Right Right Right Right n m
table=$(window 'Main NV Memory$')
sleep 7
shoot "$table" docs/memory-main.png

# Back to the menu, then the RAM, page 1.
click "$table" 9465 4700 6370
sleep 1
keys "$menu" alt+f Right Right Right Right r
ram=$(window ' RAM$')
sleep 6
shoot "$ram" docs/memory-ram.png

# Back to the menu; the two jumper windows (Jumpers menu), each closed with OK.
click "$ram" 9465 4700 6370
sleep 2
# (the entry's access key goes to the open menu itself, not to the window)
keys "$menu" alt+j
xdotool key 2
jumpers=$(window '^RS232/485 Digital Interface Board$')
shoot "$jumpers" docs/jumpers.png
click "$jumpers" 9465 8527 6487 # OK
sleep 1.5
keys "$menu" alt+j
xdotool key f
jumpersF=$(window 'Board  Rev F$')
shoot "$jumpersF" docs/jumpers-revf.png
click "$jumpersF" 9465 8527 6487 # OK
sleep 1.5

# NVMFile, Meter to File: the file-name box with its prompt and a name typed.
keys "$menu" alt+n
xdotool key m
keys "$menu" b a c k u p
shoot "$menu" docs/nvm-filename.png

# Custom Command: a typed read of words 22 down to 00, answered into the
# DPM's named table (the console's table window keeps the caption it has).
keys "$menu" alt+c
xdotool type --delay 120 '*0XZ22'
keys "$menu" Return
sleep 4
console=""
for id in $(xdotool search --onlyvisible --class meterutil 2>/dev/null); do
    [ "$id" != "$menu" ] && console=$id
done
[ -n "$console" ] || { echo "screenshots.sh: no table window from the console" >&2; exit 1; }
shoot "$console" docs/console-table.png

# Back to the menu; a typed B1 line: the latest reading in the Value box.
click "$console" 9465 4700 6370
sleep 1
keys "$menu" alt+c ctrl+a # the line typed before is replaced
xdotool type --delay 120 '*0B1'
keys "$menu" Return
sleep 1.4
shoot "$menu" docs/console-value.png

# Readings, Plot: mid-scale 12.3, small division 0.25, ten seconds a sweep,
# typed with Enter after each; photographed most of the way through a sweep.
sleep 1
keys "$menu" alt+f Right Right Right
xdotool key p
plot=$(window '^PLOT$')
sleep 1
keys "$plot" 1 2 period 3 Return 0 period 2 5 Return 1 0 Return Return
sleep 8
shoot "$plot" docs/plot.png
click "$plot" 9465 8310 6525 # End

# Readings, Graph: mid-scale 12.3, bins 0.5 wide, 10 at the top to start;
# the sine piles up at its ends and the count axis has doubled.
sleep 1
keys "$menu" alt+f Right Right Right
xdotool key g
graph=$(window '^GRAPH$')
sleep 1
keys "$graph" 1 2 period 3 Return 0 period 5 Return 1 0 Return Return
sleep 15
shoot "$graph" docs/graph.png
click "$graph" 9465 8347 6525 # End

# Readings, List: the continuous output, one reading a cell, for about four
# seconds; then End.
sleep 1
keys "$menu" alt+f Right Right Right l
list=$(window '^LIST READINGS$')
sleep 4.5
shoot "$list" docs/list.png
click "$list" 9465 6547 6412 # End

# Readings, Display: the newest reading in large characters; then End.
sleep 1
keys "$menu" alt+f Right Right Right d
display=$(window '^Display$')
sleep 2
shoot "$display" docs/display.png
click "$display" 9450 8347 7507 # End

# Tools menu, open; then its Traffic View, kept open while Latest asks the
# meter and the List streams for a few seconds.
sleep 1
keys "$menu" Escape alt+t
shoot "$menu" docs/tools-menu.png 180
xdotool key t
traffic=$(window '^Traffic$')
sleep 0.5
keys "$menu" alt+f Right Right Right a
sleep 2.5
keys "$menu" alt+f Right Right Right l
list=$(window '^LIST READINGS$')
sleep 2
click "$list" 9465 6547 6412 # End
sleep 1
xdotool windowraise "$traffic"
shoot "$traffic" docs/traffic.png
