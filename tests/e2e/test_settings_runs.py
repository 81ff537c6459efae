"""Starts of the client without a desktop: the run counter, the install time and damaged
settings files, checked through the settings file."""

import os
import re
import stat
import subprocess
import threading
import unittest

import harness


class SettingsAcrossStarts(unittest.TestCase):
    def setUp(self):
        self.work = harness.workdir("settings")

    def run_client(self, *args):
        """Runs the client without a display: the silent modes end with 0, a normal start
        says that it has no display and ends with 1 before it reads its settings."""
        client = harness.Client(None, self.work, *args,
                                env={"DISPLAY": "", "WAYLAND_DISPLAY": ""})
        client.start()
        code = client.wait(30)
        log = open(os.path.join(self.work, "client.log")).read()
        if args:
            self.assertEqual(code, 0, log)
        else:
            self.assertEqual(code, 1, log)
            self.assertIn("display", log)
        return client

    def test_run_count_and_install_time(self):
        # A start that cannot open a window is not a run: it writes nothing at all.
        first = self.run_client()
        self.assertFalse(os.path.exists(first.ini_path))
        counted = self.run_client("/uninstallsucc")
        install = counted.settings()["Install"]["InstallTime"]
        self.assertRegex(install, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        self.assertEqual(counted.settings()["Common"]["RunCount"], "1")
        self.assertEqual(self.run_client().settings()["Common"]["RunCount"], "1")
        self.assertEqual(self.run_client("/setupsucc").settings()["Common"]["RunCount"], "1")
        self.assertEqual(self.run_client("/ShowDeskTop").settings()["Common"]["RunCount"], "1")
        last = self.run_client("/uninstallsucc").settings()
        self.assertEqual(last["Common"]["RunCount"], "2")
        self.assertEqual(last["Install"]["InstallTime"], install)

    def test_run_count_saturates(self):
        client = harness.Client(None, self.work)
        client.write_settings("[Common]\nRunCount=2147483647\n")
        for _ in range(2):
            self.run_client("/uninstallsucc")
            self.assertEqual(client.settings()["Common"]["RunCount"], "2147483647")

    def test_help_and_version_touch_nothing(self):
        """--help and --version print and end with 0 without the settings file, the network
        or the display; an unknown argument is named on stderr and otherwise ignored."""
        home = os.path.join(self.work, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home,
                   XDG_DATA_HOME=home, DISPLAY=":4242", http_proxy="http://192.0.2.1:9")
        cases = (
            (["--help"], "Usage: brisel", ""),
            (["-h", "--version"], "/ShowDeskTop", ""),
            (["--version"], "brisel 3.0.0.0", ""),
            (["--frobnicate", "--version"], "3.0.0.0", "--frobnicate"),
        )
        for args, out, err in cases:
            done = subprocess.run([harness.client_path()] + args, env=env, timeout=20,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.assertEqual(done.returncode, 0, (args, done.stderr))
            self.assertIn(out, done.stdout, args)
            if err:
                self.assertIn(err, done.stderr, args)
            else:
                self.assertEqual(done.stderr, "", args)
            self.assertEqual(os.listdir(home), [], args)

    def test_unknown_argument_is_ignored(self):
        client = self.run_client("--frobnicate", "/uninstallsucc")
        self.assertEqual(client.settings()["Common"]["RunCount"], "1")
        log = open(os.path.join(self.work, "client.log")).read()
        self.assertIn("unknown argument ignored: --frobnicate", log)

    def test_damaged_settings_files(self):
        client = harness.Client(None, self.work)
        for content in (os.urandom(4096), b"[Common]\nRefer=" + b"r" * 300 + b"\n",
                        b"[Common]\nRunCount=" + b"9" * (10 * 1024 * 1024)):
            os.makedirs(os.path.dirname(client.ini_path), exist_ok=True)
            with open(client.ini_path, "wb") as f:
                f.write(content)
            self.run_client("/ShowDeskTop")

    def test_starts_side_by_side_lose_no_count(self):
        """Four streams of starts at once (as an installer's run beside the player's): every
        start is counted once and no key of another writer is undone."""
        client = harness.Client(None, self.work)
        client.write_settings("[Common]\nRefer=kept\n")
        env = client.env()
        env.update({"DISPLAY": "", "WAYLAND_DISPLAY": ""})
        codes = []

        def stream():
            for _ in range(10):
                run = subprocess.run([harness.client_path(), "/uninstallsucc"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     timeout=60)
                codes.append(run.returncode)

        streams = [threading.Thread(target=stream) for _ in range(4)]
        for t in streams:
            t.start()
        for t in streams:
            t.join()
        self.assertEqual(codes, [0] * 40)
        settings = client.settings()
        self.assertEqual(settings["Common"]["RunCount"], "40")
        self.assertEqual(settings["Common"]["Refer"], "kept")
        self.assertRegex(settings["Install"]["GUID"], r"^[0-9A-F]{32}$")
        with open(client.ini_path) as f:
            self.assertEqual(len(re.findall(r"(?m)^GUID=", f.read())), 1)

    def test_what_the_settings_file_is(self):
        """A read-only file stays as it is but for the others' rights, which every start takes
        away; a link keeps pointing at its target, which is
        written; the temporary file of a killed write beside it is gone after the next start."""
        client = harness.Client(None, self.work)
        client.write_settings("[Common]\nRunCount=41\n")
        folder = os.path.dirname(client.ini_path)
        os.chmod(client.ini_path, 0o444)
        self.run_client("/uninstallsucc")
        with open(client.ini_path) as f:
            self.assertEqual(f.read(), "[Common]\nRunCount=41\n")
        self.assertEqual(stat.S_IMODE(os.stat(client.ini_path).st_mode), 0o400)

        target = os.path.join(self.work, "elsewhere.ini")
        os.rename(client.ini_path, target)
        os.chmod(target, 0o644)
        os.symlink(target, client.ini_path)
        leftover = target + ".Kq7mZ2"  # a write through the link that was killed
        with open(leftover, "w") as f:
            f.write("[Common]\nRunCount=")
        self.run_client("/uninstallsucc")
        self.assertTrue(os.path.islink(client.ini_path))
        with open(target) as f:
            self.assertIn("RunCount=42\n", f.read())
        self.assertFalse(os.path.exists(leftover))
        self.assertEqual(sorted(n for n in os.listdir(self.work) if n.startswith("elsewhere")),
                         ["elsewhere.ini", "elsewhere.ini.lock"])
        self.assertEqual(sorted(os.listdir(folder)), ["Brisel.ini", "Brisel.ini.lock"])


if __name__ == "__main__":
    unittest.main()
