"""Attacks on the self-upgrade, against the real client and the demo platform: an old signed
installer offered for a newer version (rollback) and a version file announcing a version nobody
signed (poisoning the upgrade record) start nothing and write no record. And a failed upgrade
that began after the player entered the game leaves the login and background windows hidden
behind the game window.

UpgradeRuns is shared with test_upgrade_swap, which swaps the installer along its road."""

import ctypes
import os
import select
import shutil
import struct
import threading
import subprocess
import time
import unittest

import harness
from test_upgrade_and_silent import await_installer_report, demo_installer, installer_report

NOBODY = 65534
NAME = "KopaBriselUpgrade.exe"
VERSION_FILE = "/Orlo/vmqt/official/app.ini"
INSTALLER = "/Orlo/vmqt/official/Orlovmqt.exe"

IN_ACCESS, IN_CLOSE_WRITE, IN_CLOSE_NOWRITE, IN_OPEN = 0x1, 0x8, 0x10, 0x20
EVENT_NAMES = {IN_ACCESS: "read", IN_CLOSE_WRITE: "written", IN_CLOSE_NOWRITE: "closed",
               IN_OPEN: "opened"}


class Inotify:
    """The events on one file name inside a folder, through the C library."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        mask = IN_ACCESS | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_OPEN
        if self.libc.inotify_add_watch(self.fd, folder.encode(), mask) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")

    def events(self, timeout):
        """(mask, name) pairs that arrived within timeout seconds."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return []
        data = os.read(self.fd, 65536)
        out, at = [], 0
        while at < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
            out.append((mask, name))
            at += 16 + length
        return out

    def close(self):
        os.close(self.fd)


class Road:
    """The moments of the installer's road that the watcher reports: written by the download,
    then each open by the client (and the helper), its first read, and its close."""

    def __init__(self, folder):
        self.inotify = Inotify(folder)
        self.seen = []
        self.stop = False
        self.swap_at, self.swap = None, None
        self.swapped_after = None
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        reading = False
        while not self.stop:
            for mask, name in self.inotify.events(0.05):
                if name != NAME:
                    continue
                moment = None
                if mask & IN_OPEN:
                    moment, reading = "opened", True
                elif mask & IN_ACCESS and reading:
                    moment, reading = "read", False
                elif mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE):
                    moment, reading = EVENT_NAMES[mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)], False
                if moment is None:
                    continue
                self.seen.append(moment)
                if self.swap and len(self.seen) == self.swap_at and self.swapped_after is None:
                    self.swap()
                    self.swapped_after = moment

    def wait_closed(self, timeout=5):
        """Waits until each open of the file seen so far has its close (an installer closes
        its own file as it ends, after its report); goes on after timeout all the same, with
        the moments as they are."""
        def closed():
            seen = list(self.seen)
            return seen.count("opened") <= seen.count("written") + seen.count("closed")
        try:
            harness.wait_for(closed, timeout, 0.05, "every open of the installer closed")
        except TimeoutError:
            pass

    def close(self):
        self.stop = True
        self.thread.join(5)
        self.inotify.close()


class RootPkexec:
    """A pkexec for a client run as a user that really elevates, as pkexec does once the
    administrator has given the password: the stand-in on the user's PATH hands its arguments
    through a FIFO to this broker, which runs as root (the harness is root), runs them as root
    with pkexec's small environment and hands back the exit status."""

    ROOT_ENV = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root", "USER": "root",
                "LOGNAME": "root", "SHELL": "/bin/sh"}

    def __init__(self, folder):
        self.folder = folder
        self.log = os.path.join(folder, "root.log")  # what the root processes write
        self.request = os.path.join(folder, "request")
        self.answer = os.path.join(folder, "answer")
        for fifo in (self.request, self.answer):
            os.mkfifo(fifo)
            os.chmod(fifo, 0o666)
        self.asked = []
        self.script = os.path.join(folder, "pkexec")
        with open(self.script, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf \'%%s\\n\' "$a"; done > %s\n'
                    'read status < %s\nexit "$status"\n' % (self.request, self.answer))
        os.chmod(self.script, 0o755)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            with open(self.request) as f:
                args = f.read().splitlines()
            if args == ["stop"]:
                return
            self.asked.append(args)
            status = 127
            if args and os.path.isabs(args[0]):
                with open(self.log, "a") as log:
                    status = subprocess.run(args, env=self.ROOT_ENV, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=log).returncode
            with open(self.answer, "w") as f:
                f.write("%d\n" % status)

    def close(self):
        with open(self.request, "w") as f:
            f.write("stop\n")
        self.thread.join(5)


