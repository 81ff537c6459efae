"""The road of a login on scaled screens. Once at GDK_SCALE=1 on 1920 x 1080 for reference, then
at GDK_SCALE=2 on 3840 x 2160, where every window must show the same picture at twice the size
(its shape, colour key and click-through included) and take the mouse where it shows it, and
once with GDK_DPI_SCALE=1.5, which must leave the skinned windows, their labels and the pages in
their fixed areas as they are. Screenshots are compared with ImageMagick: those at twice the size are
brought back to the unscaled size first (a tolerant comparison)."""

import os
import shutil
import subprocess
import unittest

import harness

LOGIN = (1100, 750)
GAME_OWN = (1250, 700)
# In the login window's client coordinates: the close button (far from the origin, so a window
# that shows only its top-left quarter fails here), the customer-service button and the skinned
# frame above the page (buttons and the key-coloured gaps between them).
CLOSE_BUTTON = (973, 181, 996, 199)
SERVICE_BUTTON = (853, 224, 994, 256)
BUTTON_ROW = (335, 170, 999, 259)
TITLE_BAR_HEIGHT = 27
ART = os.path.join(harness.ROOT, "res", "png")


def magick(*args):
    out = subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         timeout=60)
    return out


def crop(shot, rect, out):
    left, top, right, bottom = rect
    run = magick("convert", shot, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                 "+repage", out)
    if run.returncode != 0:
        raise RuntimeError("convert failed: " + run.stderr)
    return out


def halved(path, out):
    """The picture at half its size, each pixel the mean of four."""
    run = magick("convert", path, "-filter", "Box", "-resize", "50%", out)
    if run.returncode != 0:
        raise RuntimeError("convert failed: " + run.stderr)
    return out


def difference(a, b):
    """Mean absolute difference of two pictures of one size, 0 (same) to 1."""
    run = magick("compare", "-metric", "MAE", a, b, "null:")
    text = run.stderr.strip()
    if "(" not in text:
        raise RuntimeError("compare failed: " + text)
    return float(text.split("(", 1)[1].split(")", 1)[0])


def key_fraction(path):
    """The share of pixels that are the skin's colour key or nearly so (pink that should have
    been see-through)."""
    run = magick("convert", path, "-fuzz", "2%", "-fill", "white", "-opaque", "#FF80FF",
                 "-fill", "black", "+opaque", "white", "-format", "%[fx:mean]", "info:")
    if run.returncode != 0:
        raise RuntimeError("convert failed: " + run.stderr)
    return float(run.stdout.strip())


def scale_rect(rect, scale, origin=(0, 0)):
    return tuple(origin[i % 2] + v * scale for i, v in enumerate(rect))


