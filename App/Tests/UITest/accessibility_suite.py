"""The running application as a screen reader reads it: its accessibility
tree over AT-SPI (GObject's Atspi, the library Orca reads through), keys
pressed on the X display it runs on.

Started by AccessibilityBundleTests once the application shows the kit's
video; ORVANE_APP_PID names the process. On the player screen and then on
the library screen: nothing that can be clicked or focused goes without a
name; the labels the controls are given read exactly; the timeline is a
slider of the position; pressing and toggling through the accessibility
actions changes what the window shows; and Tab goes round every control a
user needs, never landing on something unnamed or hidden."""

import os
import subprocess
import sys
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP_PID = int(os.environ.get("ORVANE_APP_PID", "0"))
XDOTOOL = os.environ.get("ORVANE_XDOTOOL", "/usr/bin/xdotool")
# The kit's video and the one the seeded library holds half watched.
VIDEO_LENGTH = float(os.environ.get("ORVANE_VIDEO_LENGTH", "596"))
CARD_TITLE = os.environ.get("ORVANE_CARD_TITLE", "Half-watched clip")

S = Atspi.StateType
R = Atspi.Role

# Roles that are pure containers: focusable or not, they are never what a
# user operates (the window, Qt's scroll areas and panels).
CONTAINERS = {R.FRAME, R.WINDOW, R.APPLICATION, R.FILLER, R.PANEL, R.SCROLL_PANE,
              R.VIEWPORT, R.GROUPING, R.PAGE_TAB_LIST, R.TOOL_BAR, R.SPLIT_PANE,
              R.LAYERED_PANE, R.INTERNAL_FRAME, R.UNKNOWN}
OPERABLE_ACTIONS = {"press", "toggle", "showmenu", "increase", "decrease"}


def note(text):
    """A line for the log: where the checks are, should one of them hang."""
    print("  .. " + text, flush=True)


def wait_until(condition, timeout=30.0, step=0.2):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(step)
    return condition()


def application():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is not None and app.get_process_id() == APP_PID:
                return app
        except gi.repository.GLib.GError:
            continue
    return None


def children(node):
    try:
        count = node.get_child_count()
    except gi.repository.GLib.GError:
        return []
    found = []
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except gi.repository.GLib.GError:
            child = None
        if child is not None:
            found.append(child)
    return found


def states(node):
    try:
        return node.get_state_set()
    except gi.repository.GLib.GError:
        return Atspi.StateSet.new([])


def showing(node):
    state = states(node)
    return state.contains(S.SHOWING) and state.contains(S.VISIBLE)


def shown_nodes(root):
    """Every node on screen: a hidden container's children are skipped."""
    pending = [root]
    while pending:
        node = pending.pop(0)
        yield node
        pending.extend(child for child in children(node) if showing(child))


def name(node):
    try:
        return node.get_name() or ""
    except gi.repository.GLib.GError:
        return ""


def role(node):
    try:
        return node.get_role()
    except gi.repository.GLib.GError:
        return R.INVALID


def actions(node):
    try:
        iface = node.get_action_iface()
    except gi.repository.GLib.GError:
        iface = None
    if iface is None:
        return []
    return [Atspi.Action.get_action_name(node, i).lower()
            for i in range(Atspi.Action.get_n_actions(node))]


def do_action(node, wanted):
    names = actions(node)
    if wanted not in names:
        raise AssertionError("%s has no %s action, only %s" % (describe(node), wanted, names))
    Atspi.Action.do_action(node, names.index(wanted))


def describe(node):
    return "%s %r" % (node.get_role_name() if node else "none", name(node))


def frame():
    app = application()
    if app is None:
        return None
    for child in children(app):
        if role(child) == R.FRAME and showing(child):
            return child
    return None


def find(condition, timeout=15.0, scope=None):
    """The first shown node meeting condition under scope (the window when
    none), waiting for it to appear. A walk of the whole window takes long
    on a loaded machine: checks of one part walk only that part."""
    def look():
        root = scope if scope is not None else frame()
        if root is None:
            return None
        for node in shown_nodes(root):
            if condition(node):
                return node
        return None
    return wait_until(look, timeout, step=0.1)


def snapshot(scope=None):
    """Every shown node under scope with its role and name, in one walk."""
    root = scope if scope is not None else frame()
    return [(node, role(node), name(node)) for node in shown_nodes(root)] if root else []


class FocusTracker:
    """Where the focus goes, from the application's own focus events."""

    def __init__(self):
        self.now = None
        self.listener = Atspi.EventListener.new(self._changed)
        self.listener.register("object:state-changed:focused")

    def _changed(self, event):
        if event.detail1 == 1:
            self.now = event.source

    def pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def after(self, press, timeout=5.0):
        """Presses, then waits for the focus to move; where it is then."""
        self.pump()
        before = self.now
        press()
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump()
            if self.now is not None and self.now != before:
                break
            time.sleep(0.02)
        return self.now


