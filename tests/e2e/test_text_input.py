"""Text typed into the pages as a player types it, with real key events (xdotool): the editing
keys of the login window's fields (select all, word moves and deletes, copy and paste) work while
the browser's own commands stay off; and Chinese typed with pinyin through the input methods
ibus (libpinyin) and fcitx5 opens the candidate list at the caret, in the login window and in
the game page's chat line, at scale 1 and 2. The input methods run on a private session bus; a
test whose input method cannot start is skipped with the reason."""

import contextlib
import os
import shutil
import subprocess
import time
import unittest
import urllib.parse

import harness

# Places in the login window (client coordinates at scale 1).
ACCOUNT_FIELD = (840, 360)
SWITCH_ACCOUNT = (930, 310)  # shown once logged in, brings the form back
QQ_BUTTON = (762, 578)
# In the social login window.
SOCIAL_SIZE = (880, 420)
SOCIAL_ACCOUNT_FIELD = (640, 199)
SOCIAL_AUTHORIZE = (645, 296)
# The game page's chat line, from the game window's left and bottom edges (scale 1).
CHAT_LINE = (100, 185)
LOGIN_PAGE = "/vmqt/wd/index.html"
# The input method takes the field after the page has it: the client's input context gets the
# focus and tells the daemon over the session bus. Nothing the test sees tells when; keys typed
# before go past the input method.
IM_TAKES_FIELD = 0.6


def form(entry):
    return urllib.parse.parse_qs(entry.get("body") or "", keep_blank_values=True)


def values(entry):
    return {k: v[0] for k, v in harness.query(entry).items()}


