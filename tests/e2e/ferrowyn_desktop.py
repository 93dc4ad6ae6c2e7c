"""A private desktop for the real Ferrowyn client, driven the way assistive technology drives it.

The desktop is a virtual X server with a tray host and the accessibility bus (run the whole
program inside `dbus-run-session`), the local provider server, a small HTTP target for requests
through the proxy, and `oarlight` itself with every folder it writes in one temporary tree. The
window is worked through its accessibility tree (AT-SPI): found by role and name, pressed by its
action, typed into through its editable text. Only the tray icon, which lives in the tray host
and has no accessible object, is clicked with the X pointer to open its menu; the menu itself is
worked with the keyboard, as a screen-reader user would.

Every wait polls for a condition with a time limit and fails with what it waited for.
"""

import contextlib
import ctypes
import http.server
import json
import os
import pathlib
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.request

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
_libc = ctypes.CDLL(None, use_errno=True)
WINDOW_TITLE = "Ferrowyn VPN"
INTERNET_SETTINGS = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"
# Generous limits: CI machines may have two cores and run other tests beside this one.
DEFAULT_TIMEOUT = 60.0


class StepFailed(AssertionError):
    pass


def wait_until(condition, what, timeout=DEFAULT_TIMEOUT, interval=0.1):
    """Polls condition() until it returns something true and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except StepFailed:
            raise
        except Exception as error:  # objects of a changing tree may vanish while being read
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise StepFailed(f"waited {timeout:.0f} s for {what}{detail}")
        time.sleep(interval)


def _end_with_the_driver():
    # A driver that is killed takes what it started with it.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


class Processes:
    """Everything the desktop starts, ended in reverse order; orphans are adopted and ended too."""

    def __init__(self, log_dir):
        self.log_dir = pathlib.Path(log_dir)
        self.started = []
        # The client's watcher and mihomo outlive their parent briefly; as subreaper we see them.
        _libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    def start(self, name, argv, env=None, stdout=None, pass_fds=()):
        log = open(self.log_dir / f"{name}.log", "ab")
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                   stdout=stdout if stdout is not None else log, stderr=log,
                                   pass_fds=pass_fds, preexec_fn=_end_with_the_driver)
        log.close()
        self.started.append((name, process))
        return process

    @staticmethod
    def end(process, timeout=15.0):
        if process.poll() is not None:
            return
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)

    def end_all(self):
        for _, process in reversed(self.started):
            self.end(process)
        self.started.clear()
        return self.end_orphans()

    @staticmethod
    def orphans():
        me = os.getpid()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                stat = pathlib.Path(f"/proc/{entry}/stat").read_text()
                cmdline = pathlib.Path(f"/proc/{entry}/cmdline").read_bytes()
            except OSError:
                continue
            fields = stat[stat.rindex(")") + 2:].split()
            if int(fields[1]) == me and fields[0] != "Z":
                found.append((int(entry), cmdline.replace(b"\0", b" ").decode(errors="replace")))
        return found

    def end_orphans(self):
        """Waits a while for adopted processes to end by themselves; ends and names the rest."""
        with contextlib.suppress(StepFailed):
            wait_until(lambda: not self.orphans(), "adopted processes to end", timeout=20)
        left = self.orphans()
        for pid, _ in left:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        with contextlib.suppress(ChildProcessError):
            while os.waitpid(-1, os.WNOHANG)[0] > 0:
                pass
        return left


def read_line(stream, timeout, what):
    """One line from a pipe within timeout."""
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise StepFailed(f"waited {timeout:.0f} s for {what}")
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            raise StepFailed(f"{what}: the program ended first")
        line += chunk
    return line.decode().strip()


class HttpTarget:
    """A local web server the test reaches through the client's proxy port."""

    def __init__(self):
        self.requests = []
        self.marker = f"ferrowyn-e2e-{os.getpid()}-{time.monotonic_ns()}"
        target = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                target.requests.append(self.path)
                body = target.marker.encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def get_through_proxy(proxy_port, url, timeout=10.0):
    """A plain HTTP GET of url through the HTTP proxy on 127.0.0.1:proxy_port; (status, body)."""
    host = url.split("/")[2]
    request = (f"GET {url} HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n").encode()
    with socket.create_connection(("127.0.0.1", proxy_port), timeout=timeout) as connection:
        connection.sendall(request)
        reply = b""
        while chunk := connection.recv(65536):
            reply += chunk
    head, _, body = reply.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1]) if head.startswith(b"HTTP/") else 0
    return status, body.decode(errors="replace")


