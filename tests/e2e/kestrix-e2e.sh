#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the real program on a virtual X display of its own, by keyboard and
# mouse as a user would: a chop of a small file, a second chop of it that
# asks before replacing the pieces and is answered No, then a join of the
# pieces, checked byte for byte against the source; a screenshot of each
# page and of the question; and Alt+E ends the program.
#
#   kestrix-e2e.sh PROGRAM [SCREENSHOT_FOLDER]
#
# Each step waits for the program's own end state, read from its window as a
# screen reader reads it (kestrix-a11y.py, on a session bus of its own): a
# read-out's text, a result label, a button becoming usable. A check that
# nothing else happened (no box) comes after that, never after a pause.
#
# Screenshots (intro.png, chop.png, question.png, join.png) go to $KESTRIX_SCREENSHOTS when
# set, else to SCREENSHOT_FOLDER, else to the test's temporary folder, which
# goes at the end. Exits 77 (skipped) when Xvfb, xdotool, a session bus or
# the accessibility tools are missing.
set -eu

program=$1
shots=${KESTRIX_SCREENSHOTS:-${2:-}}
skipped=77
# A step waits for what it waits for, or for the program's end: no step has
# a clock of its own, so a loaded machine only makes the test slower. What
# never comes is bounded by the test's own timeout (CMakeLists.txt), with
# this as the last resort.
step_timeout=${KESTRIX_E2E_STEP_TIMEOUT:-500}
here=$(cd "$(dirname "$0")" && pwd)
bus_launcher=/usr/libexec/at-spi-bus-launcher
python=/usr/bin/python3
[ -x "$python" ] || python=python3

for tool in Xvfb xdotool dbus-run-session; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (apt-get install xvfb xdotool dbus-bin)"
        exit $skipped
    fi
done
if [ ! -x "$bus_launcher" ] || ! "$python" "$here/kestrix-a11y.py" --probe; then
    echo "SKIPPED: no accessibility bus or its Python library (apt-get install at-spi2-core gir1.2-atspi-2.0 python3-gi)"
    exit $skipped
fi
# A session bus of our own, which ends with the test.
if [ -z "${KESTRIX_E2E_OWN_BUS:-}" ]; then
    KESTRIX_E2E_OWN_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
