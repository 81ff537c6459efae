"""The version check and the verified self-upgrade, and the three silent run modes, end to
end against the demo platform."""

import os
import shutil
import time
import unittest

import harness


def demo_installer():
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(harness.client_path()))),
                        "demo", "Orlovmqt.exe")
    if not os.path.exists(path):
        raise RuntimeError("the signed demo installer is not built: " + path)
    return path


def installer_report(*logs):
    """What the demo installer said on standard error of how it was started, from the first log
    that holds it (the client's log, or an elevation broker's): its argv0, cwd, env (a dict),
    fds (a list of numbers) and record ("uid=... args=..."); None when it did not run."""
    for log in logs:
        if not os.path.exists(log):
            continue
        report = {"env": {}}
        with open(log, errors="replace") as f:
            for line in f:
                if not line.startswith("demo-installer: "):
                    continue
                text = line[len("demo-installer: "):].rstrip("\n")
                if text.startswith("env "):
                    name, _, value = text[4:].partition("=")
                    report["env"][name] = value
                elif text.startswith("fds="):
                    report["fds"] = sorted(int(n) for n in text[4:].split(",") if n.isdigit())
                elif text.startswith(("argv0=", "cwd=")):
                    key, _, value = text.partition("=")
                    report[key] = value
                elif text.startswith("uid="):
                    report["record"] = text + "\n"
        if "record" in report:
            return report
    return None


def await_installer_report(*logs, timeout=10):
    return harness.wait_for(lambda: installer_report(*logs), timeout, what="the installer's report")


