"""The Debian package as a user meets it: made with CPack from the build under test (the build
that $BRISEL_CLIENT belongs to, or $BRISEL_PACKAGE_BUILD; scripts/package makes the release
package the same way), lintian clean, installed with apt, started from its desktop entry on a
virtual desktop against the demo platform, asked for its version, and removed without leaving
anything of the package behind. It installs into the system, so it runs only as root and stays
away from a machine where brisel is installed already."""

import glob
import os
import signal
import subprocess
import unittest

import harness

DESKTOP_ENTRY = "/usr/share/applications/brisel.desktop"
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
# Never wait on the network or on another dpkg for long (apt's --no-download refuses local
# packages, so the network is only kept short).
APT_OPTIONS = ["-y", "-o", "DPkg::Lock::Timeout=120", "-o", "Acquire::http::Timeout=5",
               "-o", "Acquire::Retries=0"]


def run(argv, timeout=120, **options):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=timeout, **options)


def installed(package):
    status = run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", package]).stdout
    return status.startswith("ii") or status.startswith("iF") or status.startswith("iU")


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


class DebianPackage(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("installs a package into the system: runs as root only")
        harness.require_tools("cpack", "dpkg-deb", "apt-get", "lintian", "gio", "Xvfb",
                              "openbox", "xdotool", "xprop")
        if installed("brisel"):
            self.skipTest("brisel is installed on this machine; the test does not replace it")
        self.build = os.environ.get("BRISEL_PACKAGE_BUILD") or os.path.dirname(
            os.path.dirname(os.path.dirname(harness.client_path())))
        self.work = harness.workdir("package")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])

    def make_package(self):
        out = os.path.join(self.work, "pkg")
        made = run(["cpack", "-G", "DEB", "--config",
                    os.path.join(self.build, "CPackConfig.cmake"), "-B", out], timeout=300)
        self.assertEqual(made.returncode, 0, made.stdout)
        debs = glob.glob(os.path.join(out, "brisel_*.deb"))
        self.assertEqual(len(debs), 1, made.stdout)
        return debs[0]

    def test_install_start_from_the_menu_and_remove(self):
        deb = self.make_package()

        checked = run(["lintian", "--fail-on", "error,warning", deb])
        self.assertEqual(checked.returncode, 0, checked.stdout)
        fields = run(["dpkg-deb", "-f", deb, "Depends", "Section"]).stdout
        self.assertIn("libwebkit2gtk-4.1-0", fields)  # taken from the shared libraries
        # No maintainer scripts: nothing runs as root at install or removal, no beacon.
        control = os.path.join(self.work, "control")
        self.assertEqual(run(["dpkg-deb", "-e", deb, control]).returncode, 0)
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums"])
        files = [line.split()[-1][1:] for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines()
                 if not line.startswith("d")]
        program = [f for f in files if os.path.basename(f) == "brisel"]
        self.assertEqual(len(program), 1, files)
        program = program[0]
        for expected in (DESKTOP_ENTRY, "/usr/share/metainfo/org.umbrath.brisel.metainfo.xml",
                         "/usr/share/man/man6/brisel.6.gz", "/usr/share/doc/brisel/copyright",
                         "/usr/share/icons/hicolor/48x48/apps/brisel.png"):
            self.assertIn(expected, files)

        self.addCleanup(lambda: installed("brisel") and run(
            ["apt-get", "purge"] + APT_OPTIONS + ["brisel"], env=APT_ENV))
        done = run(["apt-get", "install"] + APT_OPTIONS + [os.path.abspath(deb)], env=APT_ENV,
                   timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertTrue(installed("brisel"))
        self.assertTrue(os.access(program, os.X_OK))

        self.check_version(program)
        self.start_from_the_desktop_entry(program)

        removed = run(["apt-get", "remove"] + APT_OPTIONS + ["brisel"], env=APT_ENV, timeout=300)
        self.assertEqual(removed.returncode, 0, removed.stdout)
        self.assertFalse(installed("brisel"))
        left = [f for f in files if os.path.lexists(f)]
        self.assertEqual(left, [])
        self.assertFalse(os.path.exists("/usr/share/doc/brisel"))
        # The user's own files stay: removing a package never touches a home folder.
        self.assertTrue(os.path.exists(self.ini))

    def check_version(self, program):
        with open(os.path.join(harness.ROOT, "src", "app", "main.cpp"), encoding="utf-8") as f:
            if "--version" not in f.read():
                return  # a client without --version would start its windows instead
        home = os.path.join(self.work, "version-home")
        os.makedirs(home)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_CONFIG_HOME": home + "/.config"}
        shown = run([program, "--version"], env=env, timeout=20)
        self.assertEqual(shown.returncode, 0, shown.stdout)
        self.assertIn("3.0", shown.stdout)
        self.assertEqual(os.listdir(home), [], "--version wrote into the home folder")

    def start_from_the_desktop_entry(self, program):
        upgrade = cache_value(self.build, "BRISEL_SELF_UPGRADE").upper() not in ("OFF", "FALSE",
                                                                                "0", "NO")
        with harness.Desktop() as desktop, harness.Network() as net, \
                harness.DemoPlatform(self.work, network=net) as demo:
            client = harness.Client(desktop, self.work, network=net)
            env = client.env()
            env["PATH"] = "/usr/local/bin:/usr/bin:/bin:/usr/games"
            self.ini = client.ini_path
            # gio starts the program as a menu does and returns; the program keeps the log.
            log_path = os.path.join(self.work, "launched.log")
            with open(log_path, "w") as log:
                launched = subprocess.run(net.prefix + ["gio", "launch", DESKTOP_ENTRY], env=env,
                                          stdout=log, stderr=subprocess.STDOUT, timeout=30)
            with open(log_path) as log:
                self.assertEqual(launched.returncode, 0, log.read())
            windows = harness.wait_for(
                lambda: (lambda ws: ws if len(ws) >= 2 else None)(
                    desktop.windows(name="^Umbrath$")), 40, 0.2, "login and background windows")
            pid = int(desktop.prop(windows[0], "_NET_WM_PID").split("=")[-1])
            try:
                self.assertEqual(os.path.realpath("/proc/%d/exe" % pid), program)
                harness.wait_for(lambda: demo.requests("/ps.gif"), 30, what="activity beacon")
                shots = os.environ.get("BRISEL_E2E_SHOTS")
                if shots:
                    os.makedirs(shots, exist_ok=True)
                    desktop.screenshot(os.path.join(shots, "package-login.png"))
                if upgrade:
                    harness.wait_for(lambda: demo.requests("/Orlo/vmqt/official/app.ini"), 15,
                                     what="version file request")
                else:
                    # The version check would have started with the first commit, before the
                    # beacon; give a slow machine a little longer all the same.
                    harness.wait_for(lambda: len(demo.requests()) >= 3, 10, what="page loads")
                    self.assertEqual(demo.requests("/Orlo/vmqt/official/app.ini"), [])
            finally:
                os.kill(pid, signal.SIGTERM)
                harness.wait_for(lambda: not running(pid), 10, what="client ended")


if __name__ == "__main__":
    unittest.main()
