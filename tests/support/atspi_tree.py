#!/usr/bin/python3
"""Reads and drives our windows through the AT-SPI tree, as a screen reader
sees them (python3-pyatspi). Every wait polls the state it reads, up to a
bound, and fails when the bound passes.

  atspi_tree.py check WINDOW          the window (its name starts so) is a frame
                                      or a dialog, and every control shown in
                                      it has a name in Chinese, a header's
                                      without spaces around it
  atspi_tree.py press WINDOW NAME     the action of the control NAME, once enabled
  atspi_tree.py centre WINDOW NAME    prints the middle of NAME on the screen
  atspi_tree.py rows WINDOW TABLE N   waits for TABLE to have at least N rows
  atspi_tree.py select WINDOW TABLE R selects row R (from 0) of TABLE
  atspi_tree.py cell WINDOW TABLE R C prints the middle of a cell on the screen
  atspi_tree.py value WINDOW NAME [V] prints NAME's value, minimum and maximum
                                      (once it is V, when given)
  atspi_tree.py gone WINDOW           waits until no such window is shown
  atspi_tree.py active WINDOW         waits until the window is the active one
  atspi_tree.py focus WINDOW NAME     gives NAME the keyboard focus
  atspi_tree.py tabs WINDOW N         presses Tab N times in the window and prints
                                      the name of each control that gets the
                                      focus, "|" between (a table's focused cell
                                      stands for its table, as TABLE[CELL])
  atspi_tree.py focused WINDOW        prints the name of the control with the focus
  atspi_tree.py headers WINDOW TABLE  prints TABLE's column headers, "|" between
  atspi_tree.py row WINDOW TABLE R    prints row R's cells as a reader reads the
                                      row, from the left, "，" between
"""
import sys
import time

import pyatspi

BOUND = 30.0  # seconds, for every wait

# The roles of what a user acts on or reads: each needs a name.
CONTROLS = {
    "push button", "toggle button", "check box", "radio button", "combo box",
    "text", "entry", "password text", "spin button", "slider", "scroll bar",
    "progress bar", "tree", "tree table", "table", "list", "list box",
    "image", "icon", "page tab", "menu item", "table column header", "canvas",
    "dial", "link",
}
# What a top-level window may be.
WINDOWS = {"frame", "dialog", "alert", "window", "tool tip"}


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def safe(call, default=None):
    try:
        return call()
    except Exception:  # an object gone while it is read
        return default


def shown(accessible):
    states = safe(accessible.getState)
    return states is not None and states.contains(pyatspi.STATE_SHOWING)


def windows():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(safe(lambda: desktop.childCount, 0)):
        application = safe(lambda: desktop.getChildAtIndex(i))
        if application is None:
            continue
        for j in range(safe(lambda: application.childCount, 0)):
            window = safe(lambda: application.getChildAtIndex(j))
            if window is not None:
                yield application, window


def wait(what, find):
    deadline = time.monotonic() + BOUND
    while True:
        found = find()
        if found is not None:
            return found
        if time.monotonic() > deadline:
            fail("waited %gs for %s" % (BOUND, what))
        time.sleep(0.1)


def window_named(prefix):
    def find():
        for _, window in windows():
            if shown(window) and safe(lambda: window.name, "").startswith(prefix):
                return window
        return None
    return wait("a window named %s…" % prefix, find)


def descendants(accessible, depth=0):
    for i in range(safe(lambda: accessible.childCount, 0)):
        child = safe(lambda: accessible.getChildAtIndex(i))
        if child is None:
            continue
        yield child, depth + 1
        role = safe(child.getRoleName, "")
        if role in ("tree", "tree table", "table"):
            # Its column headers; its cells are its rows' texts.
            yield from headers(child, depth + 1)
        elif role != "document web":  # a web page's own tree is the page's
            yield from descendants(child, depth + 1)


def headers(table, depth):
    for i in range(safe(lambda: table.childCount, 0)):
        child = safe(lambda: table.getChildAtIndex(i))
        if child is None or safe(child.getRoleName, "") != "table column header":
            return
        yield child, depth + 1


def control_named(window, name):
    def find():
        for child, _ in descendants(window):
            if safe(lambda: child.name) == name and shown(child):
                return child
        return None
    return wait("%s in %s" % (name, safe(lambda: window.name)), find)


def enabled(accessible):
    return wait("%s enabled" % safe(lambda: accessible.name),
                lambda: accessible if safe(accessible.getState).contains(pyatspi.STATE_SENSITIVE) else None)