class Road:
    """One run of the road of a login; keeps the screenshots it took (crops, in device pixels)."""

    def __init__(self, test, name, scale=1, env=None):
        self.test, self.name, self.scale, self.env = test, name, scale, dict(env or {})
        self.work = harness.workdir("hidpi-" + name)
        self.shots = {}

    def path(self, what):
        return os.path.join(self.work, "%s-%s.png" % (self.name, what))

    def shot(self, desktop, what, rect):
        full = desktop.screenshot(self.path(what + "-screen"))
        keep = os.environ.get("BRISEL_E2E_SHOTS")
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(full, os.path.join(keep, "hidpi-%s-%s.png" % (self.name, what)))
        self.shots[what] = crop(full, rect, self.path(what))
        return self.shots[what]

    def run(self):
        s = self.scale
        env = {"GDK_SCALE": str(s)}
        env.update(self.env)
        with harness.Desktop(1920 * s, 1080 * s) as desktop, harness.Network() as net, \
                harness.DemoPlatform(self.work, "--auto-login", "form", "--auto-delay", "8",
                                     network=net) as demo, \
                harness.Client(desktop, self.work, env=env, network=net) as client:
            work = desktop.work_area()  # device pixels
            logical = (work[2] // s, work[3] // s)
            origin = ((logical[0] - LOGIN[0]) // 2 * s, (logical[1] - LOGIN[1]) // 2 * s)
            expected = origin + (LOGIN[0] * s, LOGIN[1] * s)
            windows = harness.wait_for(
                lambda: (lambda ws: ws if len(ws) == 2 and all(
                    desktop.geometry(w) == expected for w in ws) else None)(
                    harness.client_windows(desktop, client)),
                30, 0.2, "login and background windows centred, %d device pixels a pixel" % s)
            self.test.assertEqual(len(windows), 2)
            demo.wait_page("platform", what="the login page")
            desktop.wait_drawn(harness.view_box(origin, s), "the login page")
            self.shot(desktop, "login", scale_rect((0, 0) + LOGIN, s, origin))
            self.shots["service"] = crop(self.shots["login"], scale_rect(SERVICE_BUTTON, s),
                                         self.path("service"))

            # A click on the close button, far from the window's origin, asks the exit
            # question; Enter answers No (the default) and the client goes on.
            close = scale_rect(CLOSE_BUTTON, s, origin)
            desktop.click((close[0] + close[2]) // 2, (close[1] + close[3]) // 2)
            asked = harness.wait_for(lambda: desktop.windows(name="^提示$"), 10, 0.2,
                                     "the exit question")
            desktop.press_when_focused(asked[0], "Return")
            harness.wait_for(lambda: not any(w in desktop.windows(name="^提示$") for w in asked),
                             10, 0.2, "the question answered")
            self.test.assertIsNone(client.proc.poll())

            # The automatic player logs in: the game window fills the work area.
            game = harness.wait_for(
                lambda: [w for w in harness.client_windows(desktop, client)
                         if desktop.geometry(w) == work], 40, 0.2, "game window")[0]
            demo.wait_page("game", what="the game page")
            desktop.wait_drawn((work[0], work[1] + TITLE_BAR_HEIGHT * s, work[2],
                                work[3] - TITLE_BAR_HEIGHT * s), "the game page")
            self.shot(desktop, "title-bar", (0, 0, work[2], TITLE_BAR_HEIGHT * s))

            # Its size toggle, found in window pixels, gives the centred window of its own size.
            desktop.click((logical[0] - 55 + 13) * s, 14 * s)
            own = (((logical[0] - GAME_OWN[0]) // 2) * s, ((logical[1] - GAME_OWN[1]) // 2) * s,
                   GAME_OWN[0] * s, GAME_OWN[1] * s)
            harness.wait_for(lambda: desktop.geometry(game) == own, 10, 0.2,
                             "game window of its own size")
        return self


class HiDpi(unittest.TestCase):
    reference = None

    @classmethod
    def setUpClass(cls):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import",
                              "convert", "compare")

    def one(self):
        if HiDpi.reference is None:
            HiDpi.reference = Road(self, "scale1").run()
        return HiDpi.reference

    def test_scale_2_shows_the_same_windows_at_twice_the_size(self):
        one = self.one()
        two = Road(self, "scale2", scale=2).run()
        # Nothing of the colour key shows, at either scale.
        self.assertLess(key_fraction(one.shots["login"]), 0.001)
        self.assertLess(key_fraction(two.shots["login"]), 0.001)
        # The same pictures, twice the size: brought back to the unscaled size, they match the
        # unscaled ones (sharper art at twice the size averages to the same picture).
        for what, limit in (("login", 0.02), ("title-bar", 0.03)):
            got = difference(halved(two.shots[what], two.path(what + "-halved")), one.shots[what])
            self.assertLess(got, limit, "%s differs from the unscaled one by %.4f" % (what, got))

        # Where the skin has art at twice the size, that art is what shows, pixel for pixel
        # (blended at 254 over the key colour); unscaled, the picture itself.
        for road, art in ((one, "200.png"), (two, "200@2x.png")):
            got = difference(road.shots["service"], os.path.join(ART, art))
            self.assertLess(got, 0.01, "%s: the button differs from %s by %.4f"
                            % (road.name, art, got))

    def test_dpi_scale_leaves_the_skin_and_its_labels_as_they_are(self):
        one = self.one()
        dpi = Road(self, "dpi15", env={"GDK_DPI_SCALE": "1.5"}).run()
        row = {}
        for road in (one, dpi):
            row[road.name] = crop(road.shots["login"], BUTTON_ROW, road.path("button-row"))
        got = difference(row["scale1"], row["dpi15"])
        self.assertLess(got, 0.005, "the login window's frame differs by %.4f" % got)
        # The login page keeps its layout in its fixed area, where nothing scrolls.
        got = difference(one.shots["login"], dpi.shots["login"])
        self.assertLess(got, 0.02, "the login window differs by %.4f" % got)
        got = difference(one.shots["title-bar"], dpi.shots["title-bar"])
        self.assertLess(got, 0.005, "the game window's title bar differs by %.4f" % got)


if __name__ == "__main__":
    unittest.main()