class UpgradeRuns:
    """Runs of the client up to the end of its upgrade, each in a folder of its own."""

    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "setpriv")
        self.base = harness.workdir("attack")
        os.chmod(self.base, 0o755)  # each run's folder below it is given to the client's user

    def run_upgrade(self, name, announced=("--current-version", "3.0.1.0"),
                    installer=None, user=None, swap_at=None, in_place=False, root=False):
        """One run of the client up to the end of its upgrade; a dictionary of what happened."""
        work = os.path.join(self.base, name)
        os.makedirs(work)
        marks = os.path.join(work, "marks")
        os.makedirs(marks)
        evil = os.path.join(work, "evil")
        with open(evil, "w") as f:
            f.write("#!/bin/sh\necho \"evil uid=$(id -u)\" >> %s/evil-ran\n" % marks)
        os.chmod(evil, 0o755)
        env, broker = {}, None
        if user is not None:
            # pkexec allows: as root through the broker (root), or, without it, as the user.
            bin_dir = os.path.join(work, "bin")
            os.makedirs(bin_dir)
            if root:
                broker = RootPkexec(bin_dir)
            else:
                with open(os.path.join(bin_dir, "pkexec"), "w") as f:
                    f.write('#!/bin/sh\necho "$@" >> %s/pkexec.log\nexec "$@"\n' % marks)
                os.chmod(os.path.join(bin_dir, "pkexec"), 0o755)
            env["PATH"] = bin_dir + os.pathsep + os.environ["PATH"]
        result = {}
        with harness.Desktop() as desktop, harness.Network() as net, \
                harness.DemoPlatform(work, *announced, "--installer",
                                     installer or demo_installer(), network=net) as demo:
            client = harness.Client(desktop, work, env=env, network=net, user=user)
            logs = [os.path.join(work, "client.log")] + ([broker.log] if broker else [])
            upgrade = os.path.join(os.path.dirname(client.ini_path), "Upgrade")
            os.makedirs(upgrade)
            path = os.path.join(upgrade, NAME)

            def swap():
                if in_place:
                    with open(path, "r+b") as f:
                        f.truncate(0)
                        f.write(open(evil, "rb").read())
                else:
                    fresh = path + ".fresh"
                    shutil.copy(evil, fresh)
                    if user is not None:
                        os.chown(fresh, user, user)
                    os.rename(fresh, path)

            client.start()  # gives the work folder to the user first
            road = Road(upgrade)
            if swap_at is not None:
                road.swap_at, road.swap = swap_at, swap
            try:
                prompt = harness.wait_for(
                    lambda: [w for w in desktop.windows() if desktop.title(w) == "升级提醒"]
                    or client.proc.poll() is not None, 30, 0.2, "the upgrade prompt")
                self.assertIsNot(prompt, True, "the client ended without asking")
                shown = self.mine(desktop, client)
                desktop.answer(prompt[0])
                # The end of the road: the client ends after a start, or shows its windows
                # again after a refusal, once they have made way for the download or the
                # downloaded file is gone (the answer returns before the windows are hidden).
                made_way = [False]

                def ended_or_back():
                    if client.proc.poll() is not None:
                        return True
                    now = self.mine(desktop, client)
                    made_way[0] = made_way[0] or now != shown
                    return demo.requests(INSTALLER) and now == shown and (
                        made_way[0] or "written" in road.seen and not os.path.exists(path))
                harness.wait_for(ended_or_back, 60, 0.2, "the end of the upgrade")
                result["ended"] = client.proc.poll() == 0
                if result["ended"]:
                    await_installer_report(*logs)
                road.wait_closed()
            finally:
                road.close()
                client.stop()
                if broker:
                    broker.close()
                    result["asked"] = broker.asked
            result["moments"] = road.seen
            result["swapped_after"] = road.swapped_after
            result["evil"] = os.path.exists(os.path.join(marks, "evil-ran"))
            report = installer_report(*logs)
            result["installer_ran"] = report is not None
            result["installer_record"] = report["record"] if report else None
            result["installer_report"] = report
            last = os.path.join(upgrade, "LastUpgrade.ini")
            result["record"] = open(last).read() if os.path.exists(last) else None
            result["kept"] = os.path.exists(path)
            result["installer_requests"] = len(demo.requests(INSTALLER))
        return result

    @staticmethod
    def mine(desktop, client):
        return sorted(desktop.geometry(w) for w in desktop.windows(pid=client.proc.pid)
                      if desktop.title(w) == "Umbrath")


