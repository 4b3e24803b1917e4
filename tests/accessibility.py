"""What a screen reader hears of the real window, read over the AT-SPI bus.

Run by accessibility.sh inside a D-Bus session of its own, with the work
folder holding the program, its settings file and a demo database. Starts a
virtual screen, the accessibility bus and the program; reads the tree; drives
the window with xdotool and collects the focus events the program sends. Every
wait is on an event or a condition, bounded by TIMEOUT.
"""

import os
import select
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

TIMEOUT = 30.0
TITLE = "Trabalhando com o inner join e campo agregate"

work = sys.argv[1]
children = []


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    log = os.path.join(work, "stderr.txt")
    if os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as f:
            print("the program's standard error:\n" + f.read(), file=sys.stderr)
    raise SystemExit(1)


def check(condition, message):
    if not condition:
        fail(message)


def start(args, **kwargs):
    process = subprocess.Popen(args, **kwargs)
    children.append(process)
    return process


def stop_children():
    for process in reversed(children):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def start_screen():
    """Xvfb on a display it picks itself, once it takes connections."""
    read_end, write_end = os.pipe()
    start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
          pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    ready, _, _ = select.select([read_end], [], [], TIMEOUT)
    check(ready, "Xvfb did not start")
    number = os.read(read_end, 32).decode().strip()
    check(number.isdigit(), "Xvfb gave no display")
    return ":" + number


def wait_for(condition, what, timeout=TIMEOUT):
    """Runs the main loop (which delivers the events) until condition()."""
    context = GLib.MainContext.default()
    end = time.monotonic() + timeout
    while True:
        while context.pending():
            context.iteration(False)
        result = condition()
        if result:
            return result
        if time.monotonic() > end:
            fail("timed out waiting for " + what)
        context.iteration(False) or time.sleep(0.01)


def drain():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def start_accessibility_bus(env):
    start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def owned():
        reply = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)),
                                  GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, -1, None)
        return reply.unpack()[0]

    wait_for(owned, "the accessibility bus")


def children_of(accessible):
    return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]


def only(parent, role, name=None):
    found = [c for c in children_of(parent) if c.get_role() == role and (name is None or c.get_name() == name)]
    check(len(found) == 1, "expected one %s %r in %r, found %d" % (role.value_nick, name, parent.get_name(), len(found)))
    return found[0]


def has_state(accessible, state):
    return accessible.get_state_set().contains(state)


def center(accessible):
    extents = accessible.get_extents(Atspi.CoordType.SCREEN)
    check(extents.width > 0 and extents.height > 0, "%r has no place on the screen" % accessible.get_name())
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=TIMEOUT)


def click(accessible):
    x, y = center(accessible)
    xdotool("mousemove", str(x), str(y), "click", "1")


class Focus:
    """The focus announcements (state focused set), one list per action."""

    def __init__(self):
        self.actions = []  # (what, events)
        self.listener = Atspi.EventListener.new(self.on_event)
        self.listener.register("object:state-changed:focused")

    def on_event(self, event):
        if event.detail1 != 1 or not self.actions:
            return
        source = event.source
        position = None
        if source.get_role() == Atspi.Role.TABLE_CELL:
            # Through the table: Qt's cells have no place of their own to give.
            table, index = source.get_parent(), source.get_index_in_parent()
            position = (Atspi.Table.get_row_at_index(table, index), Atspi.Table.get_column_at_index(table, index))
        self.actions[-1][1].append((source, source.get_role(), source.get_name(), position))

    def act(self, what, action):
        self.actions.append((what, []))
        action()

    def last(self):
        return self.actions[-1][1]

    def wait_last_on(self, accessible, what):
        wait_for(lambda: self.last() and self.last()[-1][0] == accessible, what)


