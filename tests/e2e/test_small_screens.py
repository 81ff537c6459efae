"""The login pair on screens smaller than itself: 1366 x 768 and 1280 x 720 with a 30-pixel
panel at the top (openbox, tint2). The client draws its windows just small enough for the
1100 x 750 pair to fit the work area (1078 x 735 and 1009 x 688), so the whole pair, its buttons
and its page (the part from (335, 181) to (999, 679)) stand on the work area, the pair together,
and the account and the password typed into the page reach the platform."""

import contextlib
import os
import unittest
import urllib.parse

import harness

PANEL = 30
REACH = (335, 181, 999, 679)
ACCOUNT_FIELD = (840, 360)


class SmallScreens(unittest.TestCase):

    def road(self, width, height):
        harness.require_tools("Xvfb", "openbox", "tint2", "xdotool", "xwininfo", "xprop",
                              "import")
        work = harness.workdir("small-%dx%d" % (width, height))
        with contextlib.ExitStack() as stack:
            desktop = stack.enter_context(harness.Desktop(width=width, height=height,
                                                          panel=PANEL, workdir=work))
            net = stack.enter_context(harness.Network())
            demo = stack.enter_context(harness.DemoPlatform(work, network=net))
            client = stack.enter_context(harness.Client(desktop, work, network=net))
            area = desktop.work_area()
            resolution = harness.fit_resolution(area)
            self.assertLess(resolution, 96)
            size = tuple(harness.fitted(v, resolution) for v in harness.LOGIN_SIZE)
            windows = harness.wait_for(
                lambda: (lambda ws: ws if len(ws) >= 2 else None)(
                    [w for w in harness.client_windows(desktop, client)
                     if desktop.geometry(w)[2:] == size]), 30, 0.2,
                "the login pair at its fitted size")
            login = [w for w in windows if "window id" in desktop.prop(w, "WM_TRANSIENT_FOR")][0]
            back = [w for w in windows if w != login][0]
            demo.wait_page("platform", what="the login page")
            x, y = harness.wait_steady(lambda: desktop.geometry(login), "the pair in its place")[:2]
            self.assertEqual(desktop.geometry(back), desktop.geometry(login))
            # The whole pair, and with it what the player must reach.
            self.assertGreaterEqual(x, area[0])
            self.assertGreaterEqual(y, area[1])
            self.assertLessEqual(x + size[0], area[0] + area[2])
            self.assertLessEqual(y + size[1], area[1] + area[3])
            self.assertLessEqual(y + harness.fitted(REACH[3], resolution), area[1] + area[3])
            desktop.screenshot(os.path.join(work, "login.png"))
            demo.press(desktop, x + harness.fitted(ACCOUNT_FIELD[0], resolution),
                       y + harness.fitted(ACCOUNT_FIELD[1], resolution), "the account field")
            desktop.type("small")
            desktop.key("Tab")
            desktop.type("pw")
            desktop.key("Return")
            entry = harness.wait_for(lambda: demo.requests("/vmqt/wd/login"), 20, 0.1,
                                     "the login form sent")[-1]
            self.assertEqual(urllib.parse.parse_qs(entry.get("body") or "")["account"],
                             ["small"])

    def test_1366_by_768(self):
        self.road(1366, 768)

    def test_1280_by_720(self):
        self.road(1280, 720)


if __name__ == "__main__":
    unittest.main()
