"""Networks as players have them: a dead or stalled link, a link that resets or refuses, a slow
link, a proxy that is the only way out, a captive portal, a link lost while playing. The client
and the demo platform stand in two private network namespaces with only what the test puts
between them (netlab.py); each case checks what the player sees (screenshots), what reached the
platform, and where it helps the same case in curl."""

import os
import subprocess
import time
import unittest

import harness
import netlab

LOGIN_PAGE = "/vmqt/wd/index.html"
VERSION_FILE = "/Orlo/vmqt/official/app.ini"
ERROR_TEXT_START = (507, 456)  # the status text's place in the login window
VIEW_AREA = (335, 259, 664, 420)  # left, top, width, height in the login window
KEY = (255, 128, 255)
NIGHT = (13, 12, 23)
# How long the cable is out when the link goes and comes back.
CABLE_OUT = 0.5


class Picture:
    """A screenshot's pixels (8-bit RGB), read through ImageMagick's binary PPM."""

    def __init__(self, path):
        raw = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                             stdout=subprocess.PIPE).stdout
        fields, at = [], 0
        while len(fields) < 4:  # P6, width, height, maximum, each ended by a blank
            end = at
            while raw[end:end + 1] not in (b" ", b"\n", b"\t", b"\r"):
                end += 1
            fields.append(raw[at:end])
            at = end + 1
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = raw[at:at + self.width * self.height * 3]
        self.counts = {}
        for i in range(0, len(self.data), 3):
            key = self.data[i:i + 3]
            self.counts[key] = self.counts.get(key, 0) + 1

    def count(self, colour):
        return self.counts.get(bytes(colour), 0)

    def share(self, colour):
        return self.count(colour) / max(1, self.width * self.height)

    def likeness(self, other):
        """How much of the two pictures' colours they share, 0 to 1 (histograms only)."""
        shared = sum(min(n, other.counts.get(k, 0)) for k, n in self.counts.items())
        return shared / max(1, self.width * self.height)

    def yellow(self):
        return sum(n for k, n in self.counts.items() if k[0] > 200 and k[1] > 200 and k[2] < 90)


def pixels(path):
    return Picture(path)


def yellow_count(picture):
    return picture.yellow()


def curl(lab, *args):
    """curl run in the player's namespace; its exit code."""
    return subprocess.run(lab.player.prefix + ["curl", "-s", "-o", "/dev/null"] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE).returncode


