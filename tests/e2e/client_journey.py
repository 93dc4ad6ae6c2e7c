"""A user's journey through the real client, step by step, with a screenshot of each step.

    client_journey.py --bin BUILD/bin --out FOLDER --probe-port N --probe-ca-dir DIR [--until STEP]

Run it through run_on_private_desktop.sh. The exit code is 0 when every step passed; a failed
step names what it waited for, lists what the window showed and leaves a screenshot.
"""

import argparse
import contextlib
import pathlib
import shutil
import sys
import tempfile
import traceback

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from ferrowyn_desktop import (Desktop, StepFailed, client_proxy_port,  # noqa: E402
                              get_through_proxy, read_internet_settings, wait_until,
                              write_internet_settings)

WINDOW_TITLE = "Ferrowyn VPN"
# What the user had before the client touched anything; it must come back after a disconnect.
USERS_OWN_SETTINGS = {"ProxyEnable": 1, "ProxyServer": "10.20.30.40:3128",
                      "AutoConfigURL": "http://wpad.example.test/proxy.pac"}
TRAY_ZH = ["打开澜帆", "连接", "断开连接", "退出"]
DEMO_EMAIL, DEMO_PASSWORD = "demo@ferrowyn.test", "FerrowynDemo1"


class Journey:
    def __init__(self, desktop, a11y):
        self.desktop = desktop
        self.a11y = a11y
        self.client = None
        self.app = None
        self.focus = a11y.FocusWatch()
        self.orb_name, self.idle_value = "澜帆连接", "开启澜帆"
        self.busy_value, self.connected_value = "起航中", "已抵彼岸"
        self.error_value = "点按重试"

    # --- helpers -------------------------------------------------------------------------------
    def check_alive(self):
        if self.client is not None and self.client.poll() is not None:
            raise StepFailed(f"the client ended with exit code {self.client.returncode}")

    def wait_for(self, what, role=None, name=None, name_prefix=None, timeout=60):
        """An accessible object showing in the client's window; fails at once if the client ends."""
        def find():
            self.check_alive()
            return self.a11y.find(self.app, role, name, name_prefix)
        return wait_until(find, what, timeout)

    def window(self):
        return self.a11y.find(self.app, role="filler", name=WINDOW_TITLE) or \
            self.a11y.find(self.app, role="frame", name=WINDOW_TITLE)

    def showing_texts(self):
        return self.a11y.texts(self.app) if self.app is not None else []

    def open_tray_menu(self):
        """Opens the tray icon's menu and returns its items as (name, enabled, accessible)."""
        desktop = self.desktop
        icon = wait_until(lambda: desktop.tray_icon_window(self.client.pid),
                          "the client's icon in the tray host")
        for _ in range(10):
            self.focus.focused.clear()
            desktop.right_click(icon)
            with contextlib.suppress(StepFailed):
                # The first Down gives the first enabled item the focus.
                def first_item():
                    desktop.key("Down")
                    return self.focus.latest("menu item")
                item = wait_until(first_item, "the tray menu", timeout=3, interval=0.3)
                menu = item.parent
                items = []
                for index in range(menu.childCount):
                    child = menu.getChildAtIndex(index)
                    if child.getRoleName() == "menu item":
                        items.append((child.name, self.a11y.enabled(child), child))
                return items
            desktop.key("Escape")
        raise StepFailed("the tray menu never opened")

    def tray_menu_texts(self, screenshot=None):
        items = self.open_tray_menu()
        if screenshot:
            self.desktop.screenshot(screenshot)
        self.desktop.key("Escape")
        return items

    def choose_in_tray(self, name):
        """Opens the tray menu and chooses the item name with the keyboard."""
        items = self.open_tray_menu()
        entry = next((item for item in items if item[0] == name), None)
        if entry is None or not entry[1]:
            self.desktop.key("Escape")
            raise StepFailed(f"tray item {name!r} is not offered enabled: {[i[:2] for i in items]}")
        for _ in range(len(items) + 2):
            focused = self.focus.latest("menu item")
            if focused is not None and focused.name == name:
                self.desktop.key("Return")
                return
            self.desktop.key("Down")
            self.focus.pump(0.2)
        self.desktop.key("Escape")
        raise StepFailed(f"the keyboard never reached tray item {name!r}")

    # --- steps ---------------------------------------------------------------------------------
    def start(self):
        self.client = self.desktop.start_client()
        self.app = self.a11y.application(self.client)
        wait_until(self.desktop.window_visible, "the client's window on the display")
        wait_until(self.window, "the window in the accessibility tree")

    def tray_menu_while_connected(self):
        items = self.tray_menu_texts(screenshot="tray-menu")
        names = [item[0] for item in items]
        if names != TRAY_ZH:
            raise StepFailed(f"tray menu reads {names}, expected {TRAY_ZH}")
        # While connected the menu offers no second connect.
        enabled = {name: on for name, on, _ in items}
        if enabled != {"打开澜帆": True, "连接": False, "断开连接": True, "退出": True}:
            raise StepFailed(f"while connected the tray offers {enabled}")

    def orb(self):
        self.check_alive()
        return self.a11y.find(self.app, role="push button", name=self.orb_name)

    def orb_value(self):
        orb = self.orb()
        return self.a11y.description_of(orb) if orb is not None else None

    def main_window_id(self):
        return self.desktop.xdotool("search", "--onlyvisible", "--name",
                                    f"^{WINDOW_TITLE}$").split()[0]

    def sign_in_page(self):
        """The splash page (while the stored session is looked at), then the sign-in page."""
        self.wait_for("the sign-in page's 登录 button", role="push button", name="登录")

    def sign_in(self):
        app, a11y = self.app, self.a11y
        email = self.wait_for("the e-mail field", name="邮箱", role="text")
        password = self.wait_for("the password field", name="密码", role="password text")
        a11y.type_into(email, DEMO_EMAIL)
        a11y.type_into(password, DEMO_PASSWORD)
        a11y.press(a11y.find(app, role="push button", name="登录"))
        wait_until(self.orb, "the home page with the connect orb 澜帆连接", timeout=90)
        self.idle_value = wait_until(self.orb_value, "the orb's value")

    def restart_through_splash(self):
        """A restart with the stored session while the account service is slow: the splash page
        first, then the home page (the restore keeps the cached user on a 503)."""
        self.quit_from_tray()
        self.desktop.control("POST", "/__control/script", {
            "method": "GET", "path": "/api/v1/me", "status": 503,
            "body": '{"message":"busy"}', "delay_ms": 5000, "times": 1})
        self.start()
        self.wait_for("the splash page", role="label", name="山水之间，自在相连", timeout=30)
        self.desktop.screenshot("splash")
        wait_until(self.orb, "the home page after the splash", timeout=90)

    def connect_from_orb(self):
        seen = [self.orb_value()]

        def connected():
            value = self.orb_value()
            if value and value != seen[-1]:
                seen.append(value)
            if value == self.error_value:
                raise StepFailed(f"connecting failed: the orb read {seen}; the window showed "
                                 f"{self.showing_texts()}")
            return value == self.connected_value
        self.a11y.press(self.orb())
        try:
            wait_until(connected, f"the orb to read {self.connected_value}", timeout=120,
                       interval=0.05)
        finally:
            print(f"  the orb read {seen}", flush=True)
        if self.busy_value not in seen:
            raise StepFailed(f"the orb never showed the countdown's {self.busy_value}: {seen}")

    def proxy_carries_traffic(self):
        port = wait_until(self.proxy_port, "the client's proxy in the Internet Settings")
        target = self.desktop.http_target
        status, body = get_through_proxy(port, f"http://127.0.0.1:{target.port}/through-the-tunnel")
        if status != 200 or body != target.marker or "/through-the-tunnel" not in target.requests:
            raise StepFailed(f"a request through 127.0.0.1:{port} got {status} {body[:80]!r}")
        print(f"  the Internet Settings point at 127.0.0.1:{port}; a request went through it",
              flush=True)

    def proxy_port(self):
        return client_proxy_port(self.desktop.registry_folder)

    def users_own_settings_back(self):
        return read_internet_settings(self.desktop.registry_folder) == USERS_OWN_SETTINGS

    def tray_disconnect(self):
        self.choose_in_tray("断开连接")
        wait_until(lambda: self.orb_value() == self.idle_value,
                   f"the orb to read {self.idle_value} again", timeout=60)
        wait_until(self.users_own_settings_back, "the user's own Internet Settings to be back")

    def tray_connect(self):
        self.choose_in_tray("连接")
        wait_until(lambda: self.orb_value() == self.connected_value,
                   f"the orb to read {self.connected_value}", timeout=120)
        self.proxy_carries_traffic()

    def open_account_page(self, account, title):
        # The top bar's account button: the rail's items offer assistive technology only
        # "Toggle", which checks them without navigating.
        self.a11y.press(self.wait_for(f"the top bar's {account} button", role="push button",
                                      name=account))
        self.wait_for(f"the account page ({title})", role="label", name=title)

    def choose_in_list(self, combo, expected):
        """Opens the drop-down's list and picks an entry with the keyboard, as a screen-reader
        user does: down to the entry, checked through the focus, then Return. A list that closed
        before it had the keyboard (a busy machine) is opened again."""
        for _ in range(5):
            self.desktop.xdotool("windowfocus", "--sync", self.main_window_id())
            self.focus.focused.clear()
            self.a11y.press(combo)  # the list takes the keyboard
            with contextlib.suppress(StepFailed):
                wait_until(lambda: self.focus.latest("list item"), "the drop-down's list",
                           timeout=10)

                def on_entry():
                    item = self.focus.latest("list item")
                    if item is not None and item.name == expected:
                        return True
                    self.desktop.key("Down")
                    return False
                wait_until(on_entry, f"the list's entry {expected}", timeout=10, interval=0.3)
                self.desktop.key("Return")
                return self.wait_for(f"the drop-down reading {expected}", role="combo box",
                                     name=expected, timeout=10)
            self.desktop.key("Escape")
        raise StepFailed(f"the drop-down never took {expected}")

    def switch_to_english(self):
        a11y = self.a11y
        self.open_account_page("账号", "个人中心")
        combo = wait_until(
            lambda: next((c for c in a11y.find_all(self.app, role="combo box")
                          if c.name in ("跟随系统", "简体中文")), None),
            "the language selector")
        self.choose_in_list(combo, "English")
        self.orb_name, self.idle_value = "Ferrowyn connection", "Connect"
        self.busy_value, self.connected_value = "Connecting", "Connected"
        self.error_value = "Click to retry"
        self.wait_for("the account page in English", role="label", name="Account")
        for label in ("Connect", "Region", "Plans", "Account"):
            self.wait_for(f"the rail's {label!r} item", role="check box", name=label)
        self.desktop.screenshot("account-english")
        a11y.press(self.wait_for("the Back button", role="push button", name="Back"))
        wait_until(lambda: self.orb_value() == self.connected_value,
                   "the orb's headline in English (Connected)")
        names = [item[0] for item in self.tray_menu_texts(screenshot="tray-menu-english")]
        # The tray's texts are Chinese whatever language the window shows.
        if names != TRAY_ZH:
            raise StepFailed(f"the tray menu reads {names}; its texts stay {TRAY_ZH}")

    def sign_out(self):
        a11y, app = self.a11y, self.app
        self.open_account_page("Account", "Account")
        a11y.press(self.wait_for("the account page's Sign out", role="push button",
                                 name="Sign out"))

        def confirmation():
            self.check_alive()
            buttons = a11y.find_all(app, role="push button", name="Sign out")
            return buttons[-1] if len(buttons) > 1 else None  # the dialog lies above the page
        a11y.press(wait_until(confirmation, "the sign-out confirmation's Sign out button"))
        self.wait_for("the sign-in page", role="password text", name="Password", timeout=90)
        # The runner disconnected before the session ended.
        if not self.users_own_settings_back():
            raise StepFailed("the user's own Internet Settings are not back after signing out")

    def second_start_shows_the_first_window(self):
        desktop = self.desktop
        desktop.request_close(self.main_window_id())
        wait_until(lambda: not desktop.window_visible(), "the window to hide into the tray")
        if self.client.poll() is not None:
            raise StepFailed("closing the window ended the client although a tray host runs")
        second = desktop.start_client(name="oarlight-second")
        wait_until(lambda: second.poll() is not None, "the second start to end")
        if second.returncode != 0:
            raise StepFailed(f"the second start ended with exit code {second.returncode}")
        wait_until(desktop.window_visible, "the first window to show again")
        if self.client.poll() is not None:
            raise StepFailed("the first client ended")

    def quit_from_tray(self):
        self.choose_in_tray("退出")
        wait_until(lambda: self.client.poll() is not None, "the client to end after 退出")
        if self.client.returncode != 0:
            raise StepFailed(f"the client ended with exit code {self.client.returncode}")
        settings = read_internet_settings(self.desktop.registry_folder)
        if settings != USERS_OWN_SETTINGS:
            raise StepFailed(f"the user's Internet Settings are {settings}, "
                             f"expected {USERS_OWN_SETTINGS}")


