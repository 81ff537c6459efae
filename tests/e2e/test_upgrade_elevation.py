"""The self-upgrade of a client that is not root: the installer is started through pkexec,
here a stand-in first on PATH that records how it was asked and then allows (it replaces itself
by the program, as pkexec does) or declines (it ends with 126 after a while, as pkexec does when
the user dismisses the question)."""

import os
import time
import unittest

import harness
from test_upgrade_and_silent import await_installer_report, demo_installer, installer_report

NOBODY = 65534
ALLOW = 'exec "$@"'
DECLINE = "sleep 2\nexit 126"


class NonRootUpgrade(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "setpriv")
        self.work = harness.workdir("elevate")
        self.asked = os.path.join(self.work, "pkexec.log")

    def upgrade(self, answer, check):
        bin_dir = os.path.join(self.work, "bin")
        os.makedirs(bin_dir)
        with open(os.path.join(bin_dir, "pkexec"), "w") as f:
            f.write('#!/bin/sh\necho "$@" >> %s\n%s\n' % (self.asked, answer))
        os.chmod(os.path.join(bin_dir, "pkexec"), 0o755)
        with harness.Desktop() as desktop, harness.Network() as net, \
                harness.DemoPlatform(self.work, "--current-version", "3.0.1.0",
                                     "--installer", demo_installer(), network=net):
            env = {"PATH": bin_dir + os.pathsep + os.environ["PATH"]}
            client = harness.Client(desktop, self.work, env=env, network=net, user=NOBODY)
            client.start()
            try:
                mine = lambda: sorted(
                    desktop.geometry(w) for w in desktop.windows(pid=client.proc.pid)
                    if desktop.title(w) == "Umbrath")
                prompt = harness.wait_for(
                    lambda: [w for w in desktop.windows() if desktop.title(w) == "升级提醒"]
                    or client.proc.poll() is not None, 30, 0.2, "the upgrade prompt")
                self.assertIsNot(prompt, True, "the client ended: " + self.log())
                shown = mine()
                self.assertEqual(len(shown), 2)
                desktop.answer(prompt[0])
                check(client, shown, mine)
            finally:
                client.stop()

    def log(self):
        with open(os.path.join(self.work, "client.log"), errors="replace") as f:
            return f.read()[-2000:]

    def upgrade_file(self, client, name):
        return os.path.join(os.path.dirname(client.ini_path), "Upgrade", name)

    def test_allowed_elevation_starts_the_installer(self):
        def check(client, shown, mine):
            self.assertEqual(client.wait(30), 0, self.log())
            # pkexec is asked for the root-owned helper, which is given the file and the version
            # it must have been signed for, and nothing else.
            helper = os.path.join(os.path.dirname(harness.client_path()), "brisel-upgrade-helper")
            with open(self.asked) as f:
                self.assertEqual(f.read(), "%s %s 3.0.1.0\n" % (
                    os.path.realpath(helper), self.upgrade_file(client, "KopaBriselUpgrade.exe")))
            report = await_installer_report(os.path.join(self.work, "client.log"))
            self.assertRegex(report["record"], r"uid=%d .*args=/S /VXUPGRADE\n" % NOBODY)
            with open(self.upgrade_file(client, "LastUpgrade.ini")) as f:
                self.assertIn("lastUpgradeVer=3.0.1.0", f.read())
        self.upgrade(ALLOW, check)

    def test_declined_elevation_brings_the_windows_back(self):
        def check(client, shown, mine):
            harness.wait_for(lambda: os.path.exists(self.asked), 30, what="pkexec asked")
            # Hidden while the question is open (the download's progress window gone too), back
            # where they were once it is declined.
            harness.wait_for(lambda: not mine(), 5, 0.1, "the windows hidden")
            harness.wait_for(lambda: mine() == shown, 15, 0.2, "the windows back")
            # An installer started all the same would report within this; nothing else tells.
            time.sleep(harness.SETTLE)
            self.assertIsNone(client.proc.poll(), self.log())
            self.assertFalse(os.path.exists(self.upgrade_file(client, "LastUpgrade.ini")))
            self.assertIsNone(installer_report(os.path.join(self.work, "client.log")))
        self.upgrade(DECLINE, check)


if __name__ == "__main__":
    unittest.main()
