"""The login window's other roads, end to end: dragging, social logins, external pages, a
platform that is down at start, the exit question and the topmost setting."""

import os
import unittest

import harness

class LoginWindows(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import")
        self.work = harness.workdir("login")

    # Helpers -----------------------------------------------------------------------------
    def start(self, *demo_options, settings=None, env=None, args=()):
        self.desktop = harness.Desktop().__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.net = harness.Network().__enter__()
        self.addCleanup(self.net.__exit__, None, None, None)
        self.demo = harness.DemoPlatform(self.work, *demo_options, network=self.net).__enter__()
        self.addCleanup(self.demo.__exit__, None, None, None)
        self.client = harness.Client(self.desktop, self.work, *args, env=env, network=self.net)
        if settings:
            self.client.write_settings(settings)
        self.client.start()
        self.addCleanup(self.client.stop)

    def mine(self):
        return harness.own_windows(self.desktop, self.client)

    def login_windows(self):
        """The login window and the background window once both stand on the screen."""
        windows = harness.wait_for(lambda: (lambda ws: ws if len(ws) >= 2 else None)(
            [w for w in self.mine() if self.desktop.geometry(w)[2:] == harness.LOGIN_SIZE]),
            30, 0.1, "login windows")
        login = [w for w in windows if "window id" in self.desktop.prop(w, "WM_TRANSIENT_FOR")]
        back = [w for w in windows if w not in login]
        return login[0], back[0]

    def settled(self, window):
        """The window's geometry once nothing moves it any more: the same in two looks."""
        return harness.wait_steady(lambda: self.desktop.geometry(window), "the window settled",
                                   gap=0.5)

    def fake_browser(self):
        """A system browser on PATH that records its arguments."""
        return harness.fake_browser(self.work, "printf '%%s\\n' \"$@\" >> '%(record)s'\n"
                                               "env | grep WEBKIT_ >> '%(record)s'\n")

    # Tests -------------------------------------------------------------------------------
    def test_dragging_the_background_moves_the_login_window(self):
        self.start()
        login, back = self.login_windows()
        x, y = self.desktop.geometry(back)[:2]
        self.demo.wait_page("platform", what="the login page")
        # The castle on the left is the background picture: the login window is see-through.
        self.desktop.drag(x + 120, y + 400, x + 220, y + 430)
        harness.wait_for(lambda: self.desktop.geometry(back)[:2] == (x + 100, y + 30), 10,
                         what="background moved")
        harness.wait_for(lambda: self.desktop.geometry(login)[:2] == (x + 100, y + 30), 10,
                         what="login window moved along")
        # A press in the page does not move them: the page has it, and they stay where they are.
        presses = len(self.demo.presses())
        self.desktop.drag(x + 100 + 500, y + 30 + 500, x + 100 + 560, y + 30 + 540)
        harness.wait_for(lambda: self.demo.presses()[presses:], 10, what="the page's press")
        self.assertEqual(self.settled(back)[:2], (x + 100, y + 30))

    def test_qq_login_through_the_social_window(self):
        # A referrer outside ASCII rides along: the page gets it as percent-encoded UTF-8.
        self.start("--auto-login", "qq", "--auto-delay", "2", "--auto-social",
                   settings="[Common]\nRefer=渠道\n")
        self.login_windows()
        first = harness.wait_for(lambda: self.demo.requests("/vmqt/wd/index.html"), 10)[0]
        self.assertIn("referer=%E6%B8%A0%E9%81%93&frm=", first["query"])
        social = harness.wait_for(
            lambda: [w for w in self.mine() if self.desktop.geometry(w)[2:] == (880, 420)],
            30, 0.2, "social window")[0]
        work = self.desktop.work_area()
        self.assertEqual(self.desktop.geometry(social)[:2],
                         ((work[2] - 880) // 2, (work[3] - 420) // 2))
        # Authorising hands the entering address to the login view: the game window opens.
        harness.wait_for(lambda: any(self.desktop.geometry(w)[2:] == work[2:]
                                     for w in self.mine()), 30, 0.2, "game window")
        harness.wait_for(lambda: social not in self.mine(), 10, what="social window closed")
        play = harness.wait_for(lambda: self.demo.requests("/game/play.html"), 10)
        self.assertIn("wd_entergame=1", play[-1]["query"])
        # The login went through the platform host, so the game got its cookie: logged in.
        self.assertEqual(len(self.demo.requests("/vmqt/wd/handover")), 1)
        self.assertIn("wd_login=qq_", play[-1].get("cookie") or "")

    def test_wechat_opens_the_social_window_and_keeps_the_page(self):
        self.start("--auto-login", "wechat", "--auto-delay", "2")
        self.login_windows()
        harness.wait_for(
            lambda: [w for w in self.mine() if self.desktop.geometry(w)[2:] == (880, 420)],
            30, 0.2, "social window")
        # Both the login view and the social window loaded the QR page.
        harness.wait_for(lambda: len(self.demo.requests("/connect/qrconnect")) >= 2, 15,
                         what="two QR page loads")

    def test_external_pages_go_to_the_system_browser(self):
        env, record = self.fake_browser()
        self.start(env=env)
        login, back = self.login_windows()
        x, y = self.desktop.geometry(login)[:2]
        self.demo.wait_page("platform", what="the login page")
        # The forum button of the login window.
        self.desktop.click(x + 753, y + 240)
        harness.wait_for(lambda: os.path.exists(record), 10, what="the browser started")
        with open(record) as f:
            recorded = f.read()
        self.assertIn("/bbs.html?gid=1076", recorded)
        # The embedded browsers' own settings stay out of the user's browser.
        self.assertNotIn("WEBKIT_DISABLE_COMPOSITING_MODE", recorded)
        reports = harness.wait_for(lambda: self.demo.requests("/web/ajax71"), 10,
                                   what="union report")
        self.assertIn("r=http%3a%2f%2f", reports[0]["query"])
        self.assertIn("lO=Kopagame", reports[0]["query"])
        self.assertTrue(self.desktop.is_viewable(login))

    def test_platform_down_at_start_then_retry(self):
        self.start("--down", "platform")
        login, back = self.login_windows()
        settings = harness.wait_for(
            lambda: (lambda s: s if s.has_section("Error") else None)(self.client.settings()),
            10, what="ErrorUrl")
        self.assertIn("/vmqt/wd/index.html?referer=", settings["Error"]["ErrorUrl"])
        lx, ly = self.desktop.geometry(login)[:2]
        harness.wait_for(lambda: self.desktop.yellow((lx + 507, ly + 456, 320, 26)) > 100, 15,
                         0.2, "the retry text painted")
        self.desktop.screenshot(os.environ.get("BRISEL_E2E_ERROR_SHOT",
                                               os.path.join(self.work, "error.png")))
        self.demo.control("up?endpoint=platform")
        # Drag the pair away first: the retry must not move them back.
        x, y = self.desktop.geometry(back)[:2]
        self.desktop.drag(x + 120, y + 400, x + 170, y + 400)
        harness.wait_for(lambda: self.desktop.geometry(login)[:2] == (x + 50, y), 10,
                         what="moved")
        self.desktop.click(x + 50 + 667, y + 469)
        harness.wait_for(lambda: self.demo.requests("/vmqt/wd/index.html"), 15,
                         what="the login page asked for again")
        self.demo.wait_page("platform", what="the login page loaded")
        self.assertEqual(self.settled(login)[:2], (x + 50, y))

    def test_exit_question_of_the_login_window(self):
        self.start()
        login, back = self.login_windows()
        x, y = self.desktop.geometry(login)[:2]
        self.demo.wait_page("platform", what="the login page")
        pid = self.client.proc.pid
        before = set(self.desktop.windows(pid=pid))
        self.desktop.click(x + 984, y + 190)
        question = self.desktop.question(pid, before)
        self.desktop.press_when_focused(question, "Return")  # No is the default
        harness.wait_for(lambda: not self.desktop.is_viewable(question), 10, what="answered")
        # Asked again: the client that answered No is still there.
        self.desktop.click(x + 984, y + 190)
        question = self.desktop.question(pid, before)
        self.assertIsNone(self.client.proc.poll())
        self.desktop.press_when_focused(question, "Left")
        self.desktop.key("Return")
        self.assertEqual(self.client.wait(15), 0)

    def test_topmost_setting(self):
        for value, above in (("1", True), ("2", False)):
            with self.subTest(TopMost=value):
                self.work = harness.workdir("topmost")
                self.start(settings="[Common]\nTopMost=%s\n" % value)
                login, back = self.login_windows()
                state = self.desktop.prop(back, "_NET_WM_STATE")
                self.assertEqual("_NET_WM_STATE_ABOVE" in state, above, state)
                self.assertEqual("_NET_WM_STATE_ABOVE" in self.desktop.prop(login, "_NET_WM_STATE"),
                                 above)
                self.client.stop()


if __name__ == "__main__":
    unittest.main()
