#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the program. On a machine without a display it starts it on a
# virtual one instead of failing (xvfb-run), saves a screenshot once the
# window is up, and runs until stopped: Ctrl+C, SIGINT or SIGTERM end the
# program, and xvfb-run then ends its X server.
set -eu
program=$1

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program"
fi

shot=${KESTRIX_SCREENSHOT:-$PWD/kestrix-screenshot.png}
echo "No display found: starting Kestrix on a virtual display (xvfb-run -a); screenshot: $shot; press Ctrl+C to stop."

state=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-window-XXXXXX")
trap 'rm -rf "$state"' EXIT
# In a session of its own, so Ctrl+C reaches only this script and not the X
# server, which would otherwise go before the program and break its
# connection. The program's pid is left in $state/pid for stopping it.
setsid xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" sh -c '
    "$1" & pid=$!
    echo $pid >"$3/pid"
    if ! command -v xdotool >/dev/null 2>&1 || ! command -v import >/dev/null 2>&1; then
        echo "No screenshot: xdotool and import (imagemagick) are needed for it." >&2
    else
        tries=150
        until xdotool search --onlyvisible --name "^Kestrix\$" >/dev/null 2>&1; do
            tries=$((tries - 1))
            if [ $tries -le 0 ] || ! kill -0 $pid 2>/dev/null; then
                echo "No screenshot: the window did not appear." >&2; tries=; break
            fi
            sleep 0.1
        done
        if [ -n "$tries" ]; then
            sleep 0.5 # the first paint
            if import -window root "png:$3/shot.png" && mv "$3/shot.png" "$2"; then
                echo "Screenshot written to $2"
            fi
        fi
    fi
    wait $pid 2>/dev/null' sh "$program" "$shot" "$state" &
runner=$!

stop=no
trap 'stop=yes' INT TERM HUP
while kill -0 "$runner" 2>/dev/null; do
    if [ $stop = yes ] && [ -s "$state/pid" ]; then
        kill "$(cat "$state/pid")" 2>/dev/null || :
        stop=sent
    fi
    sleep 0.2 || : # a signal ends the sleep early
done
status=0
wait "$runner" || status=$?
if [ $stop != no ]; then
    echo "Stopped."
    exit 0
fi
exit $status