def port_is_free(port):
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


# --- the emulated per-user registry -----------------------------------------------------------

def _escape(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\x{code:02x}")
        else:
            out.append(ch)
    return "".join(out)


def _unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\":
            code = text[i + 1]
            if code == "x":
                out.append(chr(int(text[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append({"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}[code])
            i += 2
            continue
        out.append(text[i])
        i += 1
    return "".join(out)


def write_internet_settings(folder, values):
    """Seeds the user's own Internet Settings (name -> int for DWORD, str for text)."""
    lines = ["ferrowyn-user-registry\t1"]
    for name, value in values.items():
        kind = "dword" if isinstance(value, int) else "string"
        fields = (kind, _escape(INTERNET_SETTINGS), _escape(name), _escape(str(value)))
        lines.append("\t".join(fields))
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "registry.txt").write_text("\n".join(lines) + "\n", encoding="utf-8")


def read_internet_settings(folder):
    path = pathlib.Path(folder) / "registry.txt"
    if not path.exists():
        return {}
    values = {}
    for line in path.read_text(encoding="utf-8").splitlines()[1:]:
        kind, key, name, value = line.split("\t")
        if _unescape(key) == INTERNET_SETTINGS:
            values[_unescape(name)] = int(value) if kind == "dword" else _unescape(value)
    return values


def client_proxy_port(folder):
    """The local port the Internet Settings send http and https to, while they are enabled."""
    settings = read_internet_settings(folder)
    if settings.get("ProxyEnable") != 1:
        return None
    parts = str(settings.get("ProxyServer", "")).split(";")
    entries = dict(part.split("=", 1) for part in parts if "=" in part)
    http, https = entries.get("http", ""), entries.get("https", "")
    if http != https or not http.startswith("127.0.0.1:"):
        return None
    return int(http.split(":")[1])


# --- the desktop ------------------------------------------------------------------------------

class Desktop:
    """Virtual display, tray host, accessibility bus, provider server and the client's folders."""

    def __init__(self, bin_dir, out_dir, state_dir, probe_port, probe_ca_dir, api_port=8080,
                 screen="1400x860x24"):
        self.bin_dir = pathlib.Path(bin_dir)
        self.out_dir = pathlib.Path(out_dir)
        self.state = pathlib.Path(state_dir)
        self.out_dir.mkdir(parents=True, exist_ok=True)
        self.state.mkdir(parents=True, exist_ok=True)
        self.probe_port = probe_port
        self.probe_ca_dir = pathlib.Path(probe_ca_dir)
        self.api_port = api_port
        self.screen = screen
        self.processes = Processes(self.out_dir)
        self.env = dict(os.environ)
        self.http_target = None
        self.shots = 0
        self.clients = []
        self.runtime = None
        self.window_manager = None

    # start-up of the desktop
    def start(self, tray_host=True):
        for port, what in ((self.api_port, "the provider server's API"),
                           (self.probe_port, "the exit probe endpoint")):
            if not port_is_free(port):
                raise StepFailed(f"127.0.0.1:{port} ({what}) is taken by another program")
        self._start_display()
        self._start_accessibility_bus()
        if tray_host:
            self.start_tray_host()
        self._start_provider_server()
        self.http_target = HttpTarget()
        self.prepare_client_folders(self.state)

    def _start_display(self):
        read_end, write_end = os.pipe()
        self.processes.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                      self.screen, "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end, "rb", buffering=0) as stream:
            number = read_line(stream, 30, "the virtual X server")
        self.env["DISPLAY"] = f":{number}"
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        self.env.pop("WAYLAND_DISPLAY", None)

    def _start_accessibility_bus(self):
        if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
            raise StepFailed("no session bus: run inside dbus-run-session")
        # The bus launcher puts its socket in the runtime folder (else in ~/.cache, where runs
        # side by side would take each other's).
        self.runtime = tempfile.mkdtemp(prefix="ferrowyn-desktop-runtime-")
        os.environ["XDG_RUNTIME_DIR"] = self.env["XDG_RUNTIME_DIR"] = self.runtime
        self.processes.start("at-spi-bus", ["/usr/libexec/at-spi-bus-launcher",
                                            "--launch-immediately"], env=self.env)
        wait_until(lambda: self._bus_has("org.a11y.Bus"), "the accessibility bus", timeout=30)

    def _bus_has(self, name):
        return subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
            capture_output=True, text=True, env=self.env).stdout.strip().endswith("true")

    def start_tray_host(self):
        self.processes.start("trayer", ["trayer", "--edge", "top", "--align", "right",
                                        "--SetDockType", "true", "--widthtype", "pixel",
                                        "--width", "200", "--height", "28"], env=self.env)
        wait_until(lambda: self.xdotool("search", "--name", "^panel$"), "the tray host", timeout=30)

    def _start_provider_server(self):
        self.probe_ca_dir.mkdir(parents=True, exist_ok=True)
        server = self.processes.start(
            "provider-devserver",
            [str(self.bin_dir / "provider-devserver"), "--port", str(self.api_port),
             "--probe-port", str(self.probe_port), "--ca-dir", str(self.probe_ca_dir)],
            env=self.env, stdout=subprocess.PIPE)
        ready = read_line(server.stdout, 30, "the provider server's ready line")
        if not ready.startswith("ready "):
            raise StepFailed(f"the provider server said {ready!r}")
        self.provider_ready = ready

    def prepare_client_folders(self, state):
        """Points every folder the client writes into state (a fresh one per client, or shared)."""
        self.state = pathlib.Path(state)
        names = {"LOCALAPPDATA": "local", "FERROWYN_USER_REGISTRY": "registry",
                 "FERROWYN_PROGRAM_FILES": "program-files", "FERROWYN_PROGRAM_DATA": "program-data",
                 "XDG_DATA_HOME": "data", "XDG_CONFIG_HOME": "config", "XDG_CACHE_HOME": "cache",
                 "XDG_RUNTIME_DIR": "xdg-runtime"}
        for variable, name in names.items():
            folder = self.state / name
            folder.mkdir(parents=True, exist_ok=True)
            self.env[variable] = str(folder)
        os.chmod(self.state / "xdg-runtime", 0o700)
        self.env["HOME"] = str(self.state)
        per_user_bin = self.state / "local" / "Ferrowyn" / "bin"
        per_user_bin.mkdir(parents=True, exist_ok=True)
        for name in ("mihomo", "geoip.dat", "geosite.dat"):
            shutil.copy2(self.bin_dir / name, per_user_bin / name)
        # A Chinese desktop, the client's first language.
        self.env.update({"QT_QPA_PLATFORM": "xcb", "LANG": "zh_CN.UTF-8"})
        for variable in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "QT_SCALE_FACTOR"):
            self.env.pop(variable, None)
        self.set_accessibility(True)

    def set_accessibility(self, on):
        """Whether clients started from now on expose their accessibility tree."""
        if on:
            self.env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"})
        else:
            self.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
            self.env.pop("QT_ACCESSIBILITY", None)

    @property
    def registry_folder(self):
        return self.env["FERROWYN_USER_REGISTRY"]

    def control(self, method, path, body=None):
        """A call of the provider server's test control surface; its status."""
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.api_port}{path}", method=method,
            data=json.dumps(body).encode() if body is not None else None,
            headers={"Content-Type": "application/json"})
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(request, timeout=10) as reply:
            return reply.status

    def get_json(self, path, token=None):
        """A GET of the provider server (control surface or API, with a bearer token); its JSON."""
        headers = {"Authorization": f"Bearer {token}"} if token else {}
        request = urllib.request.Request(f"http://127.0.0.1:{self.api_port}{path}",
                                         headers=headers)
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(request, timeout=10) as reply:
            return json.loads(reply.read().decode())

    # a window manager, for the steps that need one (the rest of the journey runs without)
    def wm_running(self):
        """Whether a window manager runs: the window named on the root window exists (a manager
        that was ended may leave the name behind)."""
        check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True, env=self.env).stdout
        if "window id #" not in check:
            return False
        return subprocess.run(["xprop", "-id", check.split("#")[-1].strip(), "_NET_WM_NAME"],
                              capture_output=True, env=self.env).returncode == 0

    def start_window_manager(self):
        if shutil.which("openbox") is None:
            raise StepFailed("openbox is not installed (scripts/install-deps installs it)")
        self.window_manager = self.processes.start("openbox", ["openbox", "--sm-disable"],
                                                   env=self.env)
        wait_until(self.wm_running, "the window manager", timeout=30)

    def end_window_manager(self):
        if self.window_manager is not None:
            self.processes.end(self.window_manager)
            self.window_manager = None
            wait_until(lambda: not self.wm_running(), "the window manager to end", timeout=30)

    def managed(self, window):
        """Whether the window manager has framed the window (it is no longer the root's child)."""
        tree = subprocess.run(["xwininfo", "-tree", "-id", str(window)], capture_output=True,
                              text=True, env=self.env).stdout
        parent = next((line for line in tree.splitlines() if "Parent window id" in line), "")
        return bool(parent) and "(the root window)" not in parent

    # the client
    def start_client(self, name="oarlight", args=()):
        process = self.processes.start(name, [str(self.bin_dir / "oarlight"), *args], env=self.env)
        self.clients.append(process)
        return process

    def end(self):
        if self.http_target:
            self.http_target.close()
            self.http_target = None
        left = self.processes.end_all()
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)
        return left

    # X helpers
    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], capture_output=True, text=True, env=self.env)
        return result.stdout.strip() if result.returncode == 0 else ""

    def screenshot(self, name):
        self.shots += 1
        path = self.out_dir / f"{self.shots:02d}-{name}.png"
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True,
                       capture_output=True)
        return path

    def window_visible(self):
        return bool(self.xdotool("search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"))

    def tray_icon_window(self, pid):
        """The client's icon inside the tray host: its small window carrying the client's pid."""
        for window in self.xdotool("search", "--pid", str(pid)).split():
            geometry = self.xdotool("getwindowgeometry", "--shell", window)
            fields = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
            small = int(fields.get("WIDTH", 999)) <= 64 and int(fields.get("HEIGHT", 999)) <= 64
            showing = self.xdotool("search", "--onlyvisible", "--pid", str(pid)).split()
            if small and window in showing:
                return window
        return ""

    def right_click(self, window):
        self.xdotool("mousemove", "--window", window, "8", "8", "click", "3")

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def hold_key(self, key, seconds):
        """A key held down as a user holds it: the press, the server's auto-repeat while it is
        down, then the release."""
        self.xdotool("keydown", "--clearmodifiers", key)
        time.sleep(seconds)
        self.xdotool("keyup", "--clearmodifiers", key)

    def request_close(self, window):
        """What a window manager's close button does: WM_DELETE_WINDOW to the window."""
        send_delete_window(self.env["DISPLAY"], int(window))


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def send_delete_window(display_name, window):
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise StepFailed(f"cannot open X display {display_name}")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        xlib.XFlush(display)
    finally:
        xlib.XCloseDisplay(display)