class Upgrade(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop")
        self.work = harness.workdir("upgrade")

    def run_client(self, desktop, net, installer, answer=True):
        with harness.DemoPlatform(self.work, "--current-version", "3.0.1.0",
                                  "--installer", installer, network=net) as demo:
            client = harness.Client(desktop, self.work, network=net)
            client.start()
            try:
                prompt = harness.wait_for(
                    lambda: [w for w in desktop.windows() if desktop.title(w) == "升级提醒"]
                    or client.proc.poll() is not None, 30, 0.2, "the upgrade prompt")
                if answer and prompt is not True:
                    desktop.answer(prompt[0])
                return client, demo, prompt
            except TimeoutError:
                client.stop()
                raise

    def upgrade_dir(self, client):
        return os.path.join(os.path.dirname(client.ini_path), "Upgrade")

    def test_upgrade_offered_once_and_verified(self):
        with harness.Desktop() as desktop, harness.Network() as net:
            client, demo, prompt = self.run_client(desktop, net, demo_installer())
            self.assertIsNot(prompt, True, "the client ended without asking (%s): %s" % (
                client.proc.poll(), open(os.path.join(self.work, "client.log")).read()[-2000:]))
            self.assertEqual(client.wait(30), 0)
            report = await_installer_report(os.path.join(self.work, "client.log"))
            self.assertIn("args=/S /VXUPGRADE", report["record"])
            with open(os.path.join(self.upgrade_dir(client), "LastUpgrade.ini")) as f:
                self.assertIn("lastUpgradeVer=3.0.1.0", f.read())

            # The next start offers nothing: the version was handed to the installer already.
            second = os.path.join(self.work, "second")
            os.makedirs(second)
            with harness.DemoPlatform(second, "--current-version", "3.0.1.0",
                                      "--installer", demo_installer(), network=net) as demo2:
                again = harness.Client(desktop, self.work, network=net).start()
                try:
                    harness.wait_for(lambda: demo2.requests("/Orlo/vmqt/official/app.ini"), 30,
                                     what="version file")
                    # Nothing of the client's shows that it has read the answer and let it be.
                    time.sleep(harness.SETTLE)
                    self.assertFalse([w for w in desktop.windows()
                                      if desktop.title(w) == "升级提醒"])
                    self.assertFalse(demo2.requests("/Orlo/vmqt/official/Orlovmqt.exe"))
                    self.assertIsNone(again.proc.poll())
                finally:
                    again.stop()

    def test_tampered_installer_is_deleted_and_the_windows_come_back(self):
        tampered = os.path.join(self.work, "tampered.exe")
        shutil.copy(demo_installer(), tampered)
        with open(tampered, "r+b") as f:
            f.seek(100)
            byte = f.read(1)
            f.seek(100)
            f.write(bytes([byte[0] ^ 0xFF]))
        with harness.Desktop() as desktop, harness.Network() as net:
            client, demo, prompt = self.run_client(desktop, net, tampered)
            try:
                harness.wait_for(lambda: demo.requests("/Orlo/vmqt/official/Orlovmqt.exe"), 30,
                                 what="installer fetched")
                mine = lambda: [w for w in desktop.windows(pid=client.proc.pid)
                                if desktop.title(w) == "Umbrath"]
                harness.wait_for(lambda: len(mine()) >= 2, 20, 0.2, "the windows back")
                self.assertIsNone(client.proc.poll())
                upgrader = os.path.join(self.upgrade_dir(client), "KopaBriselUpgrade.exe")
                self.assertFalse(os.path.exists(upgrader))
                self.assertIsNone(installer_report(os.path.join(self.work, "client.log")))
                self.assertFalse(os.path.exists(os.path.join(self.upgrade_dir(client),
                                                             "LastUpgrade.ini")))
            finally:
                client.stop()


class SilentModes(unittest.TestCase):
    def setUp(self):
        self.work = harness.workdir("silent")

    def run_silent(self, net, *args, settings=None, display=None):
        env = {"DISPLAY": display or "", "WAYLAND_DISPLAY": ""}
        client = harness.Client(None, self.work, *args, env=env, network=net)
        if settings:
            client.write_settings(settings)
        client.start()
        self.assertEqual(client.wait(30), 0)
        return client

    def test_install_and_uninstall_beacons(self):
        with harness.Network() as net, harness.DemoPlatform(self.work, network=net) as demo:
            client = self.run_silent(net, "/setupsucc")
            beacon = demo.requests("/ps.gif")[-1]
            values = harness.query(beacon)
            settings = client.settings()
            self.assertEqual(values["at"], ["2"])
            self.assertEqual(values["e4"], [settings["Install"]["GUID"]])
            self.assertEqual(values["e9"], [settings["Install"]["InstallTime"]])
            self.assertEqual(values["e8"], ["3000"])
            self.assertNotIn("RunCount", settings["Common"] if settings.has_section("Common")
                             else {})
            # The space of the install time travels percent-encoded.
            self.assertIn("%20", beacon["query"])

            client.write_settings(open(client.ini_path, encoding="utf-8").read()
                                  .replace("[Install]", "[Install]\nInstallType=1"))
            self.run_silent(net, "/setupsucc")
            self.assertEqual(harness.query(demo.requests("/ps.gif")[-1])["at"], ["3"])

            self.run_silent(net, "/uninstallsucc")
            values = harness.query(demo.requests("/ps.gif")[-1])
            self.assertEqual(values["at"], ["6"])
            self.assertEqual(values["e7"], ["1"])  # uninstalled on the install day

    def test_runs_end_when_the_collector_is_down(self):
        with harness.Network() as net:
            started = time.monotonic()
            self.run_silent(net, "/setupsucc")
            self.run_silent(net, "/uninstallsucc")
            self.assertLess(time.monotonic() - started, 20)

    def test_runs_end_within_their_bound_when_the_collector_stalls(self):
        # A collector that accepts and never answers, and one that sends a byte every 5 s:
        # neither is silent long enough for a no-data limit, and both would hold a run forever.
        tmp = os.path.join(self.work, "tmp")
        for mode, fault, answer in (("/setupsucc", ("--delay", "stats:/ps.gif=600"),
                                     "InstallStat.tmp"),
                                    ("/uninstallsucc", ("--trickle", "stats:/ps.gif=5"),
                                     "UninstallStat.tmp")):
            demo_dir = os.path.join(self.work, mode.strip("/"))
            os.makedirs(demo_dir)
            with self.subTest(mode=mode, fault=fault[0]), harness.Network() as net, \
                    harness.DemoPlatform(demo_dir, *fault, network=net) as demo:
                started = time.monotonic()
                self.run_silent(net, mode)
                took = time.monotonic() - started
                # The beacon's 8 s, plus start and end of the process on a loaded machine.
                self.assertGreater(took, 7)
                self.assertLess(took, 15)
                self.assertFalse(os.path.exists(os.path.join(tmp, answer)))
                if fault[0] == "--trickle":
                    self.assertTrue(demo.requests("/ps.gif"))

    def test_beacon_answer_never_goes_through_a_planted_link(self):
        # Another user's link in the temporary folder, aimed at a file of the client's user.
        tmp = os.path.join(self.work, "tmp")
        os.makedirs(tmp, exist_ok=True)
        target = os.path.join(self.work, "precious")
        with open(target, "w") as f:
            f.write("precious")
        link = os.path.join(tmp, "InstallStat.tmp")
        os.symlink(target, link)
        if os.geteuid() == 0:
            os.lchown(link, 65534, 65534)
        with harness.Network() as net, harness.DemoPlatform(self.work, network=net) as demo:
            self.run_silent(net, "/setupsucc")
            self.assertTrue(demo.requests("/ps.gif"))
        with open(target) as f:
            self.assertEqual(f.read(), "precious")
        if os.geteuid() == 0:
            self.assertEqual(os.readlink(link), target)  # another user's name stays

    def test_show_desktop_toggles_once(self):
        harness.require_tools("Xvfb", "openbox", "xprop")
        with harness.Desktop() as desktop:
            before = desktop.xprop_root("_NET_SHOWING_DESKTOP")
            client = harness.Client(desktop, self.work, "/ShowDeskTop")
            client.start()
            self.assertEqual(client.wait(20), 0)
            # The run ends once the request is with the X server; the window manager answers
            # it in its own time.
            def shown():
                value = desktop.xprop_root("_NET_SHOWING_DESKTOP")
                return value if "= 1" in value else None
            after = harness.wait_for(shown, 10, 0.05, "the desktop shown")
            self.assertNotEqual(before.strip(), after.strip())
            self.assertIn("= 1", after)
            self.assertFalse(desktop.windows(name="Umbrath"))
            self.assertNotIn("RunCount", client.settings()["Common"]
                             if client.settings().has_section("Common") else {})


if __name__ == "__main__":
    unittest.main()
