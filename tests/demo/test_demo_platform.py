#!/usr/bin/env python3
"""Starts the demo platform on free ports and checks every endpoint, the request log and the faults."""

import http.client
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.join(HERE, "..", "..", "tools", "demo-platform", "demo_platform.py")
NAMES = ["platform", "login", "game", "download", "stats", "unionstats", "wechat"]


def start(args, workdir):
    ready = os.path.join(workdir, "ready-%d.json" % time.monotonic_ns())
    cmd = [sys.executable, PROGRAM, "--ready-file", ready] + args
    for name in NAMES:
        if "--%s-port" % name not in args:
            cmd += ["--%s-port" % name, "0"]
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if os.path.exists(ready):
            with open(ready, encoding="utf-8") as f:
                return proc, json.load(f)
        if proc.poll() is not None:
            raise AssertionError("demo platform ended: %s" % proc.stderr.read().decode())
        time.sleep(0.02)
    proc.kill()
    raise AssertionError("demo platform did not get ready")


class DemoPlatformTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.log = os.path.join(cls.tmp.name, "requests.jsonl")
        cls.installer = os.path.join(cls.tmp.name, "setup.exe")
        with open(cls.installer, "wb") as f:
            f.write(b"MZ demo installer \x00\x01\x02" * 50)
        cls.proc, info = start(["--log", cls.log, "--current-version", "3.0.1.0", "--upgrade-range", "2000-3000",
                                "--installer", cls.installer, "--status", "platform:/bbs.html=503",
                                "--control-port", "0"], cls.tmp.name)
        cls.ports = info["ports"]
        cls.control_port = info["control_port"]

    @classmethod
    def tearDownClass(cls):
        cls.proc.send_signal(signal.SIGTERM)
        try:
            code = cls.proc.wait(10)
        finally:
            cls.proc.stdout.close()
            cls.proc.stderr.close()
        cls.tmp.cleanup()
        assert code == 0, "exit status %r after SIGTERM" % code

    def request(self, name, method, target, body=None, headers=None):
        port = self.control_port if name == "control" else self.ports[name]
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
        try:
            conn.request(method, target, body=body, headers=headers or {})
            resp = conn.getresponse()
            return resp, resp.read()
        finally:
            conn.close()

    def get(self, name, target, **kw):
        return self.request(name, "GET", target, **kw)

    def control(self, target):
        resp, body = self.get("control", "/__demo/" + target)
        self.assertEqual(resp.status, 200, body)
        return json.loads(body)

    def log_entries(self):
        with open(self.log, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def test_login_page_and_login(self):
        q = "referer=Orlohub&frm=vmqt&version=3000&installtime=20181106&runcount=1&curtime=20181106090503" \
            "&showlogintype=3&regtimes=1"
        resp, body = self.get("platform", "/vmqt/wd/index.html?" + q)
        self.assertEqual(resp.status, 200)
        page = body.decode()
        self.assertIn("账号登录", page)
        self.assertIn("127.0.0.1:%d" % self.ports["game"], page)
        for marker in ("wd_username=", "wd_server=", "wd_entergame=1", "/qq?", "/weibo?", "/connect/qrconnect?",
                       "Orlovmqt.exe", 'target="_blank"', "window.open"):
            self.assertIn(marker, page)
        resp, body = self.request("platform", "POST", "/vmqt/wd/login", body="account=&password=x",
                                  headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(resp.status, 400)
        self.assertIsNone(resp.getheader("Set-Cookie"))
        resp, body = self.request("platform", "POST", "/vmqt/wd/login", body="account=%E5%B0%8F%E6%98%8E&password=",
                                  headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(resp.status, 200)
        answer = json.loads(body)
        self.assertEqual(answer["account"], "小明")
        self.assertTrue(answer["servers"])
        self.assertRegex(resp.getheader("Set-Cookie"), r"^wd_login=%E5%B0%8F%E6%98%8E\.[0-9a-f]+; Path=/")

    def test_site_pages(self):
        for path in ("/vmqt.html", "/kefu.html?gid=1076"):
            resp, body = self.get("platform", path)
            self.assertEqual(resp.status, 200, path)
            self.assertIn("Umbrath", body.decode())
        resp, body = self.get("platform", "/pay.html?gid=1076&sid=12&uid=p1")
        self.assertEqual(resp.status, 200)
        self.assertIn('id="sid">12<', body.decode())
        self.assertIn('id="uid">p1<', body.decode())
        resp, _ = self.get("stats", "/vmqt.html")
        self.assertEqual(resp.status, 404, "each host serves only its own paths")

    def test_social_pages_and_entry(self):
        for name, path in (("login", "/qq?gid=1076"), ("login", "/weibo?gid=1076"),
                           ("wechat", "/connect/qrconnect?appid=x&state=1")):
            resp, body = self.get(name, path)
            self.assertEqual(resp.status, 200, path)
            self.assertIn("/server/wan/?forward=", body.decode())
        resp, body = self.request("login", "POST", "/qq/authorize", body="account=qq_demo&server=8")
        self.assertEqual(resp.status, 200)
        self.assertTrue(resp.getheader("Set-Cookie").startswith("wd_login=qq_demo."))
        handover = json.loads(body)["handover"]
        entering = "http://127.0.0.1:%d/game/play.html?wd_username=qq_demo&wd_server=8&wd_entergame=1" \
            % self.ports["game"]
        # The social host's cookie cannot reach the game host: the platform host hands it over once.
        prefix = "http://127.0.0.1:%d/vmqt/wd/handover?ticket=" % self.ports["platform"]
        self.assertTrue(handover.startswith(prefix), handover)
        entry = "http://127.0.0.1:%d/server/wan/?forward=%s" % (self.ports["game"],
                                                                 urllib.parse.quote(entering, safe=""))
        path = handover[handover.index("/vmqt/"):] + "&next=" + urllib.parse.quote(entry, safe="")
        resp, page = self.get("platform", path)
        self.assertEqual(resp.status, 200)
        self.assertTrue(resp.getheader("Set-Cookie").startswith("wd_login=qq_demo."))
        self.assertIn(json.dumps(entry), page.decode())
        for bad, status in ((path, 403),                                    # a ticket works once
                            ("/vmqt/wd/handover?ticket=nope&next=" + urllib.parse.quote(entry), 403),
                            (handover[handover.index("/vmqt/"):] + "&next=javascript:alert(1)", 400)):
            resp, _ = self.get("platform", bad)
            self.assertEqual(resp.status, status, bad)
            self.assertIsNone(resp.getheader("Set-Cookie"), bad)
        resp, _ = self.get("game", "/server/wan/?forward=" + urllib.parse.quote(entering, safe=""))
        self.assertEqual(resp.status, 302)
        self.assertEqual(resp.getheader("Location"), entering)
        resp, _ = self.get("game", "/server/wan/?wd_returnlogin=1")
        self.assertEqual(resp.status, 400)

    def test_hostile_pages(self):
        """The hostile modes serve their own pages where the login and social pages stand."""
        for mode, name, path, marker in (
                ("storm", "platform", "/vmqt/wd/index.html?referer=x", "window.open(address"),
                ("social", "login", "/qq?gid=1076", "function tricks()"),
                ("forward", "wechat", "/connect/qrconnect?appid=x", "function forwards()")):
            proc, info = start(["--hostile", mode], self.tmp.name)
            try:
                conn = http.client.HTTPConnection("127.0.0.1", info["ports"][name], timeout=5)
                conn.request("GET", path)
                resp = conn.getresponse()
                body = resp.read().decode()
                conn.close()
                self.assertEqual(resp.status, 200, mode)
                self.assertIn(marker, body)
                if mode != "storm":
                    self.assertIn('"mode": "%s"' % mode, body)
                    self.assertIn("hostile-file.html", body)
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.wait(10)
                proc.stdout.close()
                proc.stderr.close()

    def test_game_page_and_cacheable_script(self):
        target = "/game/play.html?wd_username=demo&wd_server=8&wd_entergame=1"
        resp, body = self.get("game", target, headers={"Cookie": "a=b; wd_login=demo.0123abcd"})
        page = body.decode()
        self.assertEqual(resp.status, 200)
        self.assertIn('"arrived": true', page)
        self.assertIn('"player": "demo"', page)
        for marker in ("<canvas", "document.title", "返回登录", "wd_returnlogin=1", 'target="_blank"', "Orlovmqt.exe",
                       "/game/scene.js"):
            self.assertIn(marker, page)
        _, body = self.get("game", target)
        self.assertIn('"arrived": false', body.decode())
        resp, body = self.get("game", "/game/scene.js")
        self.assertEqual(resp.status, 200)
        self.assertIn("max-age=", resp.getheader("Cache-Control"))
        etag = resp.getheader("ETag")
        self.assertTrue(etag and resp.getheader("Last-Modified"))
        resp, body = self.get("game", "/game/scene.js", headers={"If-None-Match": etag})
        self.assertEqual((resp.status, body), (304, b""))

    def test_game_chat_line(self):
        # What the player types into the chat goes into the request log; empty lines are refused.
        form = {"Content-Type": "application/x-www-form-urlencoded"}
        cases = (("text=%E4%BD%A0%E5%A5%BD+hi", 200, "你好 hi"), ("text=+", 400, None), ("", 400, None))
        for body, status, text in cases:
            with self.subTest(body=body):
                resp, answer = self.request("game", "POST", "/game/chat", body=body, headers=form)
                self.assertEqual(resp.status, status)
                if text is not None:
                    self.assertEqual(json.loads(answer)["text"], text)
        logged = [e for e in self.log_entries() if e["path"] == "/game/chat"]
        self.assertIn("text=%E4%BD%A0%E5%A5%BD+hi", [e["body"] for e in logged])
        _, page = self.get("game", "/game/play.html?wd_username=demo&wd_server=8&wd_entergame=1")
        self.assertIn('id="chat-line"', page.decode())

    def test_downloads(self):
        resp, body = self.get("download", "/Orlo/vmqt/official/app.ini")
        self.assertEqual(resp.status, 200)
        self.assertEqual(body, b"[version]\r\ncurrentversion=3.0.1.0\r\nupgraderange=2000-3000\r\n")
        resp, body = self.get("download", "/Orlo/vmqt/official/Orlovmqt.exe")
        self.assertEqual(resp.status, 200)
        with open(self.installer, "rb") as f:
            self.assertEqual(body, f.read())
        self.control("version?current=3.0.2.0")
        _, body = self.get("download", "/Orlo/vmqt/official/app.ini")
        self.assertEqual(body, b"[version]\r\ncurrentversion=3.0.2.0\r\n")
        self.control("version")
        resp, _ = self.get("download", "/Orlo/vmqt/official/app.ini")
        self.assertEqual(resp.status, 404)
        self.control("version?current=3.0.1.0&range=2000-3000")

    def test_statistics_and_log(self):
        query = "id=2&gid=1076&e1=wd&e2=Orlohub&e3=vmqt&e4=ABC&e5=def&e6=2&e8=3000&e9=2018-11-06%2009:05:03&at=5"
        resp, body = self.get("stats", "/ps.gif?" + query,
                              headers={"User-Agent": "HTTPDownloader", "Referer": "http://x/bbs.html"})
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.getheader("Content-Type"), "image/gif")
        self.assertTrue(body.startswith(b"GIF89a\x01\x00\x01\x00"))
        for path in ("/web/ajax70", "/web/ajax71"):
            resp, body = self.get("unionstats", path + "?uId2=BRISELDEMO&r=http%3a%2f%2fx&lO=Kopagame")
            self.assertEqual((resp.status, body), (200, b"ok\n"))
        # A target with raw spaces is answered and logged as it came.
        with socket.create_connection(("127.0.0.1", self.ports["stats"]), timeout=5) as s:
            s.sendall(b"GET /ps.gif?e9=2018-11-06 09:05:03&at=5 HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertTrue(s.recv(4096).startswith(b"HTTP/1.1 200"))
        # Nonsense is refused without harm.
        with socket.create_connection(("127.0.0.1", self.ports["stats"]), timeout=5) as s:
            s.sendall(b"GET /ps.gif HTTP/x.y\r\n\r\n")
            self.assertIn(b" 400 ", s.recv(4096))
        resp, _ = self.request("platform", "POST", "/vmqt/wd/login", body="account=logcheck")
        self.assertEqual(resp.status, 200)
        entries = self.log_entries()
        beacon = [e for e in entries if e["path"] == "/ps.gif" and e["query"] == query]
        self.assertEqual(len(beacon), 1)
        e = beacon[0]
        self.assertEqual((e["port"], e["method"], e["user_agent"], e["referer"], e["status"]),
                         (self.ports["stats"], "GET", "HTTPDownloader", "http://x/bbs.html", 200))
        for key in ("time", "cookie", "body"):
            self.assertIn(key, e)
        self.assertTrue(any(e["query"] == "e9=2018-11-06 09:05:03&at=5" for e in entries))
        self.assertTrue(any(e["status"] == 400 and e["port"] == self.ports["stats"] for e in entries))
        self.assertTrue(any(e["path"] == "/vmqt/wd/login" and e["body"] == "account=logcheck" for e in entries))
        self.assertFalse(any(e["path"].startswith("/__demo/") for e in entries))

    def test_faults(self):
        # The one given on the command line.
        self.assertEqual(self.get("platform", "/bbs.html?gid=1076")[0].status, 503)
        # Not listening, then listening again.
        self.control("down?endpoint=unionstats")
        with self.assertRaises(ConnectionRefusedError):
            self.get("unionstats", "/web/ajax70")
        self.control("up?endpoint=unionstats")
        self.assertEqual(self.get("unionstats", "/web/ajax70")[0].status, 200)
        # A status code, once.
        self.control("fault?path=/ps.gif&status=500&times=1")
        self.assertEqual(self.get("stats", "/ps.gif")[0].status, 500)
        self.assertEqual(self.get("stats", "/ps.gif")[0].status, 200)
        # A delay.
        self.control("fault?endpoint=stats&path=/ps.gif&delay=0.3")
        t0 = time.monotonic()
        self.get("stats", "/ps.gif")
        self.assertGreaterEqual(time.monotonic() - t0, 0.3)
        self.control("fault?endpoint=stats&path=/ps.gif&clear=1")
        # A body cut short of its Content-Length.
        self.control("fault?path=/Orlo/vmqt/official/Orlovmqt.exe&truncate=10")
        with self.assertRaises(http.client.IncompleteRead):
            self.get("download", "/Orlo/vmqt/official/Orlovmqt.exe")
        # No Content-Length: the body ends when the connection closes.
        self.control("fault?path=/Orlo/vmqt/official/Orlovmqt.exe&nolength=1")
        resp, body = self.get("download", "/Orlo/vmqt/official/Orlovmqt.exe")
        self.assertIsNone(resp.getheader("Content-Length"))
        self.assertEqual(len(body), os.path.getsize(self.installer))
        # A trickle: the whole answer, head first, one byte at a time and never two at once.
        self.control("fault?endpoint=stats&path=/ps.gif&trickle=0.02")
        with socket.create_connection(("127.0.0.1", self.ports["stats"]), timeout=5) as s:
            s.sendall(b"GET /ps.gif?id=2 HTTP/1.1\r\nHost: x\r\n\r\n")
            pieces = []
            t0 = time.monotonic()
            while True:
                piece = s.recv(4096)
                if not piece:
                    break
                pieces.append(piece)
        self.assertTrue(b"".join(pieces).startswith(b"HTTP/1.1 200"))
        self.assertGreater(len(pieces), 40)
        self.assertGreaterEqual(time.monotonic() - t0, 0.02 * len(b"".join(pieces)) * 0.8)
        self.control("fault?endpoint=stats&path=/ps.gif&clear=1")
        self.control("fault?clear=all")
        self.assertEqual(self.control("state")["faults"], [])
        self.assertEqual(self.get("platform", "/bbs.html?gid=1076")[0].status, 200)

    def test_keep_alive(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.ports["stats"], timeout=5)
        try:
            for _ in range(3):
                conn.request("GET", "/ps.gif?id=2")
                resp = conn.getresponse()
                self.assertEqual(int(resp.getheader("Content-Length")), len(resp.read()))
        finally:
            conn.close()

    def test_port_taken_and_help(self):
        proc = subprocess.run([sys.executable, PROGRAM, "--platform-port", str(self.ports["platform"])],
                              capture_output=True, text=True, timeout=10)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("cannot listen", proc.stderr)
        self.assertIn(str(self.ports["platform"]), proc.stderr)
        proc = subprocess.run([sys.executable, PROGRAM, "--help"], capture_output=True, text=True, timeout=10)
        self.assertEqual(proc.returncode, 0)
        for text in ("--auto-login", "--log", "/__demo/fault", "--truncate"):
            self.assertIn(text, proc.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
