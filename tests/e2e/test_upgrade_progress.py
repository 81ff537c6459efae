"""While the installer downloads, the player sees a small window with the percentage that has
arrived and a 取消 that stops the transfer, deletes the part and gives the windows back; and the
process the installer runs as takes nothing from the user (a fixed argv[0], "/", its own small
environment, nothing open beyond 0 to 2), so a link planted beside the downloaded file is never
written through."""

import os
import shutil
import time
import unittest

import harness
from test_upgrade_and_silent import demo_installer, installer_report, await_installer_report
from test_upgrade_attacks import NOBODY, RootPkexec

INSTALLER = "/Orlo/vmqt/official/Orlovmqt.exe"
NAME = "KopaBriselUpgrade.exe"
PROGRESS_SIZE = (320, 110)
ROOT_ENV = {"HOME", "LANG", "LOGNAME", "PATH", "USER"}


class UpgradeProgress(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "import", "setpriv")
        self.work = harness.workdir("upgrade-progress")

    def log(self):
        return getattr(self, "work_log", None) or os.path.join(self.work, "client.log")

    def start(self, desktop, client):
        mine = lambda: sorted(desktop.geometry(w) for w in desktop.windows(pid=client.proc.pid)
                              if desktop.title(w) == "Umbrath")
        prompt = harness.wait_for(
            lambda: [w for w in desktop.windows() if desktop.title(w) == "升级提醒"]
            or client.proc.poll() is not None, 30, 0.2, "the upgrade prompt")
        if prompt is True:
            with open(self.log(), errors="replace") as f:
                self.fail("the client ended: " + f.read()[-2000:])
        shown = mine()
        self.assertEqual(len(shown), 2)
        desktop.answer(prompt[0])
        return mine, shown

    def cancel_run(self, way):
        """One upgrade whose download the player stops, by 取消 or by closing the window."""
        work = os.path.join(self.work, way)
        os.makedirs(work)
        # About 5 KB a second: the 180 KB installer would take half a minute.
        with harness.Desktop() as desktop, harness.Network() as net, \
                harness.DemoPlatform(work, "--current-version", "3.0.1.0",
                                     "--installer", demo_installer(),
                                     "--trickle", INSTALLER + "=0.0002", network=net) as demo, \
                harness.Client(desktop, work, network=net) as client:
            self.work_log = os.path.join(work, "client.log")
            mine, shown = self.start(desktop, client)
            part = os.path.join(os.path.dirname(client.ini_path), "Upgrade", NAME)
            # The login and background windows make way for the progress window alone.
            windows = harness.wait_for(
                lambda: [w for w in desktop.windows(pid=client.proc.pid)
                         if desktop.geometry(w)[2:] == PROGRESS_SIZE] if len(mine()) == 1
                else None, 15, 0.1, "the progress window alone")
            progress = desktop.geometry(windows[0])
            harness.wait_for(lambda: demo.requests(INSTALLER), 10, what="the installer asked for")
            harness.wait_for(lambda: os.path.exists(part) and os.path.getsize(part) > 20000,
                             20, 0.1, "a part of the installer")
            desktop.wait_drawn(progress, "the progress window")
            desktop.screenshot(os.path.join(work, "progress.png"))

            t0 = time.monotonic()
            if way == "click":
                # 取消, where the window shows it.
                desktop.click(progress[0] + 160, progress[1] + 79)
            else:
                # The window manager's close (openbox: Alt+F4 on the active window).
                desktop.run("xdotool", "windowactivate", "--sync", str(windows[0]), check=False)
                desktop.key("alt+F4")
            harness.wait_for(lambda: mine() == shown, 5, 0.1, "the windows back")
            self.assertLess(time.monotonic() - t0, 5)
            harness.wait_for(lambda: not os.path.exists(part), 5, 0.1, "the part deleted")
            # The transfer has stopped: nothing of it comes back, and nothing was started. No
            # event tells of a transfer that goes on unseen.
            time.sleep(harness.SETTLE)
            self.assertFalse(os.path.exists(part))
            self.assertIsNone(client.proc.poll())
            self.assertEqual(len(demo.requests(INSTALLER)), 1)
            self.assertIsNone(installer_report(self.work_log))
            self.assertFalse(os.path.exists(os.path.join(os.path.dirname(part),
                                                         "LastUpgrade.ini")))
            desktop.screenshot(os.path.join(work, "back.png"))

    def test_progress_window_and_its_cancel(self):
        for way in ("click", "close"):
            with self.subTest(way=way):
                self.cancel_run(way)

    def root_start(self, user):
        """One upgrade to its end, the client as root or as user through the root helper, with
        a link where an installer that writes beside $0 would write; what the installer said."""
        work = os.path.join(self.work, "root" if user is None else "user")
        os.makedirs(work)
        os.chmod(self.work, 0o755)  # the client's user reaches its folder
        target_dir = harness.scratch("brisel-root-only-")  # 0700, root's
        self.addCleanup(shutil.rmtree, target_dir, True)
        target = os.path.join(target_dir, "written-as-root")
        env, broker, logs = {"BRISEL_USER_SETTING": "from the user"}, None, [
            os.path.join(work, "client.log")]
        if user is not None:
            bin_dir = os.path.join(work, "bin")
            os.makedirs(bin_dir)
            broker = RootPkexec(bin_dir)
            self.addCleanup(broker.close)
            env["PATH"] = bin_dir + os.pathsep + os.environ["PATH"]
            logs.append(broker.log)
        with harness.Desktop() as desktop, harness.Network() as net, \
                harness.DemoPlatform(work, "--current-version", "3.0.1.0",
                                     "--installer", demo_installer(), network=net):
            client = harness.Client(desktop, work, env=env, network=net, user=user)
            upgrade = os.path.join(os.path.dirname(client.ini_path), "Upgrade")
            os.makedirs(upgrade)
            os.symlink(target, os.path.join(upgrade, "demo-installer.log"))
            client.start()
            try:
                self.work_log = logs[0]
                self.start(desktop, client)
                self.assertEqual(client.wait(30), 0)
                report = await_installer_report(*logs)
            finally:
                client.stop()
        self.assertFalse(os.path.lexists(target), "written through the planted link")
        return report

    def test_the_installer_takes_nothing_from_the_user(self):
        for user in (None, NOBODY):
            with self.subTest(client="root" if user is None else "user"):
                report = self.root_start(user)
                self.assertRegex(report["record"], r"uid=0 .*args=/S /VXUPGRADE\n")
                self.assertEqual(report["argv0"], "KopaBriselUpgrade")
                self.assertEqual(report["cwd"], "/")
                self.assertEqual(report["fds"], [0, 1, 2])
                self.assertEqual(set(report["env"]), ROOT_ENV, report["env"])
                self.assertEqual(report["env"]["PATH"],
                                 "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin")


if __name__ == "__main__":
    unittest.main()