def named(text, roles=None):
    return lambda node: name(node) == text and (roles is None or role(node) in roles)


BUTTONS = {R.PUSH_BUTTON, R.TOGGLE_BUTTON, R.CHECK_BOX}


def focused():
    root = frame()
    if root is None:
        return None
    for node in shown_nodes(root):
        if states(node).contains(S.FOCUSED):
            return node
    return None


def key(name_of_key):
    subprocess.run([XDOTOOL, "key", "--clearmodifiers", name_of_key], check=True, timeout=20)


def focus_window():
    """Gives the window the X input focus: there is no window manager."""
    result = subprocess.run([XDOTOOL, "search", "--sync", "--onlyvisible", "--pid", str(APP_PID)],
                            capture_output=True, text=True, timeout=30, check=False)
    for window in result.stdout.split():
        subprocess.run([XDOTOOL, "windowfocus", "--sync", window], timeout=20, check=False)
        return True
    return False


TRACKER = None


def tab_round(limit=120):
    """What Tab lands on, from the focus now until it comes round again."""
    global TRACKER
    if TRACKER is None:
        # Listened to only from here: every event heard costs calls.
        TRACKER = FocusTracker()
    landed = []
    first = None
    for _ in range(limit):
        now = TRACKER.after(lambda: key("Tab"))
        note("Tab to %s" % (describe(now) if now else "nothing"))
        if now is None:
            landed.append(None)
            continue
        if first is not None and now == first:
            break
        if first is None:
            first = now
        landed.append(now)
    return landed


