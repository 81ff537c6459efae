"""Hostile pages against the real client: a third party's page in the social login window that
mentions the game-server entry and reaches for local files, data and other schemes, the real
entry with forwards that are scripts, data, files and foreign hosts, and a login page that calls
window.open hundreds of times by itself. Whatever such a page gets the client to load reports to
the demo platform as /stolen?via=NAME; the system browser is a fake that records its starts."""

import os
import time
import unittest

import harness

SOCIAL_SIZE = (880, 420)
ACCOUNT_FIELD = (840, 360)  # in the login window
# The storm page asks for windows for three seconds after it loads: the test watches it all.
STORM_SECONDS = 3.0


class HostilePages(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import")
        self.work = harness.workdir("hostile")

    def start(self, *demo_options):
        self.desktop = harness.Desktop().__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.net = harness.Network().__enter__()
        self.addCleanup(self.net.__exit__, None, None, None)
        self.demo = harness.DemoPlatform(self.work, *demo_options, network=self.net).__enter__()
        self.addCleanup(self.demo.__exit__, None, None, None)
        env, self.browser_log = self.fake_browser()
        self.client = harness.Client(self.desktop, self.work, env=env, network=self.net)
        self.client.start()
        self.addCleanup(self.client.stop)

    def fake_browser(self):
        """A system browser on PATH that writes one line per start."""
        return harness.fake_browser(self.work, "printf 'start %%s\\n' \"$*\" >> '%(record)s'\n")

    def browser_starts(self):
        if not os.path.exists(self.browser_log):
            return []
        with open(self.browser_log) as f:
            return [line for line in f if line.startswith("start ")]

    def mine(self):
        return harness.own_windows(self.desktop, self.client)

    def sized(self, size):
        return [w for w in self.mine() if self.desktop.geometry(w)[2:] == size]

    def stolen(self):
        return [e.get("query") for e in self.demo.requests("/stolen")]

    def shot(self, name):
        path = os.path.join(self.work, name + ".png")
        self.desktop.screenshot(path)
        harness.keep_shot(self.desktop, "hostile-" + name)
        return path

    # Tests -------------------------------------------------------------------------------
    def test_a_third_partys_tricks_in_the_social_window_then_the_real_road(self):
        self.start("--auto-login", "weibo", "--auto-delay", "1", "--hostile", "social")
        social = harness.wait_for(lambda: self.sized(SOCIAL_SIZE), 30, 0.2, "social window")[0]
        # The tricks' own frames reach the third party (the stats host) and nothing else.
        harness.wait_for(lambda: self.demo.requests("/x", port=harness.PORTS["stats"]), 15,
                         what="the third party's frames")
        self.demo.wait_requests("/x", 1, "the frame with the return marker", 15,
                                harness.PORTS["stats"],
                                lambda e: "wd_returnlogin" in harness.query(e))
        # A window that the marker closed would go within the client's next turns; nothing
        # the page does later tells of it while the window must stay.
        time.sleep(harness.SETTLE)
        self.shot("social-tricks")
        self.assertTrue(self.desktop.is_viewable(social), "the return marker of a third party "
                        "closed the social window")
        # Then the page logs in for real: the entry hands the game address to the login view.
        work = self.desktop.work_area()
        harness.wait_for(lambda: self.sized((work[2], work[3])), 30, 0.2, "game window")
        harness.wait_for(lambda: social not in self.mine(), 10, what="social window closed")
        play = harness.wait_for(lambda: self.demo.requests("/game/play.html"), 10)
        self.assertIn("wd_entergame=1", play[-1]["query"])
        self.assertIn("wd_login=weibo_", play[-1].get("cookie") or "")
        self.assertEqual(len(self.demo.requests("/vmqt/wd/handover")), 1)
        # The game page comes seconds after the tricks: what they got loaded was asked for
        # before it.
        self.demo.wait_page("game", what="the game page")
        self.assertEqual(self.stolen(), [])
        # The login view loaded the login page once, and none of the tricks' forwards.
        self.assertEqual(len(self.demo.requests("/vmqt/wd/index.html")), 1)
        self.assertEqual(self.browser_starts(), [])

    def test_the_real_entry_with_forwards_that_are_not_the_clients_own(self):
        self.start("--auto-login", "qq", "--auto-delay", "1", "--hostile", "forward")
        login = harness.wait_for(lambda: self.sized(harness.LOGIN_SIZE), 30, 0.1,
                                 "login windows")
        social = harness.wait_for(lambda: self.sized(SOCIAL_SIZE), 30, 0.2, "social window")[0]
        # The entry ends the social login; what it forwards to is loaded nowhere.
        harness.wait_for(lambda: social not in self.mine(), 20, what="social window closed")
        # The login page still has the login view and tells of a press: a forward loaded there
        # when the entry came would have run before.
        x, y = self.desktop.geometry(login[0])[:2]
        self.demo.press(self.desktop, x + ACCOUNT_FIELD[0], y + ACCOUNT_FIELD[1],
                        "a press on the login page")
        self.shot("forward-after")
        self.assertEqual(self.stolen(), [])
        self.assertEqual(self.demo.requests("/game/play.html"), [])
        self.assertEqual(len(self.demo.requests("/vmqt/wd/index.html")), 1)
        self.assertTrue(all(self.desktop.is_viewable(w) for w in login))
        self.assertEqual(self.browser_starts(), [])

    def test_a_login_page_that_storms_window_open(self):
        self.start("--hostile", "storm")
        login = harness.wait_for(lambda: self.sized(harness.LOGIN_SIZE), 30, 0.1,
                                 "login windows")
        # The page asks 600 times over three seconds, then for files and other schemes.
        harness.wait_for(self.browser_starts, 15, 0.1, "the first start of the browser")
        time.sleep(STORM_SECONDS + harness.SETTLE)
        self.shot("storm")
        starts = self.browser_starts()
        print("browser starts:", len(starts))
        # Three for the page load, at most one a second.
        self.assertGreaterEqual(len(starts), 1)
        self.assertLessEqual(len(starts), 3, starts)
        self.assertTrue(all("/bbs.html?gid=1076&storm=" in s for s in starts), starts)
        reports = self.demo.requests("/web/ajax70") + self.demo.requests("/web/ajax71")
        self.assertEqual(len(reports), len(starts))
        self.assertIsNone(self.client.proc.poll())
        self.assertTrue(all(self.desktop.is_viewable(w) for w in login))
        self.assertEqual(self.stolen(), [])


if __name__ == "__main__":
    unittest.main()