def centre_of(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return "%d %d" % (box.x + box.width // 2, box.y + box.height // 2)


def check(prefix):
    window = window_named(prefix)
    problems = []
    window_role = window.getRoleName()
    if window_role not in ("frame", "dialog"):
        problems.append("the window %r is a %s" % (window.name, window_role))
    for application, other in windows():
        other_role = safe(other.getRoleName, "")
        if other_role not in WINDOWS:
            problems.append("%s's window %r is a %s" % (application.name, other.name, other_role))
    lines = []
    for child, depth in descendants(window):
        role = safe(child.getRoleName, "?")
        name = safe(lambda: child.name, "") or ""
        lines.append("%s[%s] %r" % ("  " * depth, role, name))
        if not shown(child) or role not in CONTROLS:
            continue
        if not name.strip():
            problems.append("a %s without a name" % role)
        elif role != "combo box" and not any(  # a combo box's name is its value here
                "\u3000" <= c <= "\u9fff" or "\uff00" <= c <= "\uffef" for c in name):
            problems.append("the %s %r is not named in Chinese" % (role, name))
        elif role == "table column header" and name != name.strip():
            problems.append("the header %r keeps spaces around its name" % name)
        elif role == "table column header" and child.queryComponent().getExtents(
                pyatspi.DESKTOP_COORDS).width <= 0:
            problems.append("the hidden column %r is exposed" % name)
    if problems:
        print("\n".join(lines), file=sys.stderr)
        fail("%s: %s" % (window.name, "; ".join(problems)))
    print("%s: a %s, %d objects, every control named" % (window.name, window_role, len(lines)))


def focused_in(window):
    """The name of the focused control; a table's focused cell within it."""
    for child, _ in descendants(window):
        role = safe(child.getRoleName, "")
        if role in ("tree", "tree table", "table"):
            for i in range(safe(lambda: child.childCount, 0)):
                cell = safe(lambda: child.getChildAtIndex(i))
                if cell is not None and safe(cell.getState).contains(pyatspi.STATE_FOCUSED):
                    return "%s[%s]" % (child.name, cell.name)
        if safe(child.getState).contains(pyatspi.STATE_FOCUSED):
            return child.name
    return None


def tabs(prefix, count):
    import subprocess
    window = window_named(prefix)
    seen = []
    last = focused_in(window)
    for _ in range(count):
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        last = wait("the focus to move from %s" % last,
                    lambda: (lambda now: now if now is not None and now != last else None)(
                        focused_in(window)))
        seen.append(last)
    print("|".join(seen))


def table_of(window, name):
    return control_named(window, name).queryTable()


def main(argv):
    command, arguments = argv[1], argv[2:]
    if command == "check":
        check(arguments[0])
    elif command == "press":
        control = enabled(control_named(window_named(arguments[0]), arguments[1]))
        control.queryAction().doAction(0)
    elif command == "centre":
        print(centre_of(control_named(window_named(arguments[0]), arguments[1])))
    elif command == "rows":
        table = table_of(window_named(arguments[0]), arguments[1])
        wait("%s rows" % arguments[2],
             lambda: table if safe(lambda: table.nRows, 0) >= int(arguments[2]) else None)
    elif command == "select":
        table = table_of(window_named(arguments[0]), arguments[1])
        row = int(arguments[2])
        wait("row %d selected" % row,
             lambda: table if table.addRowSelection(row) or table.isRowSelected(row) else None)
    elif command == "cell":
        table = table_of(window_named(arguments[0]), arguments[1])
        print(centre_of(table.getAccessibleAt(int(arguments[2]), int(arguments[3]))))
    elif command == "value":
        value = control_named(window_named(arguments[0]), arguments[1]).queryValue()
        if len(arguments) > 2:  # waits for the value told
            wanted = float(arguments[2])
            wait("%s at %g" % (arguments[1], wanted),
                 lambda: value if safe(lambda: value.currentValue) == wanted else None)
        print("%g %g %g" % (value.currentValue, value.minimumValue, value.maximumValue))
    elif command == "gone":
        prefix = arguments[0]
        wait("%s… gone" % prefix,
             lambda: None if any(shown(w) and safe(lambda: w.name, "").startswith(prefix)
                                 for _, w in windows()) else True)
    elif command == "active":
        window = window_named(arguments[0])
        wait("%s… active" % arguments[0],
             lambda: window if safe(window.getState).contains(pyatspi.STATE_ACTIVE) else None)
    elif command == "focus":
        control = control_named(window_named(arguments[0]), arguments[1])
        control.queryComponent().grabFocus()
        wait("%s focused" % arguments[1],
             lambda: control if safe(control.getState).contains(pyatspi.STATE_FOCUSED) else None)
    elif command == "focused":
        window = window_named(arguments[0])
        print(wait("a focused control in %s" % arguments[0], lambda: focused_in(window)))
    elif command == "tabs":
        tabs(arguments[0], int(arguments[1]))
    elif command == "headers":
        table = table_of(window_named(arguments[0]), arguments[1])
        print("|".join(table.getColumnDescription(c) for c in range(table.nColumns)))
    elif command == "row":
        table = table_of(window_named(arguments[0]), arguments[1])
        row = int(arguments[2])
        print("，".join(table.getAccessibleAt(row, c).name for c in range(table.nColumns)))
    else:
        fail("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