class Attacks(UpgradeRuns, unittest.TestCase):
    def test_rollback_and_poisoning_are_refused(self):
        # The demo installer is signed for 3.0.1.0: offered for a newer version it is an old
        # installer; offered for 2147483647 it would make every later upgrade look done.
        for announced in ("3.0.2.0", "2147483647"):
            with self.subTest(announced=announced):
                r = self.run_upgrade("announce-" + announced,
                                     announced=("--current-version", announced))
                self.assertEqual(r["installer_requests"], 1, r)
                self.assertFalse(r["ended"], r)
                self.assertFalse(r["installer_ran"], r)
                self.assertIsNone(r["record"], r)  # nothing poisoned
                self.assertFalse(r["kept"], r)



class UpgradeBehindTheGame(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo")
        self.work = harness.workdir("upgrade-game")

    def test_failed_upgrade_leaves_the_login_windows_hidden_behind_the_game(self):
        # The version file comes late, once the automatic player is in the game; the installer
        # is missing (404), so the upgrade fails after its prompt.
        with harness.Desktop() as desktop, harness.Network() as net, \
                harness.DemoPlatform(self.work, "--auto-login", "form", "--auto-delay", "1",
                                     "--current-version", "3.0.1.0",
                                     "--delay", VERSION_FILE + "=12", network=net) as demo, \
                harness.Client(desktop, self.work, network=net) as client:
            work = desktop.work_area()
            # The download's small progress window may show over the game for a moment.
            mine = lambda: [w for w in desktop.windows(pid=client.proc.pid)
                            if desktop.title(w) != "升级提醒"
                            and desktop.geometry(w)[2:] != (320, 110)]
            game = harness.wait_for(
                lambda: [w for w in mine() if desktop.geometry(w)[2:] == (work[2], work[3])],
                40, 0.2, "the game window")[0]
            harness.wait_for(lambda: mine() == [game], 10, 0.2, "the login windows hidden")
            prompt = harness.wait_for(
                lambda: [w for w in desktop.windows() if desktop.title(w) == "升级提醒"],
                40, 0.2, "the upgrade prompt")
            self.assertFalse(demo.requests(INSTALLER), "the prompt came before the game")
            desktop.answer(prompt[0])
            harness.wait_for(lambda: demo.requests(INSTALLER), 20, what="the installer asked for")
            # Before the change the two windows came back within a fraction of a second.
            deadline = time.monotonic() + 4
            while time.monotonic() < deadline:
                self.assertEqual(mine(), [game])
                time.sleep(0.2)
            self.assertIsNone(client.proc.poll())
            self.assertTrue(desktop.is_viewable(game))


if __name__ == "__main__":
    unittest.main()