class Networks(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import",
                              "convert", "curl", "ip")
        if os.geteuid() != 0:
            self.skipTest("private network namespaces need root")
        self.work = harness.workdir("networks")
        self.shots = os.path.join(self.work, "shots")
        os.makedirs(self.shots, exist_ok=True)

    def shot(self, desktop, name, rect=None):
        """A screenshot of the screen (or of rect: x, y, width, height) kept in the work folder
        and in $BRISEL_E2E_SHOTS."""
        path = os.path.join(self.shots, name + ".png")
        args = ["import", "-window", "root"]
        if rect:
            args += ["-crop", "%dx%d+%d+%d" % (rect[2], rect[3], rect[0], rect[1])]
        desktop.run(*(args + [path]))
        harness.keep_shot(desktop, "networks-" + name)
        return path

    def painted(self, take, shown, what, timeout=10):
        """The first picture that take makes in which shown holds, looked at every 0.2 s; the
        last one when none does in time (the test's checks then tell what it shows)."""
        last = [None]

        def look():
            last[0] = take()
            return shown(last[0])
        try:
            harness.wait_for(look, timeout, 0.2, what + " painted")
        except TimeoutError:
            pass
        return last[0]

    def status_rect(self, desktop, scale=1):
        x, y = harness.login_geometry(desktop)[:2]
        return (x + ERROR_TEXT_START[0] * scale, y + ERROR_TEXT_START[1] * scale, 320 * scale,
                26 * scale)

    def view_rect(self, desktop, scale=1):
        x, y = harness.login_geometry(desktop)[:2]
        return (x + VIEW_AREA[0] * scale, y + VIEW_AREA[1] * scale, VIEW_AREA[2] * scale,
                VIEW_AREA[3] * scale)

    def wait_login_shown(self, desktop, client, timeout):
        expected = harness.login_geometry(desktop)
        return harness.wait_for(
            lambda: (lambda ws: ws if len(ws) >= 2 and all(desktop.geometry(w) == expected
                                                          for w in ws) else None)(
                harness.client_windows(desktop, client)),
            timeout, 0.1, "login and background windows on the work area")

    def error_url(self, client):
        settings = client.settings()
        return settings["Error"]["ErrorUrl"] if settings.has_option("Error", "ErrorUrl") else None

    def test_a_stalled_link_shows_the_window_at_once_then_the_retry_text_then_retries(self):
        with netlab.Lab() as lab, harness.Desktop() as desktop, \
                harness.DemoPlatform(self.work, network=lab.platform) as demo:
            relay = netlab.Relay(lab, "stall")
            try:
                started = time.monotonic()
                with harness.Client(desktop, self.work, network=lab.player) as client:
                    # Within about a second the windows stand on the work area, saying that
                    # the network is being checked (no page yet, so no view).
                    self.wait_login_shown(desktop, client, 3)
                    shown = time.monotonic() - started
                    self.assertLess(shown, 2.5)
                    connecting = self.painted(
                        lambda: pixels(self.shot(desktop, "stall-1-connecting",
                                                 self.status_rect(desktop))),
                        lambda p: yellow_count(p) > 100, "the checking text", 5)
                    self.assertGreater(yellow_count(connecting), 100)
                    self.assertIsNone(self.error_url(client))
                    # The relay took the connection; nothing reached the platform.
                    self.assertIn((harness.PORTS["platform"], "stall"), relay.seen)
                    self.assertEqual(demo.requests(LOGIN_PAGE), [])

                    # The load makes no progress: given up after the bound, the error mode.
                    harness.wait_for(lambda: self.error_url(client), 25, 0.2, "error mode")
                    given_up = time.monotonic() - started
                    self.assertGreater(given_up, 14)
                    error = self.painted(
                        lambda: pixels(self.shot(desktop, "stall-2-error",
                                                 harness.login_geometry(desktop))),
                        lambda p: yellow_count(p) > 100, "the retry text")
                    self.assertGreater(yellow_count(error), 100)
                    self.assertIn("/vmqt/wd/index.html", self.error_url(client))

                    # curl on the same link waits as long as it is let (here 3 s): no bound of
                    # its own.
                    self.assertEqual(curl(lab, "-m", "3", "http://127.0.0.1:18601" + LOGIN_PAGE),
                                     28)

                    # The link comes back (the route goes and returns, as when a cable is put
                    # back): the client fetches the page by itself and shows it.
                    relay.mode = "pass"
                    lab.link_down()
                    time.sleep(CABLE_OUT)
                    lab.link_up()
                    harness.wait_for(lambda: demo.requests(LOGIN_PAGE), 10, 0.2,
                                     "login page fetched again by itself")
                    back = self.painted(
                        lambda: pixels(self.shot(desktop, "stall-3-page", self.view_rect(desktop))),
                        lambda p: p.share(NIGHT) < 0.5, "the login page")
                    self.assertEqual(back.count(KEY), 0)
                    self.assertLess(back.share(NIGHT), 0.5)
                    harness.wait_for(lambda: demo.requests(VERSION_FILE), 10, 0.2,
                                     "version check after the page")
                    self.assertEqual(
                        [w for w in harness.client_windows(desktop, client)
                         if desktop.geometry(w) != harness.login_geometry(desktop)], [])
            finally:
                relay.close()

    def test_refused_and_reset_links_show_the_retry_text_quickly(self):
        for mode in ("refuse", "reset"):
            with self.subTest(mode=mode), netlab.Lab() as lab, harness.Desktop() as desktop, \
                    harness.DemoPlatform(self.work, network=lab.platform) as demo:
                relay = netlab.Relay(lab, mode) if mode != "refuse" else None
                try:
                    started = time.monotonic()
                    with harness.Client(desktop, self.work, network=lab.player) as client:
                        self.wait_login_shown(desktop, client, 3)
                        harness.wait_for(lambda: self.error_url(client), 10, 0.1, "error mode")
                        self.assertLess(time.monotonic() - started, 8)
                        shot = self.painted(
                            lambda: pixels(self.shot(desktop, mode + "-error",
                                                     harness.login_geometry(desktop))),
                            lambda p: yellow_count(p) > 100, "the retry text")
                        self.assertGreater(yellow_count(shot), 100)
                        self.assertEqual(shot.count(KEY), 0)
                        self.assertEqual(demo.requests(), [])
                        self.assertEqual(curl(lab, "-m", "3", "http://127.0.0.1:18601/"),
                                         7 if mode == "refuse" else 56)
                finally:
                    if relay:
                        relay.close()

    def slow_link_case(self, scale):
        """A slow link (each piece of data waits 1 s each way): from the start to the painted page
        the page area never shows the key colour."""
        size = (1920 * scale, 1080 * scale)
        with netlab.Lab() as lab, harness.Desktop(*size) as desktop, \
                harness.DemoPlatform(self.work, network=lab.platform) as demo:
            relay = netlab.Relay(lab, "delay", delay=1.0)
            try:
                env = {"GDK_SCALE": str(scale)}
                with harness.Client(desktop, self.work, network=lab.player, env=env) as client:
                    windows = harness.wait_for(
                        lambda: (lambda ws: ws if len(ws) >= 2 else None)(
                            harness.client_windows(desktop, client)), 5, 0.1, "windows")
                    gx, gy = desktop.geometry(windows[0])[:2]
                    rect = (gx + VIEW_AREA[0] * scale, gy + VIEW_AREA[1] * scale,
                            VIEW_AREA[2] * scale, VIEW_AREA[3] * scale)
                    # Each shot of the page area is the background's picture with the checking
                    # text (before the commit), the night (committed, not painted yet) or the
                    # page; never the key colour.
                    deadline = time.monotonic() + 30
                    states = []
                    first = None
                    while time.monotonic() < deadline and "page" not in states:
                        picture = pixels(self.shot(desktop, "slow-%dx-%02d" % (scale, len(states)),
                                                   rect))
                        self.assertEqual(picture.count(KEY), 0,
                                         "key colour in shot %d" % len(states))
                        first = first or picture
                        if picture.share(NIGHT) > 0.9:
                            states.append("night")
                        elif picture.share((0, 0, 0)) > 0.5:
                            states.append("black")
                        elif picture.likeness(first) > 0.8:
                            states.append("connecting")
                        else:
                            states.append("page")
                    self.assertNotIn("black", states, states)
                    self.assertEqual(states[0], "connecting")
                    self.assertEqual(states[-1], "page", states)
                    self.assertTrue(demo.requests(LOGIN_PAGE))
            finally:
                relay.close()

    def test_a_slow_link_never_shows_the_key_colour(self):
        self.slow_link_case(1)

    def test_a_slow_link_never_shows_the_key_colour_at_twice_the_size(self):
        self.slow_link_case(2)

    def proxied_case(self, env, proxy_kind):
        """The proxy is the only way to the platform: the pages and the transfers (version file,
        activity beacon) both go through it."""
        with netlab.Lab() as lab, harness.Desktop() as desktop, \
                harness.DemoPlatform(self.work, network=lab.platform) as demo:
            proxy = netlab.HttpProxy(lab) if proxy_kind == "http" else netlab.SocksProxy(lab)
            try:
                with harness.Client(desktop, self.work, network=lab.player, env=env) as client:
                    self.wait_login_shown(desktop, client, 5)
                    harness.wait_for(lambda: demo.requests(LOGIN_PAGE), 15, 0.2, "login page")
                    harness.wait_for(lambda: demo.requests(VERSION_FILE), 15, 0.2,
                                     "version file through the proxy")
                    harness.wait_for(lambda: demo.requests("/ps.gif"), 15, 0.2,
                                     "activity beacon through the proxy")
                    demo.wait_page("platform", what="the login page through the proxy")
                    self.shot(desktop, "proxy-" + proxy_kind, harness.login_geometry(desktop))
                    self.assertIsNone(self.error_url(client))
                    if proxy_kind == "http":
                        targets = [t for _, t in proxy.requests]
                        self.assertTrue(any(VERSION_FILE in t for t in targets), targets)
                        self.assertTrue(any("/ps.gif" in t for t in targets), targets)
                        self.assertTrue(any(LOGIN_PAGE in t for t in targets), targets)
                    else:
                        self.assertIn(("127.0.0.1", harness.PORTS["download"]), proxy.targets)
                        self.assertIn(("127.0.0.1", harness.PORTS["stats"]), proxy.targets)
                    return lab
            finally:
                proxy.close()

    def test_a_proxy_named_only_in_upper_case_carries_pages_and_transfers(self):
        if any(os.environ.get(n) for n in ("http_proxy", "no_proxy", "NO_PROXY")):
            self.skipTest("the test's own environment names a proxy")
        env = {"HTTP_PROXY": "http://127.0.0.1:3128"}
        self.proxied_case(env, "http")
        # curl reads only the lower-case variable for http: it goes direct, and is refused.
        with netlab.Lab() as lab:
            code = subprocess.run(lab.player.prefix + ["env", "-u", "http_proxy",
                                                       "HTTP_PROXY=http://127.0.0.1:3128",
                                                       "curl", "-s", "-o", "/dev/null",
                                                       "http://127.0.0.1:18604" + VERSION_FILE],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE).returncode
            self.assertEqual(code, 7)

    def test_a_socks_proxy_set_on_the_desktop_carries_pages_and_transfers(self):
        home = os.path.join(self.work, "home")
        keyfile = os.path.join(home, ".config", "glib-2.0", "settings", "keyfile")
        os.makedirs(os.path.dirname(keyfile), exist_ok=True)
        with open(keyfile, "w") as f:
            f.write("[system/proxy]\nmode='manual'\nignore-hosts=@as []\n\n"
                    "[system/proxy/socks]\nhost='127.0.0.1'\nport=1080\n")
        env = {"XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "keyfile"}
        self.proxied_case(env, "socks")

    def test_a_captive_portal_page_is_not_kept_as_the_version_file(self):
        with netlab.Lab() as lab, harness.Desktop() as desktop, \
                harness.DemoPlatform(self.work, "--portal", network=lab.platform) as demo:
            relay = netlab.Relay(lab, "pass")
            try:
                with harness.Client(desktop, self.work, network=lab.player) as client:
                    self.wait_login_shown(desktop, client, 5)
                    harness.wait_for(lambda: demo.requests(VERSION_FILE), 15, 0.2,
                                     "version file request")
                    # What the client makes of the answer shows nowhere when it is right.
                    time.sleep(harness.SETTLE)
                    self.shot(desktop, "portal", harness.login_geometry(desktop))
                    upgrade = os.path.join(client.config, "Orlo游戏", "vmqt", "Upgrade")
                    self.assertFalse(os.path.exists(os.path.join(upgrade, "app.ini")))
                    # No question was asked: the client goes on with the portal's page shown.
                    self.assertEqual(len(harness.client_windows(desktop, client)), 2)
                # curl keeps whatever came with a 200.
                saved = os.path.join(self.work, "curl-app.ini")
                self.assertEqual(subprocess.run(
                    lab.player.prefix + ["curl", "-s", "-m", "5", "-o", saved,
                                         "http://127.0.0.1:18604" + VERSION_FILE]).returncode, 0)
                with open(saved) as f:
                    self.assertIn("<html>", f.read())
            finally:
                relay.close()

    def test_f5_in_the_game_while_the_link_is_down_shows_the_retry_text(self):
        with netlab.Lab() as lab, harness.Desktop() as desktop, \
                harness.DemoPlatform(self.work, "--auto-login", "form", "--auto-delay", "1",
                                     network=lab.platform) as demo:
            relay = netlab.Relay(lab, "pass")
            try:
                with harness.Client(desktop, self.work, network=lab.player) as client:
                    work = desktop.work_area()
                    game = harness.wait_for(
                        lambda: [w for w in harness.client_windows(desktop, client)
                                 if desktop.geometry(w)[2:] == (work[2], work[3])],
                        40, 0.2, "game window")[0]
                    harness.wait_for(lambda: demo.requests("/game/play.html"), 10)
                    area = (work[0], work[1] + 27, work[2], work[3] - 27)
                    demo.wait_page("game", what="the game page")
                    playing = self.painted(
                        lambda: pixels(self.shot(desktop, "game-1-playing", area)),
                        lambda p: p.share(NIGHT) < 0.9, "the game page")
                    # The link goes: connections are reset, the route is gone.
                    relay.mode = "reset"
                    relay.cut()
                    lab.link_down()
                    plays = len(demo.requests("/game/play.html"))
                    desktop.run("xdotool", "windowactivate", "--sync", str(game), check=False)
                    desktop.click(work[0] + work[2] // 2, work[1] + work[3] // 2)
                    desktop.key("F5")
                    def asking():
                        picture = pixels(self.shot(desktop, "game-2-retry", area))
                        self.assertEqual(picture.count(KEY), 0)
                        return picture.share(NIGHT) > 0.9 and picture.yellow() > 100
                    harness.wait_for(asking, 10, 0.5, "the game window's retry text")
                    self.assertEqual(len(demo.requests("/game/play.html")), plays)
                    self.assertLess(playing.share(NIGHT), 0.9)
                    self.assertEqual(playing.count(KEY), 0)

                    # Back: the page is fetched again by itself.
                    relay.mode = "pass"
                    lab.link_up()
                    harness.wait_for(lambda: len(demo.requests("/game/play.html")) > plays, 10,
                                     0.2, "game page fetched again")
                    again = self.painted(lambda: pixels(self.shot(desktop, "game-3-back", area)),
                                         lambda p: p.share(NIGHT) < 0.9, "the game page again")
                    self.assertLess(again.share(NIGHT), 0.9)
                    self.assertEqual(again.count(KEY), 0)
            finally:
                relay.close()


if __name__ == "__main__":
    unittest.main()
