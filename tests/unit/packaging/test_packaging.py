"""The files a distribution ships besides the program, checked with Debian's own validators,
and the configure-time refusal of the demo platform's settings in a release build for the real
platform."""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("BRISEL_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", "..", ".."))
CMAKE = os.environ.get("BRISEL_CMAKE", "cmake")
HERE = os.path.dirname(os.path.abspath(__file__))

REAL_KEY = "ab" * 32
REAL = {
    "BRISEL_PLATFORM_HOST": "www.platform.example",
    "BRISEL_LOGIN_HOST": "login.platform.example",
    "BRISEL_GAME_HOST": "s1.platform.example:8080",
    "BRISEL_DOWNLOAD_HOST": "dl.platform.example",
    "BRISEL_STATS_HOST": "stat.platform.example",
    "BRISEL_UNION_STATS_HOST": "union.platform.example",
    "BRISEL_WECHAT_OPEN_HOST": "open.weixin.example",
    "BRISEL_UNION_ACCOUNT_CODE": "REALUNIONS",
    "BRISEL_TRUSTED_PUBLISHER": REAL_KEY,
}
DEMO = {
    "BRISEL_PLATFORM_HOST": "127.0.0.1:18601",
    "BRISEL_LOGIN_HOST": "localhost:18602",
    "BRISEL_GAME_HOST": "127.0.0.1:18603",
    "BRISEL_DOWNLOAD_HOST": "127.0.0.1:18604",
    "BRISEL_STATS_HOST": "127.0.0.1:18605",
    "BRISEL_UNION_STATS_HOST": "127.0.0.1:18606",
    "BRISEL_WECHAT_OPEN_HOST": "127.0.0.1:18607",
    "BRISEL_UNION_ACCOUNT_CODE": "BRISELDEMO",
    "BRISEL_TRUSTED_PUBLISHER": "",
}


def tool(name):
    path = shutil.which(name)
    if not path:
        raise unittest.SkipTest("%s is missing (run scripts/bootstrap)" % name)
    return path


class Metadata(unittest.TestCase):
    def run_tool(self, *argv, env=None):
        run = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             env=env, timeout=60)
        return run.returncode, run.stdout

    def test_metainfo_is_valid_and_names_the_desktop_entry(self):
        path = os.path.join(SOURCE, "res", "metainfo", "org.umbrath.brisel.metainfo.xml")
        code, out = self.run_tool(tool("appstreamcli"), "validate", "--no-net", "--pedantic", path)
        self.assertEqual(code, 0, out)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('<launchable type="desktop-id">brisel.desktop</launchable>', text)
        self.assertIn("<binary>brisel</binary>", text)

    def test_desktop_entry_is_valid_with_keywords_notification_and_chinese(self):
        path = os.path.join(SOURCE, "res", "desktop", "brisel.desktop")
        code, out = self.run_tool(tool("desktop-file-validate"), path)
        self.assertEqual((code, out.strip()), (0, ""))
        with open(path, encoding="utf-8") as f:
            keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        for key in ("Keywords", "Name[zh_CN]", "Comment[zh_CN]", "Keywords[zh_CN]"):
            self.assertTrue(keys.get(key), key)
        self.assertEqual(keys["StartupNotify"], "true")
        # The window's class is what StartupWMClass names: the launcher finds its window.
        self.assertEqual(keys["StartupWMClass"], "brisel")
        self.assertEqual((keys["Exec"], keys["Icon"]), ("brisel", "brisel"))

    def test_manual_page_formats_without_warnings_and_covers_what_it_must(self):
        path = os.path.join(SOURCE, "res", "man", "brisel.6")
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        code, out = self.run_tool(tool("man"), "--warnings", "-E", "UTF-8", "-l", path, env=env)
        self.assertEqual(code, 0, out)
        rendered = subprocess.run([tool("man"), "-E", "UTF-8", "-l", path], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  timeout=60)
        page = rendered.stdout
        self.assertEqual(rendered.stderr.strip(), "")
        for part in ("RUN MODES", "FILES", "ENVIRONMENT", "/setupsucc", "/uninstallsucc",
                     "/ShowDeskTop", "--help", "--version", "Brisel.ini", "cookies.sqlite",
                     "XDG_CONFIG_HOME", "TMPDIR", "Orlo游戏"):
            self.assertIn(part, page)


