"""Starts of the client without a desktop: the run counter, the install time and damaged
settings files, checked through the settings file."""

import os
import re
import subprocess
import unittest

import harness


class SettingsAcrossStarts(unittest.TestCase):
    def setUp(self):
        self.work = harness.workdir("settings")

    def run_client(self, *args):
        """Runs the client without a display: the silent modes end with 0, a normal start
        says that it has no display and ends with 1, after reading its settings."""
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
        first = self.run_client()
        install = first.settings()["Install"]["InstallTime"]
        self.assertRegex(install, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        self.assertEqual(self.run_client().settings()["Common"]["RunCount"], "2")
        self.assertEqual(self.run_client("/setupsucc").settings()["Common"]["RunCount"], "2")
        self.assertEqual(self.run_client("/ShowDeskTop").settings()["Common"]["RunCount"], "2")
        last = self.run_client("/uninstallsucc").settings()
        self.assertEqual(last["Common"]["RunCount"], "3")
        self.assertEqual(last["Install"]["InstallTime"], install)

    def test_damaged_settings_files(self):
        client = harness.Client(None, self.work)
        for content in (os.urandom(4096), b"[Common]\nRefer=" + b"r" * 300 + b"\n",
                        b"[Common]\nRunCount=" + b"9" * (10 * 1024 * 1024)):
            os.makedirs(os.path.dirname(client.ini_path), exist_ok=True)
            with open(client.ini_path, "wb") as f:
                f.write(content)
            self.run_client("/ShowDeskTop")


if __name__ == "__main__":
    unittest.main()
