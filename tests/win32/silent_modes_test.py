"""The silent runs of brisel.exe under Wine against the demo platform.

/setupsucc and /uninstallsucc send their beacons with this machine's identity (as
print_identity.exe computes it in the same Wine prefix and network) and end with 0, the settings
file lands in %APPDATA%\\Orlo游戏\\vmqt\\, and /ShowDeskTop ends with 0 and sends nothing.

Every run gets a Wine prefix of its own, copied from a template made once beside the build's
prefix, so that its wineserver (which owns Wine's sockets) lives in the test's private network
namespace with the demo platform (tests/e2e/harness.py: Network, DemoPlatform); without the
rights for a namespace the machine's loopback is used.

Environment: BRISEL_EXE, BRISEL_IDENTITY (the programs), BRISEL_WINE (wine64),
BRISEL_WINE_TEMPLATE (the template prefix's folder).
"""

import configparser
import fcntl
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

EXE = os.environ.get("BRISEL_EXE", "")
IDENTITY = os.environ.get("BRISEL_IDENTITY", "")
WINE = os.environ.get("BRISEL_WINE", "/usr/lib/wine/wine64")
TEMPLATE = os.environ.get("BRISEL_WINE_TEMPLATE", "")
WINESERVER = os.path.join(os.path.dirname(WINE), "wineserver")
RUN_SECONDS = 90  # one start of Wine on a loaded machine, with the beacon's own 8 s bound


def wine_env(prefix):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml="})
    return env


