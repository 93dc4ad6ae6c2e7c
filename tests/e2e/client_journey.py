"""A user's journey through the real client, step by step, with a screenshot of each step.

    client_journey.py --bin BUILD/bin --out FOLDER --probe-port N --probe-ca-dir DIR [--until STEP]

Run it through run_on_private_desktop.sh. The exit code is 0 when every step passed; a failed
step names what it waited for, lists what the window showed and leaves a screenshot.
"""

import argparse
import contextlib
import json
import pathlib
import shutil
import sys
import tempfile
import time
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
# The dev server's countries as the selection page names them (JP is not among the page's codes).
COUNTRY_NAMES = ["香港", "新加坡", "美国", "Japan", "台湾"]
DEMO_EMAIL, DEMO_PASSWORD = "demo@ferrowyn.test", "FerrowynDemo1"
# The smallest window the client asks for (the display runs at scale 1).
MINIMUM_WINDOW = (480, 520)
# What the keyboard steps press and look for, in either language.
KEYBOARD_TEXTS = {
    "zh": {"account": "账号", "account_title": "个人中心", "vouchers": "兑换券",
           "code_field": "输入兑换券码", "back": "返回", "sign_out": "退出登录",
           "confirm_title": "确认退出当前账号？", "cancel": "取消", "confirm": "确认退出"},
    "en": {"account": "Account", "account_title": "Account", "vouchers": "Vouchers",
           "code_field": "Enter a voucher code", "back": "Back", "sign_out": "Sign out",
           "confirm_title": "Sign out of this account?", "cancel": "Cancel",
           "confirm": "Sign out"},
}
# The sign-in page's stops in the order Tab reaches them from the e-mail field.
SIGN_IN_TAB_ORDER = ["密码", "登录", "忘记密码", "注册账号", "跟随系统"]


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

    def start_with_an_update_waiting(self):
        """A release newer than the client is out before it starts, under a window manager: the
        update dialog opens over the sign-in page before the window was ever active and holds
        the keyboard there (Tab stays on its buttons, typing never reaches the page behind) until
        Escape closes it without an answer."""
        desktop, a11y = self.desktop, self.a11y
        released = desktop.get_json("/releases/windows/latest.json")
        desktop.control("POST", "/__control/config", {
            "release_version": "9.9.9", "release_build": released["versionCode"] + 1000})
        desktop.start_window_manager()
        try:
            self.start()
            self.wait_for("the update dialog", role="label", name="发现新版本 9.9.9")
            email = self.wait_for("the sign-in page's e-mail field", name="邮箱", role="text")
            self.activate(self.main_window_id())
            self.focus.focused.clear()
            for _ in range(6):
                desktop.key("Tab")
                self.focus.pump(0.2)
            desktop.xdotool("type", "--delay", "40", "typed")
            focused = [name for name in (a.name for a in self.focus.focused) if name]
            dialog_buttons = {"稍后", "前往官网下载"}
            if not focused or set(focused) - dialog_buttons:
                raise StepFailed(f"Tab in the update dialog reached {focused}; only "
                                 f"{sorted(dialog_buttons)} lie inside it")
            desktop.screenshot("update-dialog-at-start")
            desktop.key("Escape")
            wait_until(lambda: a11y.find(self.app, role="label", name="发现新版本 9.9.9") is None,
                       "Escape to close the update dialog", timeout=10)
            if a11y.text_of(email):
                raise StepFailed(f"the e-mail field behind the dialog got {a11y.text_of(email)!r}")
        finally:
            desktop.control("POST", "/__control/config", {
                "release_version": released["versionName"],
                "release_build": released["versionCode"]})
            desktop.end_window_manager()
        # Unanswered, the release would be offered again at a later trigger: a new start, with
        # no newer release out, goes on without it.
        self.quit_from_tray()
        self.start()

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

    def selection_page_rows(self):
        """Opens the selection page from the account page; its rows by name, once all show."""
        a11y = self.a11y
        self.open_account_page("账号", "个人中心")
        a11y.press(self.wait_for("the account page's 变更国家和地区", role="push button",
                                 name="变更国家和地区"))
        self.wait_for("the selection page's title", role="label", name="变更国家和地区")

        def rows():
            self.check_alive()
            found = {node.name: node for node in a11y.find_all(self.app)
                     if node.name in COUNTRY_NAMES and
                     node.getRoleName() in ("radio button", "push button")}
            return found if len(found) == len(COUNTRY_NAMES) else None
        return wait_until(rows, f"the selection page's rows {COUNTRY_NAMES}")

    def selected_country_is(self, expected, screenshot=None):
        """The selection page tells assistive technology which country is the chosen one: every
        row a radio button, only the expected one checked. (Qt 6.4's AT-SPI bridge reports no
        "checkable" state; the radio button's role says it.)"""
        rows = self.selection_page_rows()
        if screenshot:
            self.desktop.screenshot(screenshot)
        states = {name: (row.getRoleName(), self.a11y.checked(row)) for name, row in rows.items()}
        print(f"  the selection page's rows (role, checked): {states}", flush=True)
        picked = [name for name in COUNTRY_NAMES if states[name][1]]
        if picked != [expected]:
            raise StepFailed(f"the rows read checked {picked}, expected only {expected!r}: "
                             f"{states}")
        wrong = {name: state for name, state in states.items() if state[0] != "radio button"}
        if wrong:
            raise StepFailed(f"rows that are not radio buttons: {wrong}")
        return rows

    def choose_country(self, rows, name):
        self.a11y.press(rows[name])
        wait_until(self.orb, f"the home page after choosing {name}", timeout=30)

    def selected_country_heard(self):
        rows = self.selected_country_is("香港", screenshot="region-hong-kong")
        self.choose_country(rows, "新加坡")
        rows = self.selected_country_is("新加坡", screenshot="region-singapore")
        # Back to the default, so that the rest of the journey connects as before.
        self.choose_country(rows, "香港")

    def press_for_snack_bar(self, button, text, screenshot, name_prefix=False):
        """Presses button and waits for the snack bar's message as assistive technology reads it,
        photographed while it shows; a failure names the texts that showed instead."""
        a11y = self.a11y

        def labels():
            return [label.name or "" for label in a11y.find_all(self.app, role="label")]

        def wanted(name):
            return name.startswith(text) if name_prefix else name == text
        before = set(labels())
        a11y.press(button)
        appeared = []

        def shown():
            self.check_alive()
            for name in labels():
                if name in before or name in appeared:
                    continue
                appeared.append(name)
                if wanted(name):
                    self.desktop.screenshot(screenshot)
                    return name
                self.desktop.screenshot(f"{screenshot}-instead")
            return None
        try:
            name = wait_until(shown, f"the snack bar {text!r}", timeout=60)
        except StepFailed as error:
            raise StepFailed(f"{error}; the texts that showed instead: {appeared}") from None
        print(f"  the snack bar read {name!r}", flush=True)

    def redeem_failures_in_chinese(self):
        """The server's English redeem refusals show as the Chinese interface's texts."""
        a11y = self.a11y
        self.open_account_page("账号", "个人中心")
        a11y.press(self.wait_for("the account page's 兑换券", role="push button", name="兑换券"))
        code = self.wait_for("the voucher code field", role="text", name="输入兑换券码")
        a11y.type_into(code, "NO-SUCH-CODE")
        self.press_for_snack_bar(
            self.wait_for("the 立即兑换 button", role="push button", name="立即兑换"),
            "兑换码不可用", "redeem-code-unavailable")
        free_week = self.wait_for("the 免费领取一周体验 button", role="push button",
                                  name="免费领取一周体验")
        self.press_for_snack_bar(free_week, "兑换成功", "redeem-free-week", name_prefix=True)
        self.press_for_snack_bar(free_week, "已领取过免费体验", "redeem-free-week-claimed")
        a11y.press(self.wait_for("the voucher page's Back button", role="push button", name="返回"))
        self.wait_for("the account page", role="label", name="个人中心")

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

    def window_size(self, window):
        fields = dict(line.split("=", 1) for line in
                      self.desktop.xdotool("getwindowgeometry", "--shell", window).splitlines()
                      if "=" in line)
        return int(fields.get("WIDTH", 0)), int(fields.get("HEIGHT", 0))

    def narrow_window_under_a_window_manager(self):
        """Under a window manager, which keeps the window's size hint: asked for less than its
        minimum, the window keeps the minimum and the home page still shows its orb and region
        title. Then the keyboard across leaving the window and coming back, in English."""
        desktop = self.desktop
        window = self.main_window_id()
        before = self.window_size(window)
        desktop.start_window_manager()
        try:
            wait_until(lambda: desktop.managed(window), "the window manager to frame the window")
            desktop.xdotool("windowsize", window, "200", "300")
            wait_until(lambda: self.window_size(window) == MINIMUM_WINDOW,
                       f"the window at its minimum size {MINIMUM_WINDOW}")
            wait_until(self.orb, "the orb in the narrow window")
            self.wait_for("the region title", role="label", name_prefix="Current connection: ")
            time.sleep(0.5)  # the landscape settles at the new size
            self.desktop.screenshot("narrow-window")
            desktop.xdotool("windowsize", window, str(before[0]), str(before[1]))
            wait_until(lambda: self.window_size(window) == before, f"the window back at {before}")
            self.keyboard_across_activation(KEYBOARD_TEXTS["en"])
        finally:
            desktop.end_window_manager()

    def keyboard_in_chinese_under_a_window_manager(self):
        self.desktop.start_window_manager()
        try:
            wait_until(lambda: self.desktop.managed(self.main_window_id()),
                       "the window manager to frame the window")
            self.keyboard_across_activation(KEYBOARD_TEXTS["zh"])
            self.keyboard_walk()
        finally:
            self.desktop.end_window_manager()

    def leave_and_come_back(self, window):
        """What a user does with a window manager: minimise the window, then activate it; the
        client hears of both (the toolkit leaves a short focus change unreported)."""
        self.desktop.xdotool("windowminimize", "--sync", window)
        wait_until(lambda: not self.window_active(), "the client to hear it is no longer active",
                   timeout=20)
        self.activate(window)

    def window_active(self):
        """Whether the client's window is its active window, as assistive technology hears."""
        self.check_alive()
        frames = self.a11y.find_all(self.app, name=WINDOW_TITLE, only_showing=False)
        return any(self.a11y.Atspi.StateType.ACTIVE in frame.get_state_set().get_states()
                   for frame in frames)

    def activate(self, window):
        self.desktop.xdotool("windowactivate", "--sync", window)
        wait_until(self.window_active, "the client to hear it is active", timeout=20)
        time.sleep(0.3)

    def focus_on(self, control, what):
        """Gives the control the keyboard and waits until assistive technology hears it has it."""
        role, name = self.a11y.role_of(control), control.name
        self.focus.focused.clear()
        if self.a11y.focused(control):
            return
        self.a11y.focus(control)

        def has_it():
            latest = self.focus.latest(role)
            return latest is not None and latest.name == name
        wait_until(has_it, f"{what} to have the keyboard", timeout=20)

    def keyboard_across_activation(self, texts):
        """A field being typed into and a dialog keep the keyboard when the window is left and
        activated again: the typing goes on in the field; in the dialog Tab stays on its buttons
        and Escape closes it, with the page behind unchanged."""
        a11y, desktop = self.a11y, self.desktop
        window = self.main_window_id()
        self.activate(window)
        if a11y.find(self.app, role="label", name=texts["account_title"]) is None:
            self.open_account_page(texts["account"], texts["account_title"])
        a11y.press(self.wait_for(f"the account page's {texts['vouchers']}", role="push button",
                                 name=texts["vouchers"]))
        field = self.wait_for("the voucher code field", role="text", name=texts["code_field"])
        self.focus_on(field, "the voucher code field")
        desktop.xdotool("type", "--delay", "40", "FERRO-")
        wait_until(lambda: a11y.text_of(field) == "FERRO-", "FERRO- in the voucher field",
                   timeout=20)
        self.leave_and_come_back(window)
        desktop.xdotool("type", "--delay", "40", "MONTH-30")
        wait_until(lambda: a11y.text_of(field) == "FERRO-MONTH-30",
                   "FERRO-MONTH-30 in the voucher field after coming back to the window",
                   timeout=10)
        a11y.type_into(field, "")
        a11y.press(self.wait_for("the voucher page's Back button", role="push button",
                                 name=texts["back"]))
        self.wait_for("the account page", role="label", name=texts["account_title"])

        a11y.press(self.wait_for(f"the account page's {texts['sign_out']}", role="push button",
                                 name=texts["sign_out"]))
        self.wait_for("the sign-out confirmation", role="label", name=texts["confirm_title"])
        self.leave_and_come_back(window)
        self.focus.focused.clear()
        dialog_buttons = {texts["cancel"], texts["confirm"]}
        for _ in range(6):
            desktop.key("Tab")
            self.focus.pump(0.2)
        focused = [name for name in (a.name for a in self.focus.focused) if name]
        if not focused or set(focused) - dialog_buttons:
            raise StepFailed(f"Tab in the sign-out confirmation reached {focused}; only "
                             f"{sorted(dialog_buttons)} lie inside it")
        desktop.key("Escape")
        wait_until(lambda: a11y.find(self.app, role="label", name=texts["confirm_title"]) is None,
                   "Escape to close the sign-out confirmation", timeout=10)
        self.wait_for("the account page, still signed in", role="label",
                      name=texts["account_title"])
        a11y.press(self.wait_for("the account page's Back button", role="push button",
                                 name=texts["back"]))
        wait_until(self.orb, "the home page")

    def focused_since(self):
        """The controls that took the keyboard since the watch was last cleared, by role and name."""
        self.focus.pump(0.2)
        seen = []
        for accessible in self.focus.focused:
            with contextlib.suppress(Exception):
                seen.append((self.a11y.role_of(accessible), accessible.name or ""))
        return seen

    def keyboard_is_on(self, role, name, what, timeout=20):
        """Waits until the control has the keyboard: the last to take it or, when nothing took
        it since the watch was cleared (it never left), the control focused now; names where it
        went."""
        def matches(control):
            return control is not None and self.a11y.role_of(control) == role and \
                control.name == name

        def there():
            latest = self.focus.latest()
            if latest is not None:
                return matches(latest)
            return matches(self.a11y.focused_control(self.app))
        try:
            wait_until(there, what, timeout=timeout)
        except StepFailed:
            raise StepFailed(f"{what}: the keyboard went to {self.focused_since()}") from None

    def press_key_on(self, control, key, what):
        """Gives the control the keyboard and presses key there; when the key went down."""
        self.focus_on(control, what)
        self.focus.focused.clear()
        self.desktop.key(key)
        return time.monotonic()

    def keyboard_now(self):
        """Where the keyboard is at this moment, as (role, name), or None when nothing has it."""
        self.check_alive()
        control = self.a11y.focused_control(self.app)
        return (self.a11y.role_of(control), control.name or "") if control is not None else None

    def keyboard_settles_on_the_page(self, page, pressed, key_on):
        """2 s after the key on key_on that opened the page, one of its controls that a reader can
        name has the keyboard: where the keyboard is then, not the last control that took it on
        the way (it may have let go of it since)."""
        # The moment is the point: a control that took the keyboard and let go of it at once
        # would pass any wait that starts earlier.
        time.sleep(max(0.0, pressed + 2.0 - time.monotonic()))

        def named():
            now = self.keyboard_now()
            return now is not None and now[1] not in ("", key_on, WINDOW_TITLE)
        try:
            wait_until(named, f"a named control of {page} with the keyboard", timeout=1)
        except StepFailed:
            raise StepFailed(f"2 s after Return on {key_on}, the keyboard is on "
                             f"{self.keyboard_now() or 'nothing'} in {page}; on the way it went "
                             f"to {self.focused_since()}") from None

    def holds_for(self, seconds, fault):
        """Watches for the given seconds that nothing goes wrong; fault() names what did."""
        end = time.monotonic() + seconds
        while True:
            found = fault()
            if found:
                raise StepFailed(found)
            if time.monotonic() > end:
                return
            self.focus.pump(0.05)

    def tab_to(self, role, name, what, limit=40):
        """Tabs until the control has the keyboard, as a user without a mouse reaches it."""
        for _ in range(limit):
            latest = self.focus.latest()
            if latest is not None and self.a11y.role_of(latest) == role and latest.name == name:
                return latest
            self.desktop.key("Tab")
            self.focus.pump(0.15)
        raise StepFailed(f"Tab never reached {what}; it went to {self.focused_since()}")

    def hear(self, spoken, message, what):
        """Waits until the second accessibility client hears the message unasked."""
        def heard():
            self.focus.pump(0.1)  # delivers the events to every watch
            return any(message in text for text in spoken.alerts())
        try:
            wait_until(heard, f"a screen reader to hear {message}", timeout=30)
        except StepFailed:
            shown = self.a11y.find(self.app, name=message) is not None
            raise StepFailed(f"a screen reader never heard {what}, {message!r} "
                             f"({'shown' if shown else 'not shown'} in the window); it heard "
                             f"{spoken.heard}; the keyboard went to "
                             f"{self.focused_since()}") from None

    def redeem_with_return_held(self, field, spoken):
        """Return held 1.5 s in the voucher field, as a user may hold it: one request reaches the
        server and the user hears one answer, however often the key repeated."""
        a11y, desktop = self.a11y, self.desktop
        route = ("POST", "/api/v1/redeem/apply")
        self.focus_on(field, "the voucher code field")
        a11y.type_into(field, "FERRO-MONTH-30")
        wait_until(lambda: a11y.text_of(field) == "FERRO-MONTH-30", "the code in its field",
                   timeout=20)
        before = self.requests_to(*route)
        spoken.heard.clear()
        desktop.hold_key("Return", 1.5)

        def answers():
            self.focus.pump(0.1)
            return spoken.alerts()
        wait_until(answers, "a screen reader to hear the answer to the held Return", timeout=30)

        def repeated():
            sent, heard = self.requests_to(*route) - before, answers()
            if sent != 1 or len(heard) != 1:
                return f"Return held 1.5 s in the voucher field sent {sent} POST " \
                    f"redeem/apply; a screen reader heard {heard}"
            return None
        # A repeated answer would show once the first one's snack bar (4 s) is gone.
        self.holds_for(6, repeated)
        print(f"  Return held 1.5 s: one POST redeem/apply, heard once: {answers()}", flush=True)

    def update_offer_over_the_orb(self, window):
        """A newer release found by 检查更新 and closed with Escape is offered again when the
        window comes back, over the orb, which has the keyboard. Return held on 稍后 as a user
        holds it answers the offer alone: the orb behind neither connects nor disconnects, and
        has the keyboard again. The orb is returned."""
        a11y, desktop = self.a11y, self.desktop
        offer = "发现新版本 9.9.9"
        released = desktop.get_json("/releases/windows/latest.json")
        desktop.control("POST", "/__control/config", {
            "release_version": "9.9.9", "release_build": released["versionCode"] + 1000})
        try:
            self.open_account_page("账号", "个人中心")
            a11y.press(self.wait_for("the account page's 检查更新", role="push button",
                                     name="检查更新"))
            self.wait_for("the update offer after 检查更新", role="label", name=offer, timeout=30)
            desktop.key("Escape")
            wait_until(lambda: a11y.find(self.app, role="label", name=offer) is None,
                       "Escape to close the update offer", timeout=10)
        finally:
            desktop.control("POST", "/__control/config", {
                "release_version": released["versionName"],
                "release_build": released["versionCode"]})
        a11y.press(self.wait_for("the account page's 返回", role="push button", name="返回"))
        wait_until(self.orb, "the home page")
        self.focus.focused.clear()
        orb = self.tab_to("push button", self.orb_name, "the orb")
        if a11y.find(self.app, role="label", name=offer) is not None:
            raise StepFailed("the unanswered update was offered again before the window was left")
        # Coming back to the window offers the unanswered release again, over the orb. A return
        # the client did not hear as one (the window manager was quicker than the toolkit) is
        # made again, up to three times.
        for attempt in range(3):
            self.leave_and_come_back(window)
            try:
                self.wait_for("the update offer over the orb", role="label", name=offer,
                              timeout=10)
                break
            except StepFailed:
                if attempt == 2:
                    raise
        self.tab_to("push button", "稍后", "the update offer's 稍后")
        desktop.hold_key("Return", 0.15)
        wait_until(lambda: a11y.find(self.app, role="label", name=offer) is None,
                   "Return on 稍后 to close the update offer", timeout=10)

        def orb_moved():
            value = self.orb_value()
            if value != self.idle_value:
                return f"Return on 稍后 of the update offer also reached the orb behind it: " \
                    f"the orb reads {value!r}, not {self.idle_value!r}"
            return None
        self.holds_for(2, orb_moved)
        try:
            wait_until(lambda: a11y.focused(orb), "the orb to have the keyboard again",
                       timeout=10)
        except StepFailed:
            raise StepFailed(f"after the update offer closed the keyboard is on "
                             f"{self.keyboard_now() or 'nothing'}, not the orb") from None
        print("  Return on 稍后 closed the update offer; the orb stayed "
              f"{self.idle_value!r} and has the keyboard", flush=True)
        return orb

    def keyboard_walk(self):
        """One walk with the keyboard alone while a second accessibility client reads the window:
        Enter on an update offer over the orb leaves the orb alone; the orb connects and
        disconnects with Space and keeps the keyboard; a pushed page has the keyboard on a named
        control 2 s later; a busy refresh button keeps it; a popped page gives it back to the row
        that pushed it; a refused voucher is heard; Return held on a voucher redeems it once; a
        dialog is answered with Enter; the sign-in page is Tabbed from top to bottom, 忘记密码
        leaves the keyboard on the reset page, a refused sign-in is heard and the user signs in
        from the keyboard."""
        a11y, desktop = self.a11y, self.desktop
        window = self.main_window_id()
        walks = desktop.out_dir / "keyboard-walker.count"
        walker = desktop.processes.start("tree-walker", [
            sys.executable, str(pathlib.Path(__file__).resolve().parent / "tree_walker.py"),
            str(self.client.pid), str(walks), "0.2"], env=desktop.env)
        spoken = a11y.SpokenWatch()
        try:
            self.activate(window)
            orb = self.update_offer_over_the_orb(window)
            for wanted in (self.connected_value, self.idle_value):
                self.focus.focused.clear()
                desktop.key("space")
                wait_until(lambda: self.orb_value() == wanted, f"the orb to read {wanted}",
                           timeout=120)
                time.sleep(0.5)
                elsewhere = [f for f in self.focused_since() if f[1] != self.orb_name]
                if elsewhere or not a11y.focused(orb):
                    raise StepFailed(f"Space on the orb reached {wanted!r}, but the keyboard "
                                     f"went to {elsewhere or 'nowhere'}")
                if wanted == self.connected_value:
                    desktop.screenshot("keyboard-orb-connected")
            print(f"  the orb kept the keyboard through {self.connected_value} and "
                  f"{self.idle_value}", flush=True)

            self.open_account_page("账号", "个人中心")
            devices_row = self.wait_for("the account page's 设备管理", role="push button",
                                        name="设备管理")
            pressed = self.press_key_on(devices_row, "Return", "the account page's 设备管理")
            self.wait_for("the devices page", role="label", name="设备管理")
            self.keyboard_settles_on_the_page("the devices page", pressed, "设备管理")
            refresh = self.wait_for("the devices page's 刷新设备", role="push button",
                                    name="刷新设备")
            wait_until(lambda: a11y.enabled(refresh), "the device list's first load")
            listed = desktop.get_json("/api/v1/devices", self.client_token())
            desktop.control("POST", "/__control/script", {
                "method": "GET", "path": "/api/v1/devices", "status": 200,
                "body": json.dumps(listed), "delay_ms": 1500, "times": 1})
            self.press_key_on(refresh, "Return", "the devices page's 刷新设备")
            wait_until(lambda: not a11y.enabled(refresh), "刷新设备 to be busy", timeout=10,
                       interval=0.05)
            wait_until(lambda: a11y.enabled(refresh), "刷新设备 to be done", timeout=30)
            self.keyboard_is_on("push button", "刷新设备", "the keyboard back on 刷新设备")
            back = self.wait_for("the devices page's 返回", role="push button", name="返回")
            self.press_key_on(back, "Return", "the devices page's 返回")
            self.keyboard_is_on("push button", "设备管理",
                                "the keyboard back on the row that opened the devices page")

            vouchers_row = self.wait_for("the account page's 兑换券", role="push button",
                                         name="兑换券")
            pressed = self.press_key_on(vouchers_row, "Return", "the account page's 兑换券")
            field = self.wait_for("the voucher code field", role="text", name="输入兑换券码")
            self.keyboard_settles_on_the_page("the voucher page", pressed, "兑换券")
            self.focus_on(field, "the voucher code field")
            desktop.xdotool("type", "--delay", "40", "NO-SUCH-CODE")
            wait_until(lambda: a11y.text_of(field) == "NO-SUCH-CODE", "the code in its field",
                       timeout=20)
            self.focus.focused.clear()
            self.tab_to("push button", "立即兑换", "立即兑换")
            spoken.heard.clear()
            desktop.key("Return")
            self.hear(spoken, "兑换码不可用", "a refused voucher")
            print(f"  heard as an alert: {spoken.alerts()}", flush=True)
            desktop.screenshot("keyboard-voucher-refused")
            self.redeem_with_return_held(field, spoken)
            back = self.wait_for("the voucher page's 返回", role="push button", name="返回")
            self.press_key_on(back, "Return", "the voucher page's 返回")
            self.keyboard_is_on("push button", "兑换券",
                                "the keyboard back on the row that opened the voucher page")

            sign_out = self.wait_for("the account page's 退出登录", role="push button",
                                     name="退出登录")
            self.press_key_on(sign_out, "Return", "the account page's 退出登录")
            self.wait_for("the sign-out confirmation", role="label", name="确认退出当前账号？")
            self.tab_to("push button", "确认退出", "the confirmation's 确认退出")
            desktop.key("Return")
            email = self.wait_for("the sign-in page after Enter on 确认退出", role="text",
                                  name="邮箱", timeout=60)
            self.focus_on(email, "the e-mail field")
            self.focus.focused.clear()
            for _ in SIGN_IN_TAB_ORDER:
                desktop.key("Tab")
                self.focus.pump(0.2)
            order = [name for _, name in self.focused_since()]
            if order != SIGN_IN_TAB_ORDER:
                raise StepFailed(f"Tab on the sign-in page went {order}, expected "
                                 f"{SIGN_IN_TAB_ORDER}")
            forgot = self.wait_for("the sign-in page's 忘记密码", role="push button",
                                   name="忘记密码")
            pressed = self.press_key_on(forgot, "Return", "the sign-in page's 忘记密码")
            self.wait_for("the password reset page", role="label", name="找回密码")
            self.keyboard_settles_on_the_page("the password reset page", pressed, "忘记密码")
            a11y.press(self.wait_for("the reset page's 返回", role="push button", name="返回"))
            email = self.wait_for("the sign-in page again", role="text", name="邮箱")
            self.focus_on(email, "the e-mail field")
            desktop.xdotool("type", "--delay", "30", DEMO_EMAIL)
            desktop.key("Tab")
            desktop.xdotool("type", "--delay", "30", "NotThePassword1")
            spoken.heard.clear()
            desktop.key("Return")
            self.hear(spoken, "邮箱或密码错误", "a refused sign-in")
            password = self.wait_for("the password field", role="password text", name="密码")
            a11y.type_into(password, "")
            self.focus_on(password, "the password field")
            desktop.xdotool("type", "--delay", "30", DEMO_PASSWORD)
            desktop.key("Return")
            wait_until(self.orb, "the home page after signing in from the keyboard", timeout=90)
            if walker.poll() is not None:
                raise StepFailed(f"the tree walker ended with {walker.returncode}")
        finally:
            spoken.close()
            desktop.processes.end(walker)
            with contextlib.suppress(Exception):
                desktop.control("DELETE", "/__control/script")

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

    # --- commerce ------------------------------------------------------------------------------
    def client_token(self):
        """The bearer token of the client's latest signed-in API call."""
        for request in reversed(self.desktop.get_json("/__control/requests")):
            header = request["headers"].get("Authorization", "")
            if header.startswith("Bearer "):
                return header[len("Bearer "):]
        raise StepFailed("the client made no signed-in call")

    def requests_to(self, method, path):
        """How many requests of the method and path (query left aside) the dev server logged."""
        return sum(1 for r in self.desktop.get_json("/__control/requests")
                   if r["method"] == method and r["path"].split("?")[0] == path)

    def me_requests(self):
        return self.requests_to("GET", "/api/v1/me")

    def expiry_line(self):
        label = self.wait_for("the account page's expiry line", role="label",
                              name_prefix="订阅到期时间：")
        return label.name[len("订阅到期时间："):]

    def renew_and_pick_a_plan(self):
        a11y = self.a11y
        # Only the control call pays, so the page's pending state can be seen.
        self.desktop.control("POST", "/__control/config", {"order_paid_after_ms": -1})
        self.desktop.control("DELETE", "/__control/requests")
        self.open_account_page("账号", "个人中心")
        self.expiry_before = self.expiry_line()
        a11y.press(self.wait_for("the account page's 续费会员", role="push button", name="续费会员"))

        def plan_cards():
            self.check_alive()
            return [b for b in a11y.find_all(self.app, role="push button")
                    if " · USDT " in (b.name or "")] or None
        cards = wait_until(plan_cards, "the plan cards")
        self.desktop.screenshot("plans")
        card = next((c for c in cards if c.name.endswith("USDT 1.99")), cards[0])
        print(f"  plans {[c.name for c in cards]}; picking {card.name!r}", flush=True)
        a11y.press(card)
        self.wait_for("the payment page's QR code", name="USDT TRC20 收款地址二维码", timeout=60)

        def the_order():
            orders = self.desktop.get_json("/api/v1/orders", self.client_token())["data"]
            return orders[0] if orders else None
        self.order = wait_until(the_order, "the dev server's order")
        if self.order["status"] != "pending":
            raise StepFailed(f"the new order is {self.order['status']}")
        address = self.order["address"]
        self.wait_for(f"the order's address {address} as text", name=address)
        self.wait_for("the copy-address button", role="push button", name="复制收款地址")
        self.desktop.screenshot("payment-pending")

    def payment_reported_once(self):
        before = self.me_requests()
        status = self.desktop.control("POST", f"/__control/orders/{self.order['id']}/pay")
        if status != 204:
            raise StepFailed(f"paying the order answered {status}")
        self.wait_for("the payment page's 付款已确认", name="付款已确认", timeout=60)
        # The report refreshes the session once; the page offers no second refresh.
        wait_until(lambda: self.me_requests() > before, "the session refresh after the payment",
                   timeout=60)
        if self.a11y.find(self.app, role="push button", name="刷新订阅") is not None:
            raise StepFailed("the payment page still offers 刷新订阅 after reporting the payment")
        if self.a11y.find(self.app, name="USDT TRC20 收款地址二维码") is not None:
            raise StepFailed("a paid order still shows the QR code")
        self.desktop.screenshot("payment-paid")
        self.me_after_payment = self.me_requests()
        if self.me_after_payment - before != 1:
            raise StepFailed(f"the payment was reported {self.me_after_payment - before} times")

    def expiry_moved_forward(self):
        a11y = self.a11y
        a11y.press(self.wait_for("the payment page's Back button", role="push button", name="返回"))
        pressed = [time.monotonic()]

        def account_page_expiry():
            self.check_alive()
            if a11y.find(self.app, role="push button", name="续费会员") is None:
                # The plan page lies between; back once more, slowly enough for the page to go.
                back = a11y.find(self.app, role="push button", name="返回")
                if back is not None and time.monotonic() - pressed[0] > 3:
                    pressed[0] = time.monotonic()
                    a11y.press(back)
                return None
            line = a11y.find(self.app, role="label", name_prefix="订阅到期时间：")
            shown = line.name[len("订阅到期时间："):] if line is not None else None
            return shown if shown and shown > self.expiry_before else None
        after = wait_until(account_page_expiry,
                           f"the account page's expiry to move past {self.expiry_before}",
                           timeout=60)
        print(f"  expiry {self.expiry_before} -> {after}", flush=True)
        self.desktop.screenshot("account-renewed")
        if self.me_requests() != self.me_after_payment:
            raise StepFailed("the payment was reported again after leaving its page")

    def remove_this_device_while_connected(self):
        a11y = self.a11y
        if self.orb_value() is not None and self.orb_value() != self.connected_value:
            raise StepFailed(f"not connected before the removal: {self.orb_value()}")
        a11y.press(self.wait_for("the account page's 设备管理", role="push button", name="设备管理"))
        devices = wait_until(
            lambda: self.desktop.get_json("/api/v1/devices", self.client_token())["data"],
            "the dev server's device list")
        this = next((d for d in devices["devices"] if d["is_current"]), None)
        if this is None:
            raise StepFailed(f"no device of the list is this installation: {devices}")
        remove = self.wait_for(f"the remove button of {this['device_name']}", role="push button",
                               name=f"移除 {this['device_name']}", timeout=60)
        self.desktop.screenshot("devices")
        a11y.press(remove)
        confirm = self.wait_for("the removal dialog's 确认移除", role="push button", name="确认移除")
        self.desktop.screenshot("devices-remove-dialog")
        a11y.press(confirm)
        self.wait_for("the sign-in page", role="password text", name="密码", timeout=90)
        wait_until(self.users_own_settings_back,
                   "the user's own Internet Settings to be back after the removal")
        self.desktop.screenshot("device-removed")
        left = self.desktop.get_json("/__control/requests")
        removal = f"/api/v1/devices/{this['device_id']}"
        if not any(r["method"] == "DELETE" and r["path"] == removal for r in left):
            raise StepFailed(f"the client never sent DELETE {removal}")
        self.orb_name = "澜帆连接"

    def pages_under_a_screen_reader(self):
        """Connected, with a second accessibility client walking the whole tree every 200 ms as a
        screen reader does: pages pushed over the account page (whose scroll bar then stops
        showing) and a long order list, there and back, and the client lives through it."""
        a11y, desktop = self.a11y, self.desktop
        if self.orb_value() != self.connected_value:
            raise StepFailed(f"not connected before the walk: {self.orb_value()}")
        # More orders than the list shows at once, so that it scrolls.
        orders = desktop.get_json("/api/v1/orders", self.client_token())
        first = orders["data"][0]
        many = [dict(first, id=f"{first['id']}-{n}") for n in range(24)]
        desktop.control("POST", "/__control/script", {
            "method": "GET", "path": "/api/v1/orders", "status": 200,
            "body": json.dumps(dict(orders, data=many)), "times": 0})
        walks = desktop.out_dir / "tree-walker.count"
        walker = desktop.processes.start("tree-walker", [
            sys.executable, str(pathlib.Path(__file__).resolve().parent / "tree_walker.py"),
            str(self.client.pid), str(walks), "0.2"], env=desktop.env)
        try:
            wait_until(lambda: walks.exists(), "the second accessibility client's first walk")
            self.open_account_page("账号", "个人中心")
            for visit in range(10):
                item, title = (("设备管理", "设备管理"), ("邀请有奖", "邀请有奖"))[visit % 2]
                a11y.press(self.wait_for(f"the account page's {item}", role="push button",
                                         name=item))
                self.wait_for(f"the {title} page", role="label", name=title)
                time.sleep(0.3)
                a11y.press(self.wait_for("the Back button", role="push button", name="返回"))
                self.wait_for("the account page", role="push button", name="续费会员")
            a11y.press(self.wait_for("the account page's 续费会员", role="push button",
                                     name="续费会员"))
            a11y.press(self.wait_for("the plans page's order list", role="push button",
                                     name="我的订单 · 继续付款"))
            self.wait_for("the order list", role="label", name="我的订单")
            time.sleep(1.0)
            desktop.screenshot("orders-under-a-screen-reader")
            for page in ("the plans page", "the account page"):
                a11y.press(self.wait_for(f"the Back button to {page}", role="push button",
                                         name="返回"))
                time.sleep(0.5)
            self.wait_for("the account page", role="push button", name="续费会员")
            before = int(walks.read_text() or 0)
            wait_until(lambda: int(walks.read_text() or 0) > before,
                       "the second accessibility client walking on")
            if walker.poll() is not None:
                raise StepFailed(f"the tree walker ended with {walker.returncode}")
            print(f"  the second client walked the tree {walks.read_text()} times", flush=True)
        finally:
            desktop.processes.end(walker)
            with contextlib.suppress(Exception):
                desktop.control("DELETE", "/__control/script")
        self.check_alive()
        a11y.press(self.wait_for("the account page's Back button", role="push button",
                                 name="返回"))
        wait_until(lambda: self.orb_value() == self.connected_value,
                   "the home page, still connected")

    def sign_in_again_and_connect(self):
        self.sign_in()
        self.connect_from_orb()
        self.proxy_carries_traffic()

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
    ("start", Journey.start_with_an_update_waiting),
    ("sign-in-page", Journey.sign_in_page),
    ("home", Journey.sign_in),
    ("region", Journey.selected_country_heard),
    ("redeem-failures", Journey.redeem_failures_in_chinese),
    ("keyboard-zh", Journey.keyboard_in_chinese_under_a_window_manager),
    ("restart-splash", Journey.restart_through_splash),
    ("connected", Journey.connect_from_orb),
    ("proxy", Journey.proxy_carries_traffic),
    ("tray-menu", Journey.tray_menu_while_connected),
    ("tray-disconnect", Journey.tray_disconnect),
    ("tray-connect", Journey.tray_connect),
    ("renew", Journey.renew_and_pick_a_plan),
    ("payment-paid", Journey.payment_reported_once),
    ("expiry-moved", Journey.expiry_moved_forward),
    ("remove-device", Journey.remove_this_device_while_connected),
    ("signed-in-again", Journey.sign_in_again_and_connect),
    ("screen-reader", Journey.pages_under_a_screen_reader),
    ("english", Journey.switch_to_english),
    ("narrow-window", Journey.narrow_window_under_a_window_manager),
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
