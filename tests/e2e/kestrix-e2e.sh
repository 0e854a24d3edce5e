#!/bin/sh
# Drives the real program on a virtual X display of its own, by keyboard and
# mouse as a user would: a chop of a small file, then a join of its pieces,
# checked byte for byte against the source; a screenshot of each page; and
# Alt+E ends the program.
#
#   kestrix-e2e.sh PROGRAM [SCREENSHOT_FOLDER]
#
# Screenshots (intro.png, chop.png, join.png) go to $KESTRIX_SCREENSHOTS when
# set, else to SCREENSHOT_FOLDER, else to the test's temporary folder, which
# goes at the end. Exits 77 (skipped) when Xvfb or xdotool is missing.
set -eu

program=$1
shots=${KESTRIX_SCREENSHOTS:-${2:-}}
skipped=77
step_timeout=15 # seconds for any one thing to happen

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (apt-get install xvfb xdotool)"
        exit $skipped
    fi
done
camera=yes
command -v import >/dev/null 2>&1 || camera=no

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-e2e-XXXXXX")
xvfb_pid=
app_pid=
finish() {
    status=$?
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || :; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || :; wait "$xvfb_pid" 2>/dev/null || :; fi
    if [ $status -ne 0 ] && [ -s "$work/program.log" ]; then
        echo "--- the program's output:"; cat "$work/program.log"
    fi
    rm -rf "$work"
    exit $status
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "FAILED: $*"
    shot failure || :
    exit 1
}

# Runs "$@" every 0.1 s until it succeeds, for at most $step_timeout seconds.
wait_for() {
    what=$1; shift
    tries=$((step_timeout * 10))
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || fail "timed out waiting for $what"
        sleep 0.1
    done
}

# The main window alone; a second visible window of that title is a box.
kestrix_windows() { xdotool search --onlyvisible --name '^Kestrix$' 2>/dev/null || :; }
one_window() { [ "$(kestrix_windows | wc -l)" -eq 1 ]; }
no_box() {
    one_window || fail "a box was shown, or the window went (visible windows named Kestrix: $(kestrix_windows | wc -l))"
}

shot() { # name
    [ $camera = yes ] || return 0
    [ -n "$shots" ] || shots=$work/screenshots
    mkdir -p "$shots"
    if [ "$1" = failure ]; then
        import -window root "$shots/failure.png" && echo "screenshot: $shots/failure.png"
        return 0
    fi
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$1.png"
    echo "screenshot: $shots/$1.png"
}

# Window-relative clicks at the places the pages are drawn at.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
key() { xdotool key --delay 30 "$@"; }
type_text() { xdotool type --delay 10 -- "$1"; }
same_size() { [ -f "$1" ] && [ "$(wc -c <"$1")" -eq "$2" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }
file_nonempty() { [ -s "$1" ]; }
dialog_shown() { xdotool search --onlyvisible --name "^$1\$"; }
dialog_gone() { ! dialog_shown "$1"; }

# --- a display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for "the virtual display" file_nonempty "$work/display"
DISPLAY=:$(cat "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY
echo "virtual display $DISPLAY (Xvfb pid $xvfb_pid)"

# --- the files: a source of a few KB of random bytes, empty output folders.
mkdir -p "$work/in" "$work/pieces" "$work/joined" "$work/runtime"
chmod 700 "$work/runtime"
head -c 5000 /dev/urandom >"$work/in/data.bin"

# --- the program, with settings of its own: a checksum switch kept from an
# earlier run would be turned off by the click that turns it on.
cd "$work"
XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb \
    "$program" >"$work/program.log" 2>&1 &
app_pid=$!
wait_for "the window" one_window
window=$(kestrix_windows)
sleep 0.5 # the first paint
xdotool windowfocus --sync "$window"
shot intro

# --- chop: the chop page, the file through the dialog (F4), then the size
# typed in, the folder typed into its field, the checksum switch turned on
# with Space, and Enter on "Chop the File!".
click 101 480
sleep 0.3
key F4
wait_for "the file dialog" dialog_shown "Select File to Chop"
sleep 0.3
type_text "$work/in/data.bin"
key Return
# A completion list may take the first Enter.
tries=20
while ! dialog_gone "Select File to Chop"; do
    tries=$((tries - 1)); [ $tries -gt 0 ] || fail "the file dialog did not take the path"
    sleep 0.2; key Return
done
# The window takes the keyboard again once the dialog is gone; a click into
# the size field puts the focus there whatever Qt has made of it by then.
xdotool windowfocus --sync "$window"
sleep 0.3
no_box
click 70 122
key ctrl+a
type_text "1,500"
click 200 186
key ctrl+a
type_text "$work/pieces"
key Tab space shift+Tab shift+Tab Return
for piece in 001:1500 002:1500 003:1500 004:500; do
    wait_for "piece ${piece%:*}" same_size "$work/pieces/data-${piece%:*}.ch1" "${piece#*:}"
done
# The checksum file comes last, after every piece.
wait_for "the checksum file" file_nonempty "$work/pieces/data.sha256"
sleep 0.5 # the list and the buttons come back
no_box
[ ! -e "$work/pieces/data-005.ch1" ] || fail "a fifth piece was written"
[ "$(wc -l <"$work/pieces/data.sha256")" -eq 5 ] || fail "data.sha256 does not hold 5 lines"
if command -v sha256sum >/dev/null 2>&1; then
    cp "$work/in/data.bin" "$work/pieces/data.bin"
    (cd "$work/pieces" && sha256sum --check --quiet data.sha256) || fail "sha256sum does not accept data.sha256"
    rm "$work/pieces/data.bin"
fi
shot chop

# --- join: the join page, the first piece typed in (the listing follows),
# the name and the folder, and Enter on "Join the Files".
click 205 480
sleep 0.3
type_text "$work/pieces/data-001.ch1"
key Tab
type_text "joined.bin"
key Tab Tab ctrl+a
type_text "$work/joined"
key shift+Tab Return
wait_for "the joined file" same_size "$work/joined/joined.bin" 5000
sleep 0.5
no_box
cmp "$work/in/data.bin" "$work/joined/joined.bin" || fail "the joined file differs from the source"
shot join

# --- Alt+E ends the program.
key alt+e
wait_for "the program to end" gone "$app_pid"
set +e
wait "$app_pid"
app_status=$?
set -e
app_pid=
[ $app_status -eq 0 ] || fail "the program ended with status $app_status"
echo "PASSED: chopped into 4 pieces with their checksums, joined back identical, ended by Alt+E"