def main():
    display = start_screen()
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    os.environ["DISPLAY"] = display
    start_accessibility_bus(env)
    focus = Focus()

    program_env = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
    with open(os.path.join(work, "stderr.txt"), "w") as errors:
        program = start([os.path.join(work, "Sorvanti")], env=program_env, stdout=subprocess.DEVNULL, stderr=errors)

    def find_window():
        check(program.poll() is None, "the program ended with status %s" % program.poll())
        desktop = Atspi.get_desktop(0)
        for app in children_of(desktop):
            for window in children_of(app) if app else []:
                if window and window.get_name() == TITLE and has_state(window, Atspi.StateType.SHOWING):
                    return window
        return None

    window = wait_for(find_window, "the window on the accessibility bus")
    # Mapped on the screen, so that a click reaches it.
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE], check=True,
                   stdout=subprocess.DEVNULL, timeout=TIMEOUT)

    # The tree: a frame; the "Total" label labels the total box.
    check(window.get_role() == Atspi.Role.FRAME, "the window is a %s, not a frame" % window.get_role_name())
    label = only(window, Atspi.Role.LABEL, "Total")
    total = only(window, Atspi.Role.TEXT, "Total")

    def targets(accessible, relation):
        found = []
        for r in accessible.get_relation_set():
            if r.get_relation_type() == relation:
                found += [r.get_target(i) for i in range(r.get_n_targets())]
        return found

    check(targets(label, Atspi.RelationType.LABEL_FOR) == [total], "the label is not the total box's label")
    check(targets(total, Atspi.RelationType.LABELLED_BY) == [label], "the total box is not labelled by \"Total\"")
    search = only(only(window, Atspi.Role.FILLER, "Pesquisa"), Atspi.Role.TEXT, "Nome do cliente")
    grid = only(window, Atspi.Role.TABLE, "Pagamentos")
    check(Atspi.Table.get_n_rows(grid) == 0, "the grid is not empty before a search")
    # What a screen reader asks of the empty grid it finds focused at start.
    columns = Atspi.Table.get_n_columns(grid)
    for column in range(columns):
        Atspi.Table.get_column_header(grid, column)

    # A search from the search box: the grid fills, the focus stays.
    focus.act("click into the search box", lambda: click(search))
    focus.wait_last_on(search, "the search box's focus")
    focus.act("SILVA and Enter", lambda: (xdotool("type", "SILVA"), xdotool("key", "Return")))
    rows = wait_for(lambda: Atspi.Table.get_n_rows(grid), "the rows of the search")
    check(rows >= 4, "too few rows to move in: %d" % rows)
    drain()
    check(has_state(search, Atspi.StateType.FOCUSED), "the search box lost the focus")

    headers = [Atspi.Table.get_row_header(grid, row) for row in range(rows)]
    names = [h.get_name() if h else None for h in headers]
    check(names == [str(row + 1) for row in range(rows)], "row headers named %r" % names)
    titles = [Atspi.Table.get_column_header(grid, column).get_name() for column in range(columns)]
    check(titles == ["ID_PAGAMENTOS", "NOME", "DATA", "VALOR"], "column headers %r" % titles)

    def cell(row, column):
        return Atspi.Table.get_accessible_at(grid, row, column)

    # Into the grid with Tab: its current cell, the first, once.
    button = only(only(window, Atspi.Role.FILLER, "Pesquisa"), Atspi.Role.PUSH_BUTTON, "Pesquisar")
    for target in (button, total):
        focus.act("Tab to " + target.get_name(), lambda: xdotool("key", "Tab"))
        focus.wait_last_on(target, target.get_name() + "'s focus")
    expected = []  # (action index, cell, position)
    moves = [("Tab into the grid", "Tab", (0, 0)), ("Tab", "Tab", (0, 1)), ("Tab", "Tab", (0, 2)),
             ("Tab", "Tab", (0, 3)), ("Tab at the end of the row", "Tab", (1, 0)), ("Down", "Down", (2, 0)),
             ("Up", "Up", (1, 0))]
    for what, key, (row, column) in moves:
        target = cell(row, column)
        focus.act(what, lambda: xdotool("key", key))
        focus.wait_last_on(target, "the focus on the cell at %d,%d" % (row, column))
        expected.append((len(focus.actions) - 1, target, (row, column)))

    # Into the grid with a click: the clicked cell, then the current one.
    for row, column in ((3, 1), (3, 1)):
        focus.act("click into the search box", lambda: click(search))
        focus.wait_last_on(search, "the search box's focus")
        target = cell(row, column)
        focus.act("click the cell at %d,%d" % (row, column), lambda: click(target))
        focus.wait_last_on(target, "the focus on the clicked cell")
        expected.append((len(focus.actions) - 1, target, (row, column)))
    # Whatever an action sends comes before what the next one does.
    focus.act("click into the search box", lambda: click(search))
    focus.wait_last_on(search, "the search box's focus")

    # Each move into or within the grid: one announcement of a cell.
    moved = {index: (target, position) for index, target, position in expected}
    for index, (what, events) in enumerate(focus.actions):
        cells = [e for e in events if e[1] == Atspi.Role.TABLE_CELL]
        told = ["%s %r %s" % (e[1].value_nick, e[2], e[3]) for e in events]
        if index not in moved:
            check(not cells, "%s: a cell announced: %s" % (what, told))
            continue
        target, position = moved[index]
        check(len(cells) == 1, "%s: %d cells announced, not one: %s" % (what, len(cells), told))
        check(cells[0][0] == target and cells[0][3] == position,
              "%s: announced %s, not the cell at %s" % (what, told, position))
        # Qt announces the table itself when it gets the focus; nothing else.
        others = [e for e in events if e[1] != Atspi.Role.TABLE_CELL and e[0] != grid]
        check(not others, "%s: also announced: %s" % (what, told))

    program.terminate()
    program.wait(TIMEOUT)
    with open(os.path.join(work, "stderr.txt"), encoding="utf-8", errors="replace") as f:
        warnings = [line for line in f if "QAccessible" in line]
    check(not warnings, "accessibility warnings on standard error: %r" % warnings)
    print("ok: frame, label, %d row headers, %d moves each announced once" % (rows, len(expected)))


try:
    main()
finally:
    stop_children()