class Screens(unittest.TestCase):
    """One run of the application, the player screen first."""

    @classmethod
    def setUpClass(cls):
        # A call the application does not answer fails instead of hanging.
        Atspi.set_timeout(5000, 15000)
        if not wait_until(application, timeout=60):
            raise unittest.SkipTest("the application never joined the accessibility bus")
        # The video is open once its play/pause button reads Pause or Play
        # and the timeline knows the length.
        wait_until(lambda: find(lambda n: role(n) == R.SLIDER and _maximum(n) > 0, timeout=1),
                   timeout=90)
        # Paused, the window stands still while it is read.
        playing = find(named("Pause", BUTTONS), timeout=5)
        if playing is not None:
            do_action(playing, "press")
            find(named("Play", BUTTONS), timeout=10)
        focus_window()

    def unnamed_operables(self):
        offenders = []
        for node in shown_nodes(frame()):
            if role(node) in CONTAINERS:
                continue
            operable = bool(OPERABLE_ACTIONS & set(actions(node)))
            focusable = states(node).contains(S.FOCUSABLE)
            if (operable or focusable) and not name(node).strip():
                offenders.append(describe(node))
        return offenders

    def names_on_screen(self):
        return {name(node) for node in shown_nodes(frame())}

    # The player screen.

    def test_1_player_screen_names_every_control(self):
        self.assertEqual(self.unnamed_operables(), [])

    def test_2_player_screen_labels_read_exactly(self):
        shown = snapshot()
        names = {text for _, _, text in shown}

        def has(label, roles):
            return any(text == label and kind in roles for _, kind, text in shown)
        for either in (("Play", "Pause"), ("Mute", "Unmute"), ("Full Screen", "Exit Full Screen"),
                       ("Add Bookmark", "Remove Bookmark"), ("Show Captions", "Hide Captions")):
            self.assertTrue(names & set(either), "none of %s in %s" % (either, sorted(names)))
        for label in ("Previous chapter", "Back 10 seconds", "Forward 10 seconds", "Next chapter",
                      "Main Menu", "Add videos: links, playlists or channels", "Timeline"):
            self.assertIn(label, names)
        # The screen switch is a radio group, the panel's tabs a tab list.
        for label in ("Now Playing", "Library"):
            self.assertTrue(has(label, {R.RADIO_BUTTON}), label)
        for label in ("Chapters", "Transcript", "Notes", "Up Next", "Info"):
            self.assertTrue(has(label, {R.PAGE_TAB}), label)
        self.assertTrue(any(kind == R.PAGE_TAB_LIST for _, kind, _ in shown))

    def test_3_timeline_is_a_slider_of_the_position(self):
        timeline = find(named("Timeline", {R.SLIDER}))
        self.assertIsNotNone(timeline)
        self.assertAlmostEqual(_maximum(timeline), VIDEO_LENGTH, delta=1)
        value = Atspi.Value.get_current_value(timeline)
        self.assertGreaterEqual(value, 0)
        self.assertLessEqual(value, VIDEO_LENGTH)
        # Setting the value seeks.
        Atspi.Value.set_current_value(timeline, 120.0)
        self.assertTrue(wait_until(lambda: 119 <= Atspi.Value.get_current_value(timeline) < 140,
                                   timeout=10), Atspi.Value.get_current_value(timeline))

    def test_4_press_and_toggle_change_what_the_window_shows(self):
        cases = [
            # (name before, action, name after)
            ("Mute", "press", "Unmute"),
            ("Unmute", "press", "Mute"),
            ("Show Captions", "toggle", "Hide Captions"),
            ("Hide Captions", "toggle", "Show Captions"),
            ("Pause when this chapter ends", "toggle",
             "Will pause when this chapter ends. Click to cancel"),
            ("Will pause when this chapter ends. Click to cancel", "toggle",
             "Pause when this chapter ends"),
        ]
        # The control bar: the row that holds Back 10 seconds.
        bar = find(named("Back 10 seconds", BUTTONS)).get_parent()
        for before, action, after in cases:
            with self.subTest(control=before, action=action):
                note("%s %r" % (action, before))
                node = find(named(before, BUTTONS), scope=bar)
                self.assertIsNotNone(node, "no %r in the bar: %s"
                                     % (before, sorted(text for _, _, text in snapshot(bar))))
                do_action(node, action)
                self.assertIsNotNone(find(named(after, BUTTONS), scope=bar),
                                     "%r never became %r" % (before, after))
        # A tab picked through its action shows its page.
        note("press the Notes tab")
        notes = find(named("Notes", {R.PAGE_TAB}))
        do_action(notes, "press")
        self.assertTrue(wait_until(lambda: states(notes).contains(S.SELECTED), timeout=10))
        note("the Notes page")
        self.assertIsNotNone(find(named("Add Bookmark (B)")), "the Notes page did not show")
        self.assertIsNotNone(find(named("Copy as Markdown")))

    def test_5_tab_goes_round_the_player_screen(self):
        focus_window()
        landed = tab_round()
        self.assertTrue(landed, "Tab reached nothing")
        for node in landed:
            self.assertIsNotNone(node, "Tab left the focus nowhere")
            self.assertTrue(name(node).strip(), "Tab landed on %s" % describe(node))
            self.assertTrue(showing(node), "Tab landed on hidden %s" % describe(node))
        reached = {name(node) for node in landed}
        needed = [("Play", "Pause"), ("Timeline",), ("Back 10 seconds",), ("Forward 10 seconds",),
                  ("Mute", "Unmute"), ("Show Captions", "Hide Captions"),
                  ("Add Bookmark", "Remove Bookmark"), ("Full Screen",),
                  # Of a row of exclusive choices Tab stops at the chosen one.
                  ("Chapters", "Transcript", "Notes", "Up Next", "Comments", "Info"),
                  ("Now Playing", "Library"), ("Save", "Saved"), ("Main Menu",)]
        for either in needed:
            self.assertTrue(reached & set(either), "Tab never reached %s: %s" % (either, sorted(reached)))
        # Space presses the control Tab is on, not play/pause.
        mute = None
        for node in landed:
            if name(node) in ("Mute", "Unmute"):
                mute = node
        self.assertIsNotNone(mute)
        self.assertEqual(TRACKER.after(lambda: Atspi.Component.grab_focus(mute)), mute)
        before = name(mute)
        key("space")
        self.assertTrue(wait_until(lambda: name(mute) != before, timeout=10),
                        "Space did not press the focused %r" % before)
        key("space")
        wait_until(lambda: name(mute) == before, timeout=10)

    # The library screen.

    def test_6_library_screen_names_every_control(self):
        do_action(find(named("Library", {R.RADIO_BUTTON})), "press")
        self.assertIsNotNone(find(lambda n: role(n) == R.RADIO_BUTTON and name(n) == "Library"
                                  and states(n).contains(S.CHECKED)))
        # The page is there once its sidebar is.
        self.assertIsNotNone(find(lambda n: role(n) in (R.TREE, R.LIST, R.TREE_TABLE), timeout=20))
        time.sleep(1)  # the page's cards come in with their animation
        self.assertEqual(self.unnamed_operables(), [])

    def test_7_library_screen_labels_read_exactly(self):
        names = {text for _, _, text in snapshot()}
        for label in ("New Collection", "Now Playing", "Library", "Main Menu"):
            self.assertIn(label, names)

    def test_8_tab_goes_round_the_library_screen_to_a_card(self):
        focus_window()
        landed = tab_round()
        for node in landed:
            self.assertIsNotNone(node, "Tab left the focus nowhere")
            self.assertTrue(name(node).strip(), "Tab landed on %s" % describe(node))
            self.assertTrue(showing(node), "Tab landed on hidden %s" % describe(node))
        self.assertTrue(any(CARD_TITLE in name(node) for node in landed),
                        "Tab never reached the card of %r: %s"
                        % (CARD_TITLE, sorted(name(node) for node in landed)))


def _maximum(node):
    try:
        if node.get_value_iface() is None:
            return 0
        return Atspi.Value.get_maximum_value(node)
    except gi.repository.GLib.GError:
        return 0


if __name__ == "__main__":
    # The verdicts on stdout with the notes, in the order they happen.
    unittest.main(argv=[sys.argv[0], "-v"],
                  testRunner=unittest.TextTestRunner(stream=sys.stdout, verbosity=2))