class EditingKeys(unittest.TestCase):
    """One client under openbox; the scenarios type into the login page's form."""

    @classmethod
    def setUpClass(cls):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xclip")
        cls.work = harness.workdir("editing-keys")
        cls.stack = contextlib.ExitStack()
        try:
            cls.desktop = cls.stack.enter_context(harness.Desktop(workdir=cls.work))
            net = cls.stack.enter_context(harness.Network())
            cls.demo = cls.stack.enter_context(harness.DemoPlatform(cls.work, network=net))
            cls.client = cls.stack.enter_context(
                harness.Client(cls.desktop, cls.work, network=net))
            windows = harness.wait_for(
                lambda: (lambda ws: ws if len(ws) >= 2 else None)(
                    harness.client_windows(cls.desktop, cls.client)), 30, 0.1, "login windows")
            cls.login = [w for w in windows
                         if "window id" in cls.desktop.prop(w, "WM_TRANSIENT_FOR")][0]
            cls.demo.wait_page("platform", what="the login page")
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def setUp(self):
        harness.fail_if_ended(self, self.client, self.work)

    def at(self, point):
        x, y = self.desktop.geometry(self.login)[:2]
        return x + point[0], y + point[1]

    def empty_account_field(self):
        """Clicks into the account field and empties it without the keys under test."""
        # The keys come once the page has told of the press, which gave the field the caret.
        self.demo.press(self.desktop, *self.at(ACCOUNT_FIELD), what="the account field")
        self.desktop.key("End", "shift+Home", "BackSpace")

    def send_form(self, password="pw"):
        """Goes on to the password field, types it unless told None, and sends the form;
        returns what the page sent, then brings the form back."""
        sent = len(self.demo.requests("/vmqt/wd/login"))
        self.desktop.key("Tab")
        if password is not None:
            self.desktop.type(password)
        self.desktop.key("Return")
        entry = harness.wait_for(
            lambda: (lambda r: r[-1] if len(r) > sent else None)(
                self.demo.requests("/vmqt/wd/login")), 15, 0.1, "the login form sent")
        time.sleep(harness.PAGE_ANSWER)
        self.demo.press(self.desktop, *self.at(SWITCH_ACCOUNT), what="switch account")
        return form(entry)

    def clipboard(self):
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.desktop.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                             timeout=10)
        return out.stdout

    def test_1_select_all_then_typing_keeps_only_the_new_text(self):
        self.empty_account_field()
        self.desktop.type("oldname")
        self.desktop.key("ctrl+a")
        self.desktop.type("newname")
        self.assertEqual(self.send_form()["account"], ["newname"])

    def test_2_word_moves_and_deletes_and_shift_with_the_caret_keys(self):
        self.empty_account_field()
        self.desktop.type("one two three")
        self.desktop.key("ctrl+Left", "ctrl+BackSpace")  # "one three", before "three"
        self.desktop.type("x")  # "one xthree"
        self.desktop.key("Home", "ctrl+shift+Right")  # "one" selected
        self.desktop.type("1")  # "1 xthree"
        self.desktop.key("End", "ctrl+Left", "ctrl+Delete")  # "1 "
        self.desktop.type("end")
        self.assertEqual(self.send_form()["account"], ["1 end"])

    def test_3_copy_and_paste(self):
        # Whatever the clipboard held before is not what the page copies.
        subprocess.run(["xclip", "-selection", "clipboard"], input="stale", text=True,
                       env=self.desktop.env, timeout=10)
        self.empty_account_field()
        self.desktop.type("copied-name")
        self.desktop.key("ctrl+a", "ctrl+c")
        harness.wait_for(lambda: self.clipboard() == "copied-name", 10, 0.2,
                         "the copied text on the clipboard (it holds %r)" % self.clipboard())
        # Cut and paste back: the field is the same, and the password gets a paste too.
        self.desktop.key("ctrl+a", "ctrl+x")
        self.desktop.key("ctrl+v")
        self.desktop.key("Tab", "ctrl+v", "shift+Tab")
        sent = self.send_form(password=None)
        self.assertEqual(sent["account"], ["copied-name"])
        self.assertEqual(sent["password"], ["copied-name"])

    def test_4_the_browser_commands_stay_off(self):
        loads = len(self.demo.requests(LOGIN_PAGE))
        windows = sorted(harness.client_windows(self.desktop, self.client))
        self.empty_account_field()
        self.desktop.type("kept")
        # Reload, history, new window, print, find, zoom and caret browsing.
        self.desktop.key("F5", "ctrl+r", "ctrl+shift+r", "alt+Left", "ctrl+n", "ctrl+p",
                         "ctrl+f", "ctrl+plus", "ctrl+minus", "F7")
        self.desktop.type("_typed")
        # The form is sent by keys typed after those: whatever they started has started by then.
        sent = self.send_form()
        self.assertEqual(len(self.demo.requests(LOGIN_PAGE)), loads)
        self.assertEqual(sorted(harness.client_windows(self.desktop, self.client)), windows)
        self.assertEqual(sent["account"], ["kept_typed"])

    def test_5_the_social_window_edits_as_the_login_window(self):
        self.desktop.click(*self.at(QQ_BUTTON))
        social = harness.wait_for(
            lambda: [w for w in harness.client_windows(self.desktop, self.client)
                     if self.desktop.geometry(w)[2:] == SOCIAL_SIZE], 20, 0.1,
            "the social login window")[0]
        self.demo.wait_page("login", what="the social login page")
        x, y = self.desktop.geometry(social)[:2]
        self.demo.press(self.desktop, x + SOCIAL_ACCOUNT_FIELD[0], y + SOCIAL_ACCOUNT_FIELD[1],
                        what="the social account field")
        self.desktop.key("End", "shift+Home", "BackSpace")
        self.desktop.type("oldname")
        self.desktop.key("ctrl+a")
        self.desktop.type("qq new")
        self.desktop.key("ctrl+Left", "ctrl+BackSpace", "End")  # "new"
        self.desktop.type("_x")
        loads = len(self.demo.requests("/qq"))
        self.desktop.key("F5", "ctrl+r")
        sent = len(self.demo.requests("/qq/authorize"))
        time.sleep(harness.KEYS_TO_POINTER)
        self.desktop.click(x + SOCIAL_AUTHORIZE[0], y + SOCIAL_AUTHORIZE[1])
        authorised = harness.wait_for(
            lambda: (lambda r: r[-1] if len(r) > sent else None)(
                self.demo.requests("/qq/authorize")), 15, 0.1, "the authorisation")
        # Asked for after the keys: a reload they started would have been asked for first.
        self.assertEqual(len(self.demo.requests("/qq")), loads)
        self.assertEqual(form(authorised)["account"], ["new_x"])


