#!/bin/sh
# Starts the program; on a machine without a display it starts it on a
# virtual one instead of failing, and saves a screenshot once the window is up.
set -eu
program=$1

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program"
fi

shot=${KESTRIX_SCREENSHOT:-$PWD/kestrix-screenshot.png}
echo "No display found: starting Kestrix on a virtual display (xvfb-run); screenshot: $shot; press Ctrl+C to stop."
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" sh -c '
    "$1" & pid=$!
    trap "kill $pid 2>/dev/null" INT TERM
    for _ in $(seq 1 100); do
        if xdotool search --onlyvisible --name "^Kestrix\$" >/dev/null 2>&1; then
            sleep 0.5; import -window root "$2" && echo "Screenshot written to $2"; break
        fi
        sleep 0.1
    done
    wait $pid' sh "$program" "$shot"