STEPS = [
    ("start", Journey.start),
    ("sign-in-page", Journey.sign_in_page),
    ("home", Journey.sign_in),
    ("restart-splash", Journey.restart_through_splash),
    ("connected", Journey.connect_from_orb),
    ("proxy", Journey.proxy_carries_traffic),
    ("tray-menu", Journey.tray_menu_while_connected),
    ("tray-disconnect", Journey.tray_disconnect),
    ("tray-connect", Journey.tray_connect),
    ("english", Journey.switch_to_english),
    ("sign-out", Journey.sign_out),
    ("second-start", Journey.second_start_shows_the_first_window),
    ("quit", Journey.quit_from_tray),
]


def run(arguments):
    out = pathlib.Path(arguments.out)
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    state = pathlib.Path(arguments.state) if arguments.state else \
        pathlib.Path(tempfile.mkdtemp(prefix="ferrowyn-e2e-state-"))
    desktop = Desktop(arguments.bin, out, state, arguments.probe_port, arguments.probe_ca_dir)
    failed = None
    try:
        desktop.start()
        write_internet_settings(desktop.registry_folder, USERS_OWN_SETTINGS)
        import accessibility as a11y  # needs the display and the accessibility bus
        journey = Journey(desktop, a11y)
        for name, step in STEPS:
            print(f"step {name} ...", flush=True)
            shots = desktop.shots
            try:
                step(journey)
            except Exception as error:
                failed = f"step {name} failed: {error}"
                print(failed, flush=True)
                if not isinstance(error, StepFailed):
                    traceback.print_exc()
                with contextlib.suppress(Exception):
                    print("the window showed:", journey.showing_texts(), flush=True)
                with contextlib.suppress(Exception):
                    desktop.screenshot(f"{name}-failed")
                break
            if desktop.shots == shots and desktop.window_visible():
                desktop.screenshot(name)
            for path in sorted(out.glob("*.png"))[shots:]:
                print(f"  screenshot {path}", flush=True)
            if name == arguments.until:
                break
    except StepFailed as error:
        failed = f"the desktop did not start: {error}"
        print(failed, flush=True)
    finally:
        left = desktop.end()
        if not arguments.state:
            shutil.rmtree(state, ignore_errors=True)
    if left:
        failed = failed or "processes outlived the journey"
        print("ended processes left behind:", left, flush=True)
    print(failed or "journey passed", flush=True)
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="build folder with oarlight, its data/, the "
                        "provider server and the mihomo stand-in")
    parser.add_argument("--out", required=True, help="screenshots and logs")
    parser.add_argument("--probe-port", type=int, required=True)
    parser.add_argument("--probe-ca-dir", required=True)
    parser.add_argument("--state", help="keep the client's folders here (default: a temporary one)")
    parser.add_argument("--until", choices=[name for name, _ in STEPS],
                        help="stop after this step")
    return run(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
