"""What the client keeps on disk is the player's alone: the folders and files it makes after a
login and a game, whatever the umask, and pipes planted in the settings places, which must not
hold a start."""

import os
import stat
import time
import unittest

import harness


class PrivateFiles(unittest.TestCase):
    def setUp(self):
        self.work = harness.workdir("private")

    def places(self, client):
        """The client's own folders: settings, web data and cache."""
        return [os.path.dirname(client.ini_path),
                os.path.join(client.home, ".local", "share", "brisel"),
                os.path.join(client.home, ".cache", "brisel")]

    def check_modes(self, client, umask):
        top = self.places(client)
        for place in top + [os.path.join(top[0], "Upgrade")]:
            self.assertTrue(os.path.isdir(place), place)
            self.assertEqual(stat.S_IMODE(os.lstat(place).st_mode), 0o700, (place, umask))
        named = [client.ini_path, client.ini_path + ".lock",
                 os.path.join(top[0], "cookies.sqlite")]
        for name in named:
            self.assertEqual(stat.S_IMODE(os.lstat(name).st_mode), 0o600, (name, umask))
        # Below the private folders the web processes' own files take the umask; none of them
        # is reachable by another user, since every folder on the way is closed to others.
        seen = 0
        for place in top:
            for folder, dirs, files in os.walk(place):
                for name in files:
                    mode = os.lstat(os.path.join(folder, name)).st_mode
                    self.assertFalse(mode & stat.S_IWOTH, (folder, name, oct(mode)))
                    seen += 1
        self.assertGreater(seen, 3)
        # The statistics answers in the temporary folder are private too.
        tmp = os.path.join(client.workdir, "tmp")
        answers = [n for n in os.listdir(tmp) if n.endswith(".tmp")]
        self.assertTrue(answers, os.listdir(tmp))
        for name in answers:
            self.assertEqual(stat.S_IMODE(os.lstat(os.path.join(tmp, name)).st_mode), 0o600,
                             (name, umask))

    def test_modes_after_a_login_and_a_game(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo")
        for umask in (0o022, 0o002):
            work = os.path.join(self.work, "umask-%o" % umask)
            os.makedirs(work)
            before = os.umask(umask)
            try:
                with harness.Desktop() as desktop, harness.Network() as net, \
                        harness.DemoPlatform(work, "--auto-login", "form", "--auto-delay", "1",
                                             network=net) as demo, \
                        harness.Client(desktop, work, network=net) as client:
                    os.umask(before)
                    work_area = desktop.work_area()
                    harness.wait_for(
                        lambda: [w for w in harness.client_windows(desktop, client)
                                 if desktop.geometry(w)[2:] == (work_area[2], work_area[3])],
                        40, 0.2, "game window")
                    harness.wait_for(lambda: demo.requests("/game/play.html"), 15,
                                     what="game page")
                    harness.wait_for(lambda: demo.requests("/ps.gif"), 15, what="beacon")
                    tmp = os.path.join(client.workdir, "tmp")
                    harness.wait_for(
                        lambda: os.path.exists(os.path.join(self.places(client)[0],
                                                            "cookies.sqlite"))
                        and [n for n in os.listdir(tmp) if n.endswith(".tmp")], 15, 0.1,
                        "the cookie store and the statistics answer on disk")
                    client.stop()
                    self.check_modes(client, umask)
            finally:
                os.umask(before)

    def test_existing_folders_and_files_are_tightened(self):
        """Folders and files an earlier version left open to others are closed at the start;
        a link in the settings file's place is not followed for that."""
        client = harness.Client(None, self.work)
        client.write_settings("[Common]\nRunCount=1\n")
        folder = os.path.dirname(client.ini_path)
        os.chmod(folder, 0o755)
        os.chmod(client.ini_path, 0o644)
        os.makedirs(os.path.join(folder, "Upgrade"), mode=0o755)
        os.chmod(os.path.join(folder, "Upgrade"), 0o755)
        with harness.Network() as net:
            silent = harness.Client(None, self.work, "/uninstallsucc", network=net,
                                    env={"DISPLAY": "", "WAYLAND_DISPLAY": ""})
            silent.start()
            self.assertEqual(silent.wait(30), 0)
        self.assertEqual(stat.S_IMODE(os.lstat(folder).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.lstat(client.ini_path).st_mode), 0o600)

    def test_pipes_in_the_settings_places_end_a_silent_run_at_once(self):
        client = harness.Client(None, self.work)
        folder = os.path.dirname(client.ini_path)
        for planted in ("Brisel.ini", "Brisel.ini.lock"):
            os.makedirs(folder, exist_ok=True)
            for name in os.listdir(folder):
                path = os.path.join(folder, name)
                if not os.path.isdir(path):
                    os.unlink(path)
            fifo = os.path.join(folder, planted)
            os.mkfifo(fifo, 0o666)
            if planted.endswith(".lock") and os.geteuid() == 0:
                os.chown(fifo, 65534, 65534)  # another user's
            for mode in ("/uninstallsucc", "/setupsucc", "/ShowDeskTop"):
                with harness.Network() as net:
                    silent = harness.Client(None, self.work, mode, network=net,
                                            env={"DISPLAY": "", "WAYLAND_DISPLAY": ""})
                    start = time.monotonic()
                    silent.start()
                    try:
                        code = silent.wait(20)
                    finally:
                        silent.stop()
                    took = time.monotonic() - start
                self.assertEqual(code, 0, (planted, mode))
                # A second on an idle machine; more room for a loaded one.
                self.assertLess(took, 5, (planted, mode))
                self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode), (planted, mode))


if __name__ == "__main__":
    unittest.main()
