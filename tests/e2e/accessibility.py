"""The client's accessibility tree through AT-SPI (Debian's python3-pyatspi).

Import this only after the accessibility bus runs and DISPLAY names the virtual X server.
"""

import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

from ferrowyn_desktop import StepFailed, wait_until  # noqa: E402


def _fresh(accessible):
    # The client's tree changes under us; read it anew instead of from a cache.
    accessible.clear_cache()
    return accessible


def application(process, timeout=60):
    """The accessible application of a started process (subprocess.Popen)."""
    pid = process.pid

    def find():
        if process.poll() is not None:
            raise StepFailed(f"process {pid} ended with exit code {process.returncode}")
        desktop = _fresh(pyatspi.Registry.getDesktop(0))
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.get_process_id() == pid:
                return app
        return None
    return wait_until(find, f"the accessible application of process {pid}", timeout)


def role_of(accessible):
    return accessible.getRoleName()


def name_of(accessible):
    return accessible.name or ""


def showing(accessible):
    states = accessible.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def enabled(accessible):
    return accessible.getState().contains(pyatspi.STATE_SENSITIVE)


def focused(accessible):
    return _fresh(accessible).getState().contains(pyatspi.STATE_FOCUSED)


def checked(accessible):
    return _fresh(accessible).getState().contains(pyatspi.STATE_CHECKED)


def focused_control(root):
    """The showing object below root that says it has the keyboard focus now, or None: where the
    keyboard is, which the last focus event alone does not tell once the keyboard went nowhere."""
    for node in walk(root):
        try:
            if node is not root and node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
        except GLib.Error:
            continue
    return None


def walk(root, only_showing=True, limit=20000):
    """Every accessible below root, depth first; hidden branches are skipped when only_showing."""
    stack = [_fresh(root)]
    seen = 0
    while stack and seen < limit:
        node = stack.pop()
        seen += 1
        yield node
        try:
            count = node.childCount
        except GLib.Error:
            continue
        children = []
        for index in range(count):
            try:
                child = node.getChildAtIndex(index)
            except GLib.Error:
                continue
            if child is None:
                continue
            _fresh(child)
            if only_showing and not showing(child):
                continue
            children.append(child)
        stack.extend(reversed(children))


def find_all(root, role=None, name=None, name_prefix=None, only_showing=True):
    found = []
    for node in walk(root, only_showing):
        try:
            if role is not None and role_of(node) != role:
                continue
            text = name_of(node)
            if name is not None and text != name:
                continue
            if name_prefix is not None and not text.startswith(name_prefix):
                continue
        except GLib.Error:
            continue
        found.append(node)
    return found


def find(root, role=None, name=None, name_prefix=None):
    nodes = find_all(root, role, name, name_prefix)
    return nodes[0] if nodes else None


def wait_for(root, what, role=None, name=None, name_prefix=None, timeout=60):
    return wait_until(lambda: find(root, role, name, name_prefix), what, timeout)


def texts(root):
    """The names of everything showing (for messages when a wait fails)."""
    names = []
    for node in walk(root):
        try:
            if node.name:
                names.append(f"{role_of(node)}:{node.name}")
        except GLib.Error:
            pass
    return names


def press(accessible):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for preferred in ("Press", "ShowMenu", "Toggle"):
        if preferred in names:
            action.doAction(names.index(preferred))
            return
    raise StepFailed(f"{role_of(accessible)} {name_of(accessible)!r} cannot be pressed now "
                     f"(its actions: {names})")


def focus(accessible):
    """Gives the control the keyboard focus (its window must have the X input focus)."""
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "SetFocus" not in names:
        raise StepFailed(f"{role_of(accessible)} {name_of(accessible)!r} cannot take the focus")
    action.doAction(names.index("SetFocus"))


def type_into(accessible, text):
    editable = accessible.queryEditableText()
    editable.setTextContents(text)


def text_of(accessible):
    content = accessible.queryText()
    return content.getText(0, content.characterCount)


def description_of(accessible):
    return _fresh(accessible).description or ""


class FocusWatch:
    """Remembers the accessible objects that take the keyboard focus (popup menus are not
    children of the application, so their items are only met this way)."""

    def __init__(self):
        self.focused = []
        self._listener = self._on_event
        pyatspi.Registry.registerEventListener(self._listener, "object:state-changed:focused")

    def _on_event(self, event):
        if event.detail1 == 1:
            self.focused.append(event.source)

    def pump(self, seconds=0.05):
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while context.pending():
                context.iteration(False)
            time.sleep(0.01)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._listener, "object:state-changed:focused")

    def latest(self, role=None):
        self.pump()
        for accessible in reversed(self.focused):
            try:
                if role is None or role_of(accessible) == role:
                    return accessible
            except GLib.Error:
                continue
        return None


class SpokenWatch:
    """Remembers what a screen reader is told without being asked: an alert or notification that
    comes to show, a window that opens, an announcement. Each as (kind, role, text)."""

    EVENTS = ("object:state-changed:showing", "window:create", "object:announcement")

    def __init__(self):
        self.heard = []
        self._listener = self._on_event
        for kind in self.EVENTS:
            pyatspi.Registry.registerEventListener(self._listener, kind)

    def _on_event(self, event):
        try:
            if event.type.startswith("object:state-changed") and event.detail1 != 1:
                return
            role = role_of(event.source)
            texts = [name_of(event.source), event.source.description or ""]
            if isinstance(event.any_data, str):
                texts.append(event.any_data)
            self.heard.append((str(event.type), role, " ".join(t for t in texts if t)))
        except GLib.Error:
            pass

    def alerts(self):
        """What was heard as an alert or a notification coming to show, or as an announcement."""
        return [text for kind, role, text in self.heard
                if (role in ("alert", "notification") and kind.endswith(":showing")) or
                kind.startswith("object:announcement")]

    def close(self):
        for kind in self.EVENTS:
            pyatspi.Registry.deregisterEventListener(self._listener, kind)


__all__ = ["Atspi", "application", "role_of", "find", "find_all", "wait_for", "press", "focus",
           "type_into", "text_of", "description_of", "texts", "enabled", "showing", "checked",
           "focused", "focused_control", "FocusWatch", "SpokenWatch"]