class InputMethod:
    """An input method daemon on a private session bus, in the client's network namespace
    (both speak over abstract sockets) and with the client's home; skips the test when it
    cannot start."""

    def __init__(self, kind, desktop, network, home):
        self.kind, self.desktop, self.prefix, self.home = kind, desktop, network.prefix, home
        self.procs = []
        self.env = dict(desktop.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"), NO_AT_BRIDGE="1")
        self.log = None

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def skip(self, why):
        raise unittest.SkipTest("%s cannot start here: %s" % (self.kind, why))

    def start(self):
        tools = {"ibus": ["ibus-daemon", "ibus"], "fcitx5": ["fcitx5", "fcitx5-remote"]}[self.kind]
        missing = [t for t in tools + ["dbus-daemon"] if shutil.which(t) is None]
        if missing:
            self.skip("missing " + ", ".join(missing))
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        bus = subprocess.Popen(self.prefix + ["dbus-daemon", "--session", "--nofork",
                                              "--print-address=1"],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
        self.procs.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            self.skip("no session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.log = open(os.path.join(self.home, "..", self.kind + ".log"), "w")
        if self.kind == "ibus":
            panel = "/usr/libexec/ibus-ui-gtk3"
            if not os.path.exists(panel):
                self.skip("no candidate window program " + panel)
            self.run_daemon(["ibus-daemon", "--panel=" + panel, "--xim"])
            try:
                # Setting the engine answers a failure although it sets it: asked again, it
                # tells.
                harness.wait_for(lambda: self.running()
                                 and self.ask("ibus", "engine", "libpinyin") is None
                                 and self.ask("ibus", "engine") == "libpinyin", 20, 0.5,
                                 "ibus with libpinyin")
            except TimeoutError:
                self.skip("ibus-daemon did not take the libpinyin engine")
            self.client_env = {"GTK_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus"}
        else:
            config = os.path.join(self.env["XDG_CONFIG_HOME"], "fcitx5")
            os.makedirs(config, exist_ok=True)
            with open(os.path.join(config, "profile"), "w") as f:
                f.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                        "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                        "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n")
            with open(os.path.join(config, "config"), "w") as f:
                f.write("[Behavior]\nActiveByDefault=True\n")
            self.run_daemon(["fcitx5", "--disable=wayland"])
            try:
                harness.wait_for(lambda: self.running() and self.ask("fcitx5-remote") is not None,
                                 20, 0.5, "fcitx5")
            except TimeoutError:
                self.skip("fcitx5 did not answer on the session bus")
            self.client_env = {"GTK_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx"}
        self.client_env["DBUS_SESSION_BUS_ADDRESS"] = address

    def run_daemon(self, command):
        self.procs.append(subprocess.Popen(self.prefix + command, env=self.env, stdout=self.log,
                                           stderr=subprocess.STDOUT))
        self.daemon = (self.procs[-1], command[0])

    def running(self):
        """True while the daemon runs; skips the test once it has ended."""
        proc, name = self.daemon
        if proc.poll() is not None:
            self.skip("%s ended (see %s)" % (name, self.log.name))
        return True

    def ask(self, *command):
        """The answer of a command-line tool of the input method, None when it failed."""
        try:
            out = subprocess.run(self.prefix + list(command), env=self.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                 timeout=10)
        except subprocess.TimeoutExpired:
            return None
        return out.stdout.strip() if out.returncode == 0 else None

    def candidate_windows(self):
        """The input method's visible windows on the screen, with their geometry."""
        found = {}
        klass = {"ibus": "ibus-ui-gtk3", "fcitx5": "fcitx"}[self.kind]
        for w in self.desktop.run("xdotool", "search", "--onlyvisible", "--class", klass,
                                  check=False).split():
            x, y, width, height = self.desktop.geometry(int(w))
            if width > 20 and height > 10:
                found[int(w)] = (x, y, width, height)
        return found

    def stop(self):
        for proc in reversed(self.procs):
            if proc.stdout:
                proc.stdout.close()
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.procs = []
        if self.log:
            self.log.close()
            self.log = None


class InputMethods(unittest.TestCase):
    """For each input method and scale: one desktop, the input method, and two runs of the
    client (typing into the login page, and into the game page's chat line after the demo's
    automatic player has entered the game)."""

    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import")

    def candidate_at_the_caret(self, im, desktop, demo, field_point, name, scale):
        """Clicks into a field at a screen point, types pinyin and checks the candidate list's
        place against the caret's; commits the first candidate with Space."""
        def reports(kind):
            return [values(e) for e in demo.requests("/caret") if kind in values(e)]
        before = set(im.candidate_windows())
        carets = len(reports("field"))
        press = values(demo.press(desktop, *field_point, what="the press on the field"))
        time.sleep(IM_TAKES_FIELD)
        # The page's (0, 0) on the screen, from where the press was.
        origin = (field_point[0] - int(press["x"]) * scale,
                  field_point[1] - int(press["y"]) * scale)
        desktop.type("nihao")
        harness.wait_for(lambda: reports("field")[carets:], 10, 0.1,
                         "the page's report of its caret while composing")
        windows = harness.wait_for(
            lambda: {w: g for w, g in im.candidate_windows().items() if w not in before}, 10,
            0.1, "the candidate list")
        # The list's last move, after the caret's: the same place in two looks.
        windows = harness.wait_steady(im.candidate_windows, "the candidate list in its place")
        caret = reports("field")[-1]
        shots = os.environ.get("BRISEL_E2E_SHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            desktop.screenshot(os.path.join(shots, "%s-%s-%dx.png" % (im.kind, name, scale)))
        start = origin[0] + int(caret["start"]) * scale
        x = origin[0] + int(caret["x"]) * scale
        top = origin[1] + int(caret["top"]) * scale
        bottom = origin[1] + int(caret["bottom"]) * scale
        # The list's left edge near the composed text, its top at the caret's bottom (which the
        # field's padding leaves a little above the field's); the view's place in its window,
        # counted twice, would move it by (335, 259) in the login window, (3, 27) in the social
        # window and the title bar's height in the game window.
        slack = 16 * scale
        placed = [g for g in windows.values()
                  if start - slack <= g[0] <= x + slack and bottom - slack <= g[1] <= bottom + 12 * scale]
        self.assertTrue(placed, "%s %s at %dx: the candidate list %s is not at the caret "
                        "(x %d..%d, below %d..%d)" % (im.kind, name, scale,
                                                       list(windows.values()), start, x, top,
                                                       bottom))
        desktop.key("space")
        harness.wait_for(lambda: not {w for w in im.candidate_windows() if w not in before}, 10,
                         0.1, "the candidate list gone after the choice")

    def run_input_method(self, kind):
        for scale in (1, 2):
            with self.subTest(scale=scale):
                self.one_scale(kind, scale)

    def one_scale(self, kind, scale):
        work = harness.workdir("%s-%dx" % (kind, scale))
        env = {"GDK_SCALE": str(scale)} if scale != 1 else {}
        with harness.Desktop(1920 * scale, 1080 * scale, workdir=work) as desktop, \
                harness.Network() as net, \
                InputMethod(kind, desktop, net, os.path.join(work, "home")) as im:
            env.update(im.client_env)
            # The login page: its account field.
            with harness.DemoPlatform(work, network=net) as demo, \
                    harness.Client(desktop, work, env=env, network=net) as client:
                windows = harness.wait_for(
                    lambda: (lambda ws: ws if len(ws) >= 2 else None)(
                        harness.client_windows(desktop, client)), 30, 0.1, "login windows")
                login = [w for w in windows
                         if "window id" in desktop.prop(w, "WM_TRANSIENT_FOR")][0]
                demo.wait_page("platform", what="the login page")
                x, y = desktop.geometry(login)[:2]
                self.candidate_at_the_caret(
                    im, desktop, demo, (x + ACCOUNT_FIELD[0] * scale,
                                        y + ACCOUNT_FIELD[1] * scale), "login", scale)
                # The social login window: its account field.
                desktop.click(x + QQ_BUTTON[0] * scale, y + QQ_BUTTON[1] * scale)
                social = harness.wait_for(
                    lambda: [w for w in harness.client_windows(desktop, client)
                             if desktop.geometry(w)[2:] == (SOCIAL_SIZE[0] * scale,
                                                            SOCIAL_SIZE[1] * scale)],
                    20, 0.1, "the social login window")[0]
                demo.wait_page("login", what="the social login page")
                x, y = desktop.geometry(social)[:2]
                self.candidate_at_the_caret(
                    im, desktop, demo, (x + SOCIAL_ACCOUNT_FIELD[0] * scale,
                                        y + SOCIAL_ACCOUNT_FIELD[1] * scale), "social", scale)
            # The game page: its chat line; what was chosen is sent to the chat.
            game_work = os.path.join(work, "game")
            os.makedirs(game_work)
            with harness.DemoPlatform(game_work, "--auto-login", "form", "--auto-delay", "1",
                                      network=net) as demo, \
                    harness.Client(desktop, work, env=env, network=net) as client:
                area = desktop.work_area()
                game = harness.wait_for(
                    lambda: [w for w in harness.client_windows(desktop, client)
                             if desktop.geometry(w)[2:] == (area[2], area[3])],
                    40, 0.2, "game window")[0]
                demo.wait_page("game", what="the game page")
                x, y, width, height = desktop.geometry(game)
                self.candidate_at_the_caret(
                    im, desktop, demo, (x + CHAT_LINE[0] * scale,
                                        y + height - CHAT_LINE[1] * scale), "chat", scale)
                sent = len(demo.requests("/game/chat"))
                desktop.key("Return")
                chat = harness.wait_for(
                    lambda: (lambda r: r[-1] if len(r) > sent else None)(
                        demo.requests("/game/chat")), 10, 0.1, "the chat line sent")
                self.assertEqual(form(chat)["text"][0], "你好")

    def test_ibus_libpinyin(self):
        self.run_input_method("ibus")

    def test_fcitx5_pinyin(self):
        self.run_input_method("fcitx5")


if __name__ == "__main__":
    unittest.main()