class DemoSettingsInRelease(unittest.TestCase):
    def check(self, build_type, demo_build, values):
        argv = [CMAKE, "-DSOURCE_DIR=" + SOURCE, "-DCMAKE_BUILD_TYPE=" + build_type,
                "-DBRISEL_DEMO_BUILD=" + demo_build]
        argv += ["-D%s=%s" % item for item in values.items()]
        argv += ["-P", os.path.join(HERE, "check_demo_settings.cmake")]
        run = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             timeout=60)
        return run.returncode == 0, run.stdout

    def test_a_release_build_for_the_real_platform_takes_no_demo_setting(self):
        cases = [
            # (what, build type, demo build, settings, accepted, named in the refusal)
            ("today's default: a demo build", "Release", "ON", DEMO, True, []),
            ("a debug build takes anything", "Debug", "OFF", DEMO, True, []),
            ("the real platform", "Release", "OFF", REAL, True, []),
            ("the real platform, RelWithDebInfo", "RelWithDebInfo", "OFF", REAL, True, []),
            ("every demo setting", "Release", "OFF", DEMO, False,
             ["BRISEL_PLATFORM_HOST", "BRISEL_LOGIN_HOST", "BRISEL_WECHAT_OPEN_HOST",
              "BRISEL_UNION_ACCOUNT_CODE", "BRISEL_TRUSTED_PUBLISHER"]),
            ("one loopback host left", "MinSizeRel", "OFF",
             dict(REAL, BRISEL_STATS_HOST="127.0.0.1:18605"), False, ["BRISEL_STATS_HOST"]),
            ("localhost in capitals, no port", "Release", "OFF",
             dict(REAL, BRISEL_GAME_HOST="LOCALHOST"), False, ["BRISEL_GAME_HOST"]),
            ("IPv6 loopback", "Release", "OFF",
             dict(REAL, BRISEL_DOWNLOAD_HOST="[::1]:8000"), False, ["BRISEL_DOWNLOAD_HOST"]),
            ("an empty host", "Release", "OFF", dict(REAL, BRISEL_LOGIN_HOST=""), False,
             ["BRISEL_LOGIN_HOST"]),
            ("the demo key", "Release", "OFF", dict(REAL, BRISEL_TRUSTED_PUBLISHER=""), False,
             ["BRISEL_TRUSTED_PUBLISHER"]),
            ("a host that only starts like loopback", "Release", "OFF",
             dict(REAL, BRISEL_STATS_HOST="127.example.com"), True, []),
        ]
        for what, build_type, demo_build, values, accepted, named in cases:
            with self.subTest(what):
                ok, out = self.check(build_type, demo_build, values)
                self.assertEqual(ok, accepted, out)
                for name in named:
                    self.assertIn(name, out)
                if not accepted:
                    others = [n for n in REAL if n not in named and values[n] == REAL[n]]
                    for name in others:
                        self.assertNotIn(name + " ", out)

    def test_the_project_itself_refuses_to_configure(self):
        # The check is wired into the project: a real configure stops before building anything.
        with tempfile.TemporaryDirectory(prefix="brisel-refuse-") as build:
            run = subprocess.run([CMAKE, "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                                  "-DBRISEL_DEMO_BUILD=OFF", "-DBRISEL_BUILD_TESTS=OFF"],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                 timeout=120)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn("BRISEL_DEMO_BUILD=ON", run.stdout)
            self.assertFalse(os.path.exists(os.path.join(build, "build.ninja")))


if __name__ == "__main__":
    unittest.main()