def ensure_template():
    """Makes the template prefix once (wineboot); concurrent runs wait for the first."""
    os.makedirs(os.path.dirname(TEMPLATE), exist_ok=True)
    with open(TEMPLATE + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(TEMPLATE, "system.reg")):
            return
        fresh = TEMPLATE + ".new"
        shutil.rmtree(fresh, ignore_errors=True)
        env = wine_env(fresh)
        subprocess.run([WINE, "wineboot", "--init"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        # A Chinese font for the system's dialogs, so that screenshots of message boxes read.
        subprocess.run([os.path.join(ROOT, "tests", "win32", "wine-prefix-fonts")], env=env, timeout=120)
        subprocess.run([WINESERVER, "--wait"], env=env,
                       timeout=120)
        if not os.path.exists(os.path.join(fresh, "system.reg")):
            raise RuntimeError("wineboot made no prefix in " + fresh)
        shutil.rmtree(TEMPLATE, ignore_errors=True)
        os.rename(fresh, TEMPLATE)


def query(entry):
    return urllib.parse.parse_qs(entry.get("query") or "", keep_blank_values=True)


class SilentRunsUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for name, value in (("BRISEL_EXE", EXE), ("BRISEL_IDENTITY", IDENTITY),
                            ("BRISEL_WINE_TEMPLATE", TEMPLATE)):
            if not value:
                raise RuntimeError(name + " is not set (ctest --preset windows sets it)")
        for program in (EXE, IDENTITY, WINE):
            if not os.path.exists(program):
                raise RuntimeError("missing: " + program)
        ensure_template()
        # Each step's cleanup is registered as soon as the step is done, so that a failing
        # start leaves no namespace, platform, wineserver or folder behind.
        cls.work = tempfile.mkdtemp(prefix="brisel-win32-silent-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.prefix = os.path.join(cls.work, "prefix")
        shutil.copytree(TEMPLATE, cls.prefix, symlinks=True)
        cls.net = harness.Network().__enter__()
        cls.addClassCleanup(cls.net.__exit__, None, None, None)
        cls.demo = harness.DemoPlatform(cls.work, network=cls.net).__enter__()
        cls.addClassCleanup(cls.demo.__exit__, None, None, None)
        # One wineserver for every run (it would otherwise end, and Wine's services with it,
        # after each), started in the namespace: Wine's sockets are made there.
        subprocess.run(cls.net.prefix + [WINESERVER, "-p"], env=wine_env(cls.prefix),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=True)
        cls.addClassCleanup(subprocess.run, [WINESERVER, "-k"], env=wine_env(cls.prefix),
                            timeout=60)
        code, output = cls.run_wine(IDENTITY)
        cls.identity = output.strip()
        if code != 0 or not cls.identity:
            raise RuntimeError("print_identity.exe computed no hardware id: " + output)

    @classmethod
    def run_wine(cls, program, *args):
        """Runs program under Wine; returns (exit code, output). The output goes through a file:
        Wine's services, which the first run starts, would hold a pipe open."""
        cls.runs = getattr(cls, "runs", 0) + 1
        log = os.path.join(cls.work, "run-%d.log" % cls.runs)
        with open(log, "w") as out:
            code = subprocess.run(cls.net.prefix + [WINE, program] + list(args),
                                  env=wine_env(cls.prefix), stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=subprocess.STDOUT,
                                  timeout=RUN_SECONDS).returncode
        with open(log, encoding="utf-8", errors="replace") as out:
            return code, out.read()

    def setUp(self):
        # Every case starts without settings.
        for folder in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData",
                                             "Roaming", "Orlo游戏")):
            shutil.rmtree(folder)

    def run_client(self, *args):
        code, output = self.run_wine(EXE, *args)
        self.assertEqual(code, 0, "brisel.exe %s ended with %d:\n%s"
                         % (" ".join(args), code, output))

    def settings_paths(self):
        return glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData", "Roaming",
                                      "*", "*", "Brisel.ini"))

    def settings(self):
        paths = self.settings_paths()
        self.assertEqual(len(paths), 1, "settings files: %r" % paths)
        self.assertEqual(os.path.relpath(paths[0], self.prefix).split(os.sep)[3:],
                         ["AppData", "Roaming", "Orlo游戏", "vmqt", "Brisel.ini"])
        with open(paths[0], "rb") as f:
            raw = f.read()
        text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") \
            else raw.decode("utf-8-sig")
        parser = configparser.ConfigParser(strict=False, interpolation=None)
        parser.optionxform = str
        parser.read_string(text)
        return parser

    def beacons(self):
        return self.demo.requests("/ps.gif")

    def last_beacon(self, before):
        sent = self.beacons()
        self.assertGreater(len(sent), before, "no beacon reached the collector; requests: %r"
                           % self.demo.requests())
        return query(sent[-1])

    def test_install_then_uninstall(self):
        before = len(self.beacons())
        self.run_client("/setupsucc")
        values = self.last_beacon(before)
        install = self.settings()["Install"]
        self.assertRegex(install["GUID"], r"^[0-9A-F]{32}$")
        self.assertRegex(install["InstallTime"], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        for key, expected in (("at", "2"), ("e4", install["GUID"]), ("e5", self.identity),
                              ("e9", install["InstallTime"]), ("e8", "3000")):
            with self.subTest(key=key):
                self.assertEqual(values.get(key), [expected])
        self.assertNotIn("e7", values)
        # The install run is no run of the client.
        self.assertFalse(self.settings().has_option("Common", "RunCount"))

        before = len(self.beacons())
        self.run_client("/uninstallsucc")
        values = self.last_beacon(before)
        for key, expected in (("at", "6"), ("e4", install["GUID"]), ("e5", self.identity),
                              ("e7", "1")):  # uninstalled on the install day
            with self.subTest(key=key):
                self.assertEqual(values.get(key), [expected])
        after = self.settings()
        self.assertEqual(after["Install"]["GUID"], install["GUID"])
        self.assertEqual(after["Common"]["RunCount"], "1")

    def test_show_desktop_ends_with_zero_and_sends_nothing(self):
        before = len(self.demo.requests())
        self.run_client("/ShowDeskTop")
        self.assertEqual(self.demo.requests()[before:], [])

    def test_help_and_version_reach_a_redirected_output(self):
        """The program of the windows subsystem writes its help and version into a file it is
        given as its output, as UTF-8, names an unknown argument, and touches no settings."""
        before = len(self.demo.requests())
        code, output = self.run_wine(EXE, "--frobnicate", "--version")
        self.assertEqual(code, 0, output)
        self.assertEqual(output.splitlines(),
                         ["brisel: unknown argument ignored: --frobnicate", "brisel 3.0.0.0"])
        code, output = self.run_wine(EXE, "--help")
        self.assertEqual(code, 0, output)
        self.assertIn("Usage: brisel", output)
        self.assertIn("Settings: %APPDATA%\\Orlo游戏\\vmqt\\Brisel.ini.", output)
        self.assertEqual(self.settings_paths(), [])
        self.assertEqual(self.demo.requests()[before:], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
