"""The road of a login on a real desktop: the client under Xvfb and openbox against the demo
platform, driven like a player and checked through window geometry, screenshots, the settings
file and the demo platform's request log."""

import unittest

import harness

class LoginRoad(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import")
        self.work = harness.workdir("road")

    def wait_windows(self, desktop, client, count, timeout=20):
        return harness.wait_for(
            lambda: (lambda ws: ws if len(ws) >= count else None)(
                harness.client_windows(desktop, client)),
            timeout, 0.1, "%d client windows" % count)

    def test_login_enter_game_and_return(self):
        with harness.Desktop() as desktop, harness.Network() as net, \
                harness.DemoPlatform(self.work, "--auto-login", "form", "--auto-delay", "2",
                                     "--auto-title", "Umbrath · 星陨之谷", network=net) as demo, \
                harness.Client(desktop, self.work, network=net) as client:
            work = desktop.work_area()
            # The windows stand on the work area from the start, the page in them once it commits.
            windows = self.wait_windows(desktop, client, 2)
            expected = harness.login_geometry(desktop)
            harness.wait_for(lambda: all(desktop.geometry(w) == expected for w in windows), 10,
                             what="login and background windows centred on the work area")
            # The login window (owned by the background window) stands above it.
            stacking = desktop.stacking()
            login = [w for w in windows if "window id" in desktop.prop(w, "WM_TRANSIENT_FOR")]
            self.assertEqual(len(login), 1)
            back = [w for w in windows if w not in login][0]
            self.assertGreater(stacking.index(login[0]), stacking.index(back))
            demo.wait_page("platform", what="the login page")
            harness.keep_shot(desktop, "1-login")

            # One activity beacon whose e4 is the installation's GUID, one version file request.
            beacons = harness.wait_for(lambda: demo.requests("/ps.gif"), 15, what="activity beacon")
            settings = client.settings()
            self.assertEqual(harness.query(beacons[0])["at"], ["5"])
            self.assertEqual(harness.query(beacons[0])["e4"], [settings["Install"]["GUID"]])
            harness.wait_for(lambda: demo.requests("/Orlo/vmqt/official/app.ini"), 10,
                             what="version file request")
            self.assertEqual(settings["Common"]["ActiveCount"], "1")

            # The automatic player logs in and picks a server: the game window fills the work
            # area and the login and background windows are hidden.
            game = harness.wait_for(
                lambda: [w for w in harness.client_windows(desktop, client)
                         if desktop.geometry(w)[2:] == (work[2], work[3])],
                30, 0.2, "game window")[0]
            harness.wait_for(lambda: len(harness.client_windows(desktop, client)) == 1, 10,
                             what="login windows hidden")
            self.assertEqual(desktop.geometry(game), (work[0], work[1], work[2], work[3]))
            play = harness.wait_for(lambda: demo.requests("/game/play.html"), 10)
            self.assertIn("wd_login", play[-1].get("cookie") or "")
            self.assertIn("wd_entergame=1", play[-1]["query"])
            demo.wait_page("game", what="the game page")
            harness.keep_shot(desktop, "2-game")

            # The size toggle gives a centred 1250 x 700 window and back.
            width = work[2]
            desktop.click(width - 55 + 13, 14)
            harness.wait_for(lambda: desktop.geometry(game)[2:] == (1250, 700), 10,
                             what="own size")
            self.assertEqual(desktop.geometry(game)[:2],
                             ((work[2] - 1250) // 2, (work[3] - 700) // 2))
            gx, gy = desktop.geometry(game)[:2]
            desktop.double_click(gx + 600, gy + 12)
            harness.wait_for(lambda: desktop.geometry(game)[2:] == (work[2], work[3]), 10,
                             what="filled work area after a double click")

            # The close button asks; Enter keeps the game (No is the default).
            before = set(desktop.windows(pid=client.proc.pid))
            desktop.click(width - 28 + 14, 14)
            question = desktop.question(client.proc.pid, before)
            desktop.press_when_focused(question, "Return")
            harness.wait_for(lambda: not desktop.is_viewable(question), 10, what="answered")
            # Yes closes it and the login window comes back with the same address. The second
            # question comes after the first answer: a game window closed by it is gone by then.
            desktop.click(width - 28 + 14, 14)
            question = desktop.question(client.proc.pid, before)
            self.assertTrue(desktop.is_viewable(game))
            desktop.press_when_focused(question, "Left")
            desktop.key("Return")
            harness.wait_for(lambda: not desktop.is_viewable(game) or
                             game not in desktop.windows(pid=client.proc.pid), 10,
                             what="game window closed")
            logins = harness.wait_for(
                lambda: (lambda r: r if len(r) >= 2 else None)(
                    demo.requests("/vmqt/wd/index.html")), 10, what="login page again")
            self.assertEqual(harness.query(logins[0])["runcount"], harness.query(logins[-1])["runcount"])
            self.assertEqual(harness.query(logins[0])["curtime"], harness.query(logins[-1])["curtime"])
            self.wait_windows(desktop, client, 2)
            demo.wait_page("platform", 2, "the login page again")
            harness.keep_shot(desktop, "3-back-to-login")


if __name__ == "__main__":
    unittest.main()
