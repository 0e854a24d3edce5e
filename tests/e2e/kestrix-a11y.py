#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Waits until the running program's window, as its accessibility tree shows
# it to a screen reader, is in the state asked for; the end-to-end test's way
# of knowing that the program has done something, rather than sleeping.
#
#   kestrix-a11y.py --probe
#   kestrix-a11y.py SECONDS CONDITION...
#
# A CONDITION is "ROLE:NAME" (an element of that role and name is shown),
# "ROLE:NAME:enabled" (shown and usable) or "!ROLE:NAME" (none such is
# shown). Names are what a screen reader announces: a label's text, a
# button's caption. Exits 0 once every condition holds at the same time, 1
# when SECONDS pass first (saying which did not hold), 2 when the tree
# cannot be read. --probe exits 0 when the library is there.
import sys
import os
import time

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as error:
    print(f"no AT-SPI library for Python: {error}", file=sys.stderr)
    sys.exit(2)

if sys.argv[1:] == ["--probe"]:
    sys.exit(0)

APP_NAME = "Kestrix"


def parse(text):
    absent = text.startswith("!")
    if absent:
        text = text[1:]
    role, _, rest = text.partition(":")
    name, enabled = rest, False
    if rest.endswith(":enabled"):
        name, enabled = rest[: -len(":enabled")], True
    return {"text": text, "absent": absent, "role": role, "name": name, "enabled": enabled}


def shown_elements():
    """(role, name, enabled) of every shown element of the program's windows."""
    found = []
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != APP_NAME:
            continue
        # Every look asks the program afresh, not a copy kept from the last.
        app.clear_cache()
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                states = node.get_state_set()
                if not states.contains(Atspi.StateType.SHOWING) and node is not app:
                    continue
                found.append((node.get_role_name(), node.get_name(), states.contains(Atspi.StateType.ENABLED)))
                stack.extend(node.get_child_at_index(k) for k in range(node.get_child_count()))
            except GLib.Error:
                continue  # gone while being read
    return found


def holds(condition, elements):
    matching = [e for e in elements if e[0] == condition["role"] and e[1] == condition["name"]]
    if condition["absent"]:
        return not matching
    return any(e[2] for e in matching) if condition["enabled"] else bool(matching)


def program_runs():
    """Whether the program being waited on still runs (KESTRIX_E2E_APP_PID)."""
    pid = os.environ.get("KESTRIX_E2E_APP_PID")
    if not pid:
        return True
    try:
        os.kill(int(pid), 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def main():
    deadline = time.monotonic() + float(sys.argv[1])
    conditions = [parse(arg) for arg in sys.argv[2:]]
    while True:
        try:
            elements = shown_elements()
        except GLib.Error as error:
            print(f"cannot read the accessibility tree: {error}", file=sys.stderr)
            return 2
        failing = [c["text"] for c in conditions if not holds(c, elements)]
        if not failing:
            return 0
        if not program_runs():
            print("the program ended; not so: " + "; ".join(failing), file=sys.stderr)
            return 1
        if time.monotonic() > deadline:
            print("not so: " + "; ".join(failing), file=sys.stderr)
            shown = sorted({f"{role}:{name}" for role, name, _ in elements if name})
            print("shown: " + "; ".join(shown), file=sys.stderr)
            return 1
        time.sleep(0.1)


sys.exit(main())
