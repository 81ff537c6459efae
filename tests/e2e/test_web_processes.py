"""The web processes behind the client's pages, as a player meets them: a login page whose
process is killed gives way to the retry text, whose click brings the page back; a game page
whose process is killed comes back by itself, and killed again at once asks with the same
text; while the game window is open the hidden login page has no process of its own."""

import os
import signal
import subprocess
import unittest

import harness

LOGIN_PATH = "/vmqt/wd/index.html"
GAME_PATH = "/game/play.html"
# The login window's status text and the game window's retry text, in their windows' client
# coordinates (the retry text is 520 x 40, centred in the browser area below the 27-pixel bar).
STATUS_AREA = (507, 456, 320, 26)
RETRY_SIZE = (520, 40)
TITLE_BAR = 27


def web_processes(pid):
    """The WebKit web processes under pid that still run."""
    kids = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                rest = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if rest[0] != "Z":
            kids.setdefault(int(rest[1]), []).append(int(name))
    found, todo = [], [pid]
    while todo:
        for child in kids.get(todo.pop(), []):
            todo.append(child)
            try:
                with open("/proc/%d/comm" % child) as f:
                    if f.read().startswith("WebKitWebProces"):
                        found.append(child)
            except OSError:
                pass
    return found


def kill_all(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def yellow_pixels(desktop, x, y, width, height):
    """How many pixels of the screen area are the skin's yellow text (as PPM from import)."""
    data = subprocess.run(["import", "-window", "root", "-crop",
                           "%dx%d+%d+%d" % (width, height, x, y), "-depth", "8", "ppm:-"],
                          env=desktop.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          timeout=30).stdout
    # P6, width, height, maximum, then the pixels.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pixels = data[pos + 1:]
    count = 0
    for i in range(0, len(pixels) - 2, 3):
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        count += r > 200 and g > 200 and b < 90
    return count


class WebProcesses(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import")
        self.work = harness.workdir("webproc")

    def login_origin(self, desktop, client):
        """Where the login window stands once it is centred on the work area."""
        expected = harness.login_geometry(desktop)
        harness.wait_for(lambda: [w for w in harness.client_windows(desktop, client)
                                  if desktop.geometry(w) == expected], 30, 0.1,
                         "the login window on the work area")
        return expected[:2]

    def test_a_killed_login_page_shows_the_retry_text_whose_click_reloads_it(self):
        with harness.Desktop() as desktop, harness.Network() as net, \
                harness.DemoPlatform(self.work, network=net) as demo, \
                harness.Client(desktop, self.work, network=net) as client:
            x, y = self.login_origin(desktop, client)
            status = (x + STATUS_AREA[0], y + STATUS_AREA[1]) + STATUS_AREA[2:]
            harness.wait_for(lambda: demo.requests("/static/umbrath.css"), 15,
                             what="the login page's style sheet")
            demo.wait_page("platform", what="the login page")
            # The page covers the status text while it is shown.
            harness.wait_for(lambda: yellow_pixels(desktop, *status) < 50, 15, 0.2,
                             "the page over the status text")
            self.assertLess(yellow_pixels(desktop, *status), 50)
            first = web_processes(client.proc.pid)
            self.assertEqual(len(first), 1)
            loads = len(demo.requests(LOGIN_PATH))

            kill_all(first)
            harness.wait_for(lambda: yellow_pixels(desktop, *status) > 100, 15, 0.2,
                             "the retry text")
            harness.keep_shot(desktop, "webproc-1-login-lost")
            self.assertEqual(len(demo.requests(LOGIN_PATH)), loads)  # nothing by itself
            self.assertNotIn("ErrorUrl", client.settings()["Error"]
                             if client.settings().has_section("Error") else {})

            desktop.click(status[0] + 160, status[1] + 13)
            harness.wait_for(lambda: len(demo.requests(LOGIN_PATH)) > loads, 15,
                             what="the login page asked for again")
            harness.wait_for(lambda: yellow_pixels(desktop, *status) < 50, 15, 0.2,
                             "the page back over the status text")
            desktop.wait_drawn(harness.view_box((x, y)), "the login page again")
            harness.keep_shot(desktop, "webproc-2-login-back")
            again = demo.requests(LOGIN_PATH)
            self.assertEqual(again[0]["query"], again[-1]["query"])
            self.assertEqual(len(harness.client_windows(desktop, client)), 2)
            second = web_processes(client.proc.pid)
            self.assertEqual(len(second), 1)
            self.assertNotEqual(second, first)
            # The window did not move.
            self.assertEqual(self.login_origin(desktop, client), (x, y))

    def test_the_game_page_comes_back_by_itself_once_then_asks(self):
        with harness.Desktop() as desktop, harness.Network() as net, \
                harness.DemoPlatform(self.work, "--auto-login", "form", "--auto-delay", "1",
                                     network=net) as demo, \
                harness.Client(desktop, self.work, network=net) as client:
            self.login_origin(desktop, client)
            # The windows stand there before the page comes: count once it has.
            logins = len(harness.wait_for(lambda: demo.requests(LOGIN_PATH), 15, 0.1,
                                          "the login page"))
            work = desktop.work_area()
            game = harness.wait_for(
                lambda: [w for w in harness.client_windows(desktop, client)
                         if desktop.geometry(w)[2:] == (work[2], work[3])],
                30, 0.2, "game window")[0]
            harness.wait_for(lambda: demo.requests(GAME_PATH), 15, what="the game page")
            # Playing, the hidden login page has let its process go: one web process is left.
            harness.wait_for(lambda: len(web_processes(client.proc.pid)) == 1, 15, 0.1,
                             "the login page's process ended")
            gx, gy, gw, gh = desktop.geometry(game)
            chat_line = (gx + 100, gy + gh - 185)
            # The page has run its last script: it tells of a press on its chat line.
            demo.press(desktop, *chat_line, what="a press on the game page")
            harness.keep_shot(desktop, "webproc-3-game")

            retry = (gx + (gw - RETRY_SIZE[0]) // 2,
                     gy + TITLE_BAR + (gh - TITLE_BAR - RETRY_SIZE[1]) // 2) + RETRY_SIZE
            kill_all(web_processes(client.proc.pid))
            reloaded = harness.wait_for(
                lambda: (lambda r: r if len(r) >= 2 else None)(demo.requests(GAME_PATH)),
                15, 0.1, "the game page reloaded by itself")
            self.assertIn("wd_login", reloaded[-1].get("cookie") or "")
            self.assertEqual(reloaded[0]["query"], reloaded[-1]["query"])
            harness.wait_for(lambda: len(web_processes(client.proc.pid)) == 1, 15, 0.1,
                             "the game page's new process")
            demo.press(desktop, *chat_line, what="a press on the reloaded game page")
            self.assertLess(yellow_pixels(desktop, *retry), 50)

            # Lost again straight away: the player is asked, nothing is loaded by itself.
            kill_all(web_processes(client.proc.pid))
            harness.wait_for(lambda: yellow_pixels(desktop, *retry) > 100, 15, 0.2,
                             "the retry text in the game window")
            harness.keep_shot(desktop, "webproc-4-game-lost")
            self.assertEqual(len(demo.requests(GAME_PATH)), 2)
            self.assertTrue(desktop.is_viewable(game))

            desktop.click(retry[0] + RETRY_SIZE[0] // 2, retry[1] + RETRY_SIZE[1] // 2)
            harness.wait_for(lambda: len(demo.requests(GAME_PATH)) >= 3, 15,
                             what="the game page asked for again")
            harness.wait_for(lambda: yellow_pixels(desktop, *retry) < 50, 15, 0.2,
                             "the game page back")
            desktop.wait_drawn((gx, gy + TITLE_BAR, gw, gh - TITLE_BAR), "the game page back")
            harness.keep_shot(desktop, "webproc-5-game-back")
            self.assertIn("wd_login", demo.requests(GAME_PATH)[-1].get("cookie") or "")
            # The login page was not loaded meanwhile.
            self.assertEqual(len(demo.requests(LOGIN_PATH)), logins)

            # Closing the game brings the login page back with the same address, the login
            # still in the cookie store.
            before = set(desktop.windows(pid=client.proc.pid))
            logins_loaded = len(demo.requests("/static/caret.js", harness.PORTS["platform"]))
            desktop.click(gx + gw - 28 + 14, gy + 14)
            question = desktop.question(client.proc.pid, before)
            desktop.press_when_focused(question, "Left")
            desktop.key("Return")
            again = harness.wait_for(
                lambda: (lambda r: r if len(r) > logins else None)(demo.requests(LOGIN_PATH)),
                15, 0.1, "the login page after the game")
            self.assertEqual(again[0]["query"], again[-1]["query"])
            self.assertIn("wd_login", again[-1].get("cookie") or "")
            harness.wait_for(lambda: len(harness.client_windows(desktop, client)) == 2, 15, 0.1,
                             "the login windows back")
            demo.wait_page("platform", logins_loaded + 1, "the login page after the game")
            harness.keep_shot(desktop, "webproc-6-back-to-login")


if __name__ == "__main__":
    unittest.main()
