#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's frame under a real window manager: the window offers no
# maximise, but minimise and close, as openbox reads its hints and
# announces what it allows (_NET_WM_ALLOWED_ACTIONS). Openbox is the test:
# it ignores the Motif hint and drops the button only for a window whose
# size cannot change.
#
#   kestrix-frame.sh PROGRAM [SCREENSHOT_FOLDER]
#
# Saves frame.png, the window with openbox's title bar, to
# $KESTRIX_SCREENSHOTS or SCREENSHOT_FOLDER when given. Exits 77 (skipped)
# when Xvfb, openbox, xdotool or xprop is missing.
set -eu

program=$1
shots=${KESTRIX_SCREENSHOTS:-${2:-}}
skipped=77
for tool in Xvfb openbox xdotool xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (apt-get install xvfb openbox xdotool x11-utils)"
        exit $skipped
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-frame-XXXXXX")
xvfb_pid=
wm_pid=
app_pid=
finish() {
    status=$?
    for pid in $app_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || :
        wait "$pid" 2>/dev/null || :
    done
    if [ $status -ne 0 ]; then
        for log in program wm; do
            [ -s "$work/$log.log" ] && { echo "--- $log:"; cat "$work/$log.log"; }
        done
    fi
    rm -rf "$work"
    exit $status
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "FAILED: $*"
    exit 1
}

# Runs "$@" every 0.1 s until it succeeds, at most 600 times.
wait_for() {
    what=$1; shift
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ $tries -lt 600 ] || fail "no $what"
        if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then fail "the program ended before $what"; fi
        sleep 0.1
    done
}
file_nonempty() { [ -s "$1" ]; }
window_shown() { xdotool search --onlyvisible --name '^Kestrix$' >"$work/window" 2>/dev/null && [ -s "$work/window" ]; }
# Openbox sets the property once it manages the window.
actions_set() { xprop -id "$window" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | grep -q '_NET_WM_ACTION_CLOSE'; }

Xvfb -displayfd 3 -screen 0 800x700x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for "virtual display" file_nonempty "$work/display"
DISPLAY=:$(cat "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY

mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
XDG_CONFIG_HOME=$work/config openbox --sm-disable >"$work/wm.log" 2>&1 &
wm_pid=$!
# Openbox owns the screen's window-manager selection once it runs.
wait_for "window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'

cd "$work"
XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
app_pid=$!
wait_for "window" window_shown
window=$(head -n 1 "$work/window")
wait_for "allowed actions from the window manager" actions_set

actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
echo "$actions"
case $actions in
*MAXIMIZE*) fail "the window manager allows maximising the window" ;;
esac
case $actions in
*_NET_WM_ACTION_MINIMIZE*) ;;
*) fail "the window manager does not allow minimising the window" ;;
esac

if [ -n "$shots" ] && command -v import >/dev/null 2>&1; then
    mkdir -p "$shots"
    # The frame is the window manager's parent of the window.
    frame=$(xwininfo -children -id "$window" 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    import -window "${frame:-$window}" "$shots/frame.png" && echo "screenshot: $shots/frame.png"
fi
echo "PASSED: under openbox the window can be minimised and closed, not maximised"
