#!/usr/bin/python3
"""Finds widgets of a running Qt program through the accessibility bus, the
way a screen reader sees them, so the end-to-end test can click what a
learner sees without test-only code in the program.

  atspi_find.py APP wait ROLE NAME [TIMEOUT]
      waits (up to TIMEOUT seconds, default 30) until a showing object of
      that role whose name is NAME exists (NAME starting with "~" matches a
      part of the name; ROLE "*" matches any role) and prints its centre
      and size on the screen: "x y w h". Exit code 1 when none came; exit
      code 3 with "x y down|up" when it is there but a scrolled viewport
      (centred at x y) hides it.
  atspi_find.py APP text ROLE NAME
      prints the text of the first match (its name, else its text content).
  atspi_find.py APP value ROLE NAME
      prints the text content of the first match (what a field holds).
  atspi_find.py APP names ROLE
      prints the names of every showing object of that role, one a line.
  atspi_find.py APP dump
      prints the showing part of the tree: role, name and extents.
"""
import sys
import time

import pyatspi


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def showing(obj):
    try:
        return obj.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(obj, depth=0):
    if obj is None:
        return
    yield obj, depth
    try:
        count = obj.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = obj.getChildAtIndex(i)
        except Exception:
            continue
        if child is None or not showing(child):
            continue
        yield from walk(child, depth + 1)


def matches(obj, role, name):
    try:
        if role != "*" and obj.getRoleName() != role:
            return False
        text = obj.name or ""
    except Exception:
        return False
    if name.startswith("~"):
        return name[1:] in text
    return text == name


def extents(obj):
    box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def find(app_name, role, name):
    """The first showing match with its clip: the part of its box that the
    boxes of all its ancestors leave visible."""
    app = application(app_name)
    if app is None:
        return None, None
    chain = []
    for obj, depth in walk(app):
        del chain[depth:]
        try:
            box = extents(obj)
        except Exception:
            box = None
        chain.append(box)
        if matches(obj, role, name) and box and box[2] > 0 and box[3] > 0:
            clip = box
            for outer in chain[1:-1]:
                if outer is None or outer[2] <= 0 or outer[3] <= 0:
                    continue
                clip = intersect(clip, outer)
            return obj, (box, clip, [b for b in chain[1:-1] if b])
    return None, None


def intersect(a, b):
    x1, y1 = max(a[0], b[0]), max(a[1], b[1])
    x2, y2 = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return (x1, y1, max(0, x2 - x1), max(0, y2 - y1))


def text_of(obj, content=False):
    if obj.name and not content:
        return obj.name
    try:
        t = obj.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return ""


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    app_name, command = argv[1], argv[2]
    if command == "dump":
        app = None
        deadline = time.monotonic() + 10
        while app is None and time.monotonic() < deadline:
            app = application(app_name)
            if app is None:
                time.sleep(0.2)
        if app is None:
            print("no application " + app_name, file=sys.stderr)
            return 1
        for obj, depth in walk(app):
            try:
                x, y, w, h = extents(obj)
                print("  " * depth + f"{obj.getRoleName()} '{obj.name}' {x},{y} {w}x{h}")
            except Exception:
                print("  " * depth + "?")
        return 0
    if command == "names":
        app = application(app_name)
        if app is None:
            return 1
        for obj, _ in walk(app):
            try:
                if obj.getRoleName() == argv[3]:
                    print((obj.name or "").replace("\n", " "))
            except Exception:
                continue
        return 0
    if command in ("wait", "text", "value"):
        role, name = argv[3], argv[4]
        timeout = float(argv[5]) if len(argv) > 5 else 30.0
        deadline = time.monotonic() + timeout
        while True:
            obj, where = find(app_name, role, name)
            if obj is not None:
                if command in ("text", "value"):
                    print(text_of(obj, command == "value"))
                    return 0
                box, clip, outers = where
                x, y, w, h = box
                if clip[2] >= min(w, 8) and clip[3] >= h:
                    print(f"{clip[0] + clip[2] // 2} {clip[1] + clip[3] // 2} {w} {h}")
                    return 0
                # Hidden by a scrolled viewport: the innermost ancestor that
                # cuts it, and which way to scroll. The wheel turns over the
                # viewport's left margin: at its centre it could land on a
                # combo box or a text field, which would take the turn.
                for outer in reversed(outers):
                    if intersect(box, outer)[3] < h:
                        way = "down" if y + h > outer[1] + outer[3] else "up"
                        print(f"{outer[0] + min(6, outer[2] // 2)} {outer[1] + outer[3] // 2} {way}")
                        return 3
                return 1
            if command != "wait" or time.monotonic() > deadline:
                return 1
            time.sleep(0.2)
    print("unknown command " + command, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