camera=yes
command -v import >/dev/null 2>&1 || camera=no

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-e2e-XXXXXX")
xvfb_pid=
app_pid=
bus_pid=
finish() {
    status=$?
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || :; fi
    if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || :; wait "$bus_pid" 2>/dev/null || :; fi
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

# Runs "$@" every 0.1 s until it succeeds; fails as soon as the program has
# ended, when what it waits for can no longer come.
wait_for() {
    what=$1; shift
    tries=$((step_timeout * 10))
    while ! "$@" >/dev/null 2>&1; do
        if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null && [ "$*" != "gone $app_pid" ]; then
            fail "the program ended while waiting for $what"
        fi
        tries=$((tries - 1))
        [ $tries -gt 0 ] || fail "timed out waiting for $what"
        sleep 0.1
    done
}

# Waits until the program's window shows what kestrix-a11y.py is asked
# (conditions "ROLE:NAME", "ROLE:NAME:enabled", "!ROLE:NAME").
await_window() {
    what=$1; shift
    "$python" "$here/kestrix-a11y.py" "$step_timeout" "$@" || fail "timed out waiting for $what"
}

# The main window alone; a second visible window of that title is a box.
kestrix_windows() { xdotool search --onlyvisible --name '^Kestrix$' 2>/dev/null || :; }
one_window() { [ "$(kestrix_windows | wc -l)" -eq 1 ]; }
two_windows() { [ "$(kestrix_windows | wc -l)" -eq 2 ]; }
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

# --- the accessibility bus, which the program finds through the session bus.
"$bus_launcher" --launch-immediately >"$work/a11y.log" 2>&1 &
bus_pid=$!

# --- the files: a source of a few KB of random bytes, empty output folders.
mkdir -p "$work/in" "$work/pieces" "$work/joined" "$work/runtime"
chmod 700 "$work/runtime"
head -c 5000 /dev/urandom >"$work/in/data.bin"

# --- the program, with settings of its own: a first start, so the checksum
# switch is on as it is for every new user.
cd "$work"
XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$program" >"$work/program.log" 2>&1 &
app_pid=$!
export KESTRIX_E2E_APP_PID=$app_pid # the window's waits end with it
wait_for "the window" one_window
window=$(kestrix_windows)
await_window "the introduction" "label:Version 1.01" "push button:Chop:enabled"
xdotool windowfocus --sync "$window"
shot intro

# --- chop: the chop page, the file through the dialog (F4), then the size
# typed in, the folder typed into its field, and Enter on "Chop the File!"
# with the checksum switch as a first start has it.
click 101 480
await_window "the chop page" "label:Chop File" "!label:Version 1.01"
key F4
wait_for "the file dialog" dialog_shown "Select File to Chop"
xdotool windowfocus --sync "$(dialog_shown "Select File to Chop")"
type_text "$work/in/data.bin"
key Return
# A completion list may take the first Enter, and on a busy machine the
# dialog may take seconds to read what was typed: Enter again each second,
# for as long as any other step may take.
tries=$step_timeout
while ! dialog_gone "Select File to Chop"; do
    tries=$((tries - 1)); [ $tries -gt 0 ] || fail "the file dialog did not take the path"
    sleep 1; dialog_gone "Select File to Chop" || key Return
done
# The window takes the keyboard again once the dialog is gone; a click into
# the size field puts the focus there whatever Qt has made of it by then.
# The size read-out is the end of taking the file: a box from that would be
# up by the time the window answers.
xdotool windowfocus --sync "$window"
await_window "the size of the chosen file" "label:5,000"
no_box
click 70 122
key ctrl+a
type_text "1,500"
await_window "the count for 1,500 bytes a piece" "label:4"
no_box
click 200 186
key ctrl+a
type_text "$work/pieces"
# The checksum switch is on at a first start; "Chop the File!" comes just
# before the folder field.
key shift+Tab Return
for piece in 001:1500 002:1500 003:1500 004:500; do
    wait_for "piece ${piece%:*}" same_size "$work/pieces/data-${piece%:*}.ch1" "${piece#*:}"
done
# The checksum file comes last, after every piece; "Open folder" becomes
# usable when the window has dealt with the chop's end.
wait_for "the checksum file" file_nonempty "$work/pieces/data.ch1.sha256"
await_window "the end of the chop" "push button:Open the destination folder:enabled" \
    "push button:Chop the File!:enabled" "!push button:Cancel"
no_box
[ ! -e "$work/pieces/data-005.ch1" ] || fail "a fifth piece was written"
[ "$(wc -l <"$work/pieces/data.ch1.sha256")" -eq 5 ] || fail "data.ch1.sha256 does not hold 5 lines"
if command -v sha256sum >/dev/null 2>&1; then
    cp "$work/in/data.bin" "$work/pieces/data.bin"
    (cd "$work/pieces" && sha256sum --check --quiet data.ch1.sha256) || fail "sha256sum does not accept data.ch1.sha256"
    rm "$work/pieces/data.bin"
fi
await_window "the completion line" "label:Chop complete: 4 files, 5,000 bytes
Checksums in data.ch1.sha256"
shot chop

# --- the same file again, in pieces of 2,000 bytes: before writing anything
# the chop asks about the files it would replace and the older piece it
# would delete; Escape answers No, and nothing changes.
click 70 122
key ctrl+a
type_text "2,000"
await_window "the count for 2,000 bytes a piece" "label:3"
no_box
click 420 120
wait_for "the question" two_windows
shot question
key Escape
wait_for "the question to close" one_window
same_size "$work/pieces/data-004.ch1" 500 || fail "the question's No changed the pieces"
same_size "$work/pieces/data-001.ch1" 1500 || fail "the question's No changed the pieces"

# --- join: the join page, the first piece typed in (the listing follows),
# the name and the folder, and Enter on "Join the Files".
click 205 480
await_window "the join page" "label:Join Files" "!label:Chop File"
type_text "$work/pieces/data-001.ch1"
await_window "the listing" "label:Simple Files" "label:Checksums: found"
key Tab
type_text "joined.bin"
key Tab Tab ctrl+a
type_text "$work/joined"
key shift+Tab Return
# The result labels come once the join has ended and its checks passed;
# only then is the joined file final.
await_window "the end of the join" "label:Join Complete!" "label:5,000" "label:Checksums verified" \
    "push button:Join the Files:enabled"
no_box
same_size "$work/joined/joined.bin" 5000 || fail "the joined file does not hold 5000 bytes"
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
echo "PASSED: chopped into 4 pieces with their checksums, asked before replacing them, joined back identical, ended by Alt+E"
