#!/usr/bin/env python3
"""Umbrath demo platform: a local stand-in for every web endpoint the client talks to.

One process listens on 127.0.0.1 on seven ports, one per endpoint host of the client:

  platform    PlatformHost    login page, site pages (official site, forum, customer service, payment)
  login       LoginHost       QQ and Weibo authorisation pages
  game        GameHost        game-server entry (/server/wan/) and the game page
  download    DownloadHost    version file and installer
  stats       StatsHost       statistics collector (/ps.gif)
  unionstats  UnionStatsHost  browser-union statistics (/web/ajax70, /web/ajax71)
  wechat      WeChatOpenHost  WeChat QR-code login page

Every request on any port is written as one JSON line to the request log. Faults (an endpoint not
listening, a status code, a delay, a body cut short, no Content-Length) can be set by options and
changed at run time through /__demo/... on any port (or on a separate control port).

Python 3.9 or newer, standard library only.
"""

import argparse
import collections
import datetime
import email.utils
import hashlib
import html
import http.server
import io
import json
import os
import re
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import traceback
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
BIND_ADDRESS = "127.0.0.1"
GAME_ID = "1076"
LOGIN_COOKIE = "wd_login"

# name, default port, the client's name for the host
ENDPOINTS = [
    ("platform", 18601, "PlatformHost"),
    ("login", 18602, "LoginHost"),
    ("game", 18603, "GameHost"),
    ("download", 18604, "DownloadHost"),
    ("stats", 18605, "StatsHost"),
    ("unionstats", 18606, "UnionStatsHost"),
    ("wechat", 18607, "WeChatOpenHost"),
]
ENDPOINT_NAMES = [e[0] for e in ENDPOINTS]
CONTROL = "control"

SERVERS = [
    {"id": "8", "name": "星陨之谷", "state": "new"},
    {"id": "7", "name": "永夜王座", "state": "hot"},
    {"id": "6", "name": "烬火荒原", "state": "hot"},
    {"id": "5", "name": "霜语森林", "state": "smooth"},
    {"id": "4", "name": "深渊回廊", "state": "smooth"},
    {"id": "3", "name": "龙骨海岸", "state": "smooth"},
    {"id": "2", "name": "月影城", "state": "smooth"},
    {"id": "1", "name": "暮光要塞", "state": "smooth"},
]

SOCIAL_KINDS = {
    "qq": {"title": "QQ帐号安全登录", "brand": "QQ", "prefix": "qq", "authorize": "/qq/authorize"},
    "weibo": {"title": "微博帐号授权登录", "brand": "微博", "prefix": "weibo", "authorize": "/weibo/authorize"},
    "wechat": {"title": "微信扫码登录", "brand": "微信", "prefix": "wx", "authorize": "/connect/authorize"},
}

# A transparent 1 x 1 GIF.
PIXEL_GIF = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
             b"!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")

MAX_BODY = 1 << 20
MAX_LOG_ENTRIES = 50000

STATUS_TEXT = {
    400: "请求无效", 403: "禁止访问", 404: "页面不存在", 405: "不支持的请求方法", 408: "请求超时",
    413: "请求内容过大", 429: "请求过于频繁", 500: "服务器内部错误", 502: "网关错误",
    503: "服务暂不可用", 504: "网关超时",
}


def now_text():
    t = datetime.datetime.now()
    return t.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (t.microsecond // 1000)


def wire_text(s):
    """Text that arrived as bytes read as ISO-8859-1, shown as UTF-8 where it is UTF-8."""
    if s is None:
        return None
    try:
        return s.encode("latin-1").decode("utf-8", "backslashreplace")
    except UnicodeEncodeError:
        return s


def body_text(data):
    return data.decode("utf-8", "backslashreplace")


def query_params(query):
    """Decoded query values by key (the first one wins); tolerates anything."""
    out = {}
    for key, value in urllib.parse.parse_qsl(query, keep_blank_values=True):
        out.setdefault(key, value)
    return out


def cookie_values(header):
    out = {}
    for part in (header or "").split(";"):
        name, sep, value = part.strip().partition("=")
        if sep and name and name not in out:
            out[name] = value.strip().strip('"')
    return out


def ascii_url(url):
    """An address safe to put into a header: no controls, no raw non-ASCII."""
    return urllib.parse.quote(url, safe="!#$%&'()*+,-./:;=?@[]~_")


class PortBusy(Exception):
    pass


class Response:
    def __init__(self, status=200, body=b"", ctype="text/html; charset=utf-8", headers=None):
        self.status = status
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.headers = []
        if ctype:
            self.headers.append(("Content-Type", ctype))
        self.headers.extend(headers or [])


def json_response(obj, status=200, headers=None):
    body = json.dumps(obj, ensure_ascii=False, indent=1) + "\n"
    return Response(status, body, "application/json; charset=utf-8",
                    [("Cache-Control", "no-store")] + list(headers or []))


def message_page(status, text=None):
    text = text or STATUS_TEXT.get(status, "请求未能完成")
    body = ("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%d</title>"
            "<style>body{margin:0;height:100vh;display:flex;align-items:center;justify-content:center;"
            "background:#0d0b14;color:#d8c59a;font:15px 'Noto Sans CJK SC','Microsoft YaHei',sans-serif}"
            "b{color:#e9c46a;font-size:40px;margin-right:16px}</style></head>"
            "<body><b>%d</b>%s</body></html>\n") % (status, status, html.escape(text))
    return Response(status, body, headers=[("Cache-Control", "no-store")])


def portal_page():
    """What a captive portal answers to every request: its own login page, with status 200."""
    body = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Hotel Wi-Fi</title></head>"
            "<body style=\"background:#fff;color:#000\"><h1>Welcome to Hotel Wi-Fi</h1>"
            "<form>Room <input name=room> <button>Connect</button></form></body></html>\n")
    return Response(200, body, headers=[("Cache-Control", "no-store")])


# --------------------------------------------------------------------------------------------
# Shared state
# --------------------------------------------------------------------------------------------

class Platform:
    def __init__(self, args):
        self.lock = threading.RLock()
        self.link_host = args.link_host
        # Pages opened in new windows, and the account login service that opens in one, are
        # linked by another name of this machine: the client refuses new windows whose
        # address holds "127.0.0.1".
        self.external_host = args.external_link_host
        self.ports = {name: getattr(args, name + "_port") for name in ENDPOINT_NAMES}
        self.control_port = args.control_port
        self.version_current = args.current_version
        self.portal = args.portal
        self.version_range = args.upgrade_range
        self.version_file = args.version_file
        self.installer = args.installer
        self.verbose = args.verbose
        self.faults = {}
        self.auto = {
            "login": args.auto_login,
            "account": args.auto_account,
            "password": args.auto_password,
            "server": args.auto_server,
            "delay": args.auto_delay,
            "social": args.auto_social,
            "title": args.auto_title or "",
            "return": args.auto_return,
            "rounds": args.auto_rounds,
        }
        self.auto_rounds_used = 0
        self.entries = collections.deque(maxlen=MAX_LOG_ENTRIES)
        self.seq = 0
        self.log_path = args.log
        self.log_file = open(args.log, "a", encoding="utf-8") if args.log else None
        self.endpoints = {}
        self.sessions = 0
        # Endpoints that speak https only, with the certificate and key given.
        self.tls_endpoints = set(args.tls_endpoint)
        self.tls_context = None
        if self.tls_endpoints:
            self.tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls_context.load_cert_chain(args.tls_cert, args.tls_key)
        self.handovers = {}   # one-time ticket -> login cookie value, for social logins
        self.hostile = args.hostile

    # -- hosts -------------------------------------------------------------------------------
    def host(self, name):
        if name == "login":
            return "%s:%d" % (self.external_host, self.ports[name])
        return "%s:%d" % (self.link_host, self.ports[name])

    def hosts(self):
        hosts = {name: self.host(name) for name in ENDPOINT_NAMES}
        # "<name>_ext": the same endpoint as pages opened in a new window link to it.
        hosts.update({name + "_ext": "%s:%d" % (self.external_host, self.ports[name])
                      for name in ENDPOINT_NAMES})
        return hosts

    def resolve_endpoint(self, text):
        text = (text or "").strip()
        for name, _, label in ENDPOINTS:
            if text.lower() in (name, label.lower()):
                return name
        if text.isdigit():
            for name in ENDPOINT_NAMES:
                if self.ports[name] == int(text):
                    return name
        return None

    # -- request log ---------------------------------------------------------------------------
    def log(self, entry):
        with self.lock:
            self.seq += 1
            entry["seq"] = self.seq
            self.entries.append(entry)
            line = json.dumps(entry, ensure_ascii=False)
            if self.log_file:
                try:
                    self.log_file.write(line + "\n")
                    self.log_file.flush()
                except (OSError, ValueError):
                    pass
        if self.verbose:
            sys.stderr.write(line + "\n")

    def log_since(self, seq):
        with self.lock:
            return [e for e in self.entries if e["seq"] > seq]

    # -- faults --------------------------------------------------------------------------------
    def set_fault(self, endpoint, path, rule):
        with self.lock:
            self.faults[(endpoint or "", path)] = rule

    def clear_fault(self, endpoint, path):
        with self.lock:
            return self.faults.pop((endpoint or "", path), None) is not None

    def fault_for(self, endpoint, path):
        """The faults for one request: every matching rule, the more specific ones winning."""
        merged = None
        with self.lock:
            for key in (("", "*"), (endpoint, "*"), ("", path), (endpoint, path)):
                rule = self.faults.get(key)
                if rule is None:
                    continue
                if rule.get("times") is not None:
                    rule["times"] -= 1
                    if rule["times"] <= 0:
                        del self.faults[key]
                if merged is None:
                    merged = dict(rule)
                else:
                    for name, value in rule.items():
                        if value not in (None, False, 0.0):
                            merged[name] = value
        return merged

    def fault_list(self):
        with self.lock:
            return [dict(rule, endpoint=key[0] or "*", path=key[1]) for key, rule in self.faults.items()]

    # -- automatic player ------------------------------------------------------------------------
    def auto_for_login_page(self):
        """The automatic player's orders for one login page; a login round is used up by it."""
        with self.lock:
            auto = dict(self.auto)
            if auto["login"] != "off":
                if auto["rounds"] and self.auto_rounds_used >= auto["rounds"]:
                    auto["login"] = "off"
                else:
                    self.auto_rounds_used += 1
            return auto

    def auto_snapshot(self):
        with self.lock:
            return dict(self.auto)

    # -- version file ----------------------------------------------------------------------------
    def version_body(self):
        with self.lock:
            if self.version_file:
                try:
                    with open(self.version_file, "rb") as f:
                        return f.read()
                except OSError:
                    return None
            if self.version_current is None:
                return None
            lines = ["[version]", "currentversion=" + self.version_current]
            if self.version_range is not None:
                lines.append("upgraderange=" + self.version_range)
            return ("\r\n".join(lines) + "\r\n").encode("utf-8")

    def new_session(self, account):
        with self.lock:
            self.sessions += 1
            n = self.sessions
        token = hashlib.sha1(("%s|%d|%f" % (account, n, time.time())).encode("utf-8")).hexdigest()[:16]
        value = urllib.parse.quote(account, safe="") + "." + token
        return value, session_cookie(value)

    def new_handover(self, value):
        ticket = hashlib.sha1(("handover|%s|%f" % (value, time.time())).encode("utf-8")).hexdigest()[:20]
        with self.lock:
            self.handovers[ticket] = value
        return ticket

    def take_handover(self, ticket):
        with self.lock:
            return self.handovers.pop(ticket, None)

    # -- listeners --------------------------------------------------------------------------------
    def start(self, down):
        names = list(ENDPOINT_NAMES)
        labels = {e[0]: e[2] for e in ENDPOINTS}
        if self.control_port is not None:
            names.append(CONTROL)
            labels[CONTROL] = "control"
        for name in names:
            ep = Endpoint(self, name, labels[name])
            try:
                ep.start()
            except PortBusy:
                self.stop()
                raise
            self.endpoints[name] = ep
        for name in down:
            self.endpoints[name].stop()

    def port_of(self, name):
        return self.control_port if name == CONTROL else self.ports[name]

    def set_port(self, name, port):
        if name == CONTROL:
            self.control_port = port
        else:
            self.ports[name] = port

    def stop(self):
        for ep in list(self.endpoints.values()):
            ep.stop()
        if self.log_file:
            self.log_file.close()
            self.log_file = None

    def state(self):
        with self.lock:
            return {
                "hosts": self.hosts(),
                "ports": dict(self.ports),
                "control_port": self.control_port,
                "listening": {n: ep.listening for n, ep in self.endpoints.items()},
                "faults": self.fault_list(),
                "version": {"currentversion": self.version_current, "upgraderange": self.version_range,
                            "file": self.version_file},
                "installer": self.installer,
                "auto": dict(self.auto, rounds_used=self.auto_rounds_used),
                "log": self.log_path,
                "requests": self.seq,
            }


class DemoServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    tls_context = None

    def server_bind(self):
        # No reverse name lookup of the address.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def get_request(self):
        sock, address = self.socket.accept()
        if self.tls_context is not None:
            # The handshake runs on the connection's own thread (Handler.setup).
            sock = self.tls_context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        sys.stderr.write("demo-platform: unexpected error on a connection:\n")
        traceback.print_exc()


class Endpoint:
    def __init__(self, platform, name, label):
        self.platform = platform
        self.name = name
        self.label = label
        self.server = None
        self.thread = None
        self.lock = threading.Lock()
        self.connections = set()

    @property
    def listening(self):
        return self.server is not None

    def start(self):
        with self.lock:
            if self.server is not None:
                return
            port = self.platform.port_of(self.name)
            try:
                server = DemoServer((BIND_ADDRESS, port), Handler)
            except OSError as e:
                raise PortBusy("%s (%s) cannot listen on %s:%d: %s"
                               % (self.label, self.name, BIND_ADDRESS, port, e.strerror or e))
            server.endpoint = self
            server.platform = self.platform
            if self.name in self.platform.tls_endpoints:
                server.tls_context = self.platform.tls_context
            self.platform.set_port(self.name, server.server_address[1])
            self.server = server
            self.thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                                           name="demo-" + self.name, daemon=True)
            self.thread.start()

    def stop(self, keep=None):
        """Stop listening and drop the open connections (all but keep)."""
        with self.lock:
            server, self.server = self.server, None
            if server is None:
                return
            server.shutdown()
            server.server_close()
            for conn in list(self.connections):
                if conn is keep:
                    continue
                try:
                    conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def track(self, conn):
        self.connections.add(conn)

    def untrack(self, conn):
        self.connections.discard(conn)


# --------------------------------------------------------------------------------------------
# Pages
# --------------------------------------------------------------------------------------------

def read_page(name):
    with open(os.path.join(PAGES, name), "rb") as f:
        return f.read()


def render(name, values, config):
    """Fill a page template: {{key}} takes an HTML-escaped value, {{config}} the page's settings."""
    text = read_page(name).decode("utf-8")
    blob = json.dumps(config, ensure_ascii=False).replace("<", "\\u003c").replace("\u2028", "\\u2028") \
        .replace("\u2029", "\\u2029")

    def fill(m):
        if m.group(1) == "config":
            return blob
        return html.escape(str(values.get(m.group(1), "")))

    return re.sub(r"\{\{(\w+)\}\}", fill, text)


def page_config(platform, **extra):
    cfg = {"hosts": platform.hosts(), "gid": GAME_ID, "servers": SERVERS}
    cfg.update(extra)
    return cfg


def server_name(sid):
    for s in SERVERS:
        if s["id"] == sid:
            return s["name"]
    return ""


def session_cookie(value):
    return "%s=%s; Path=/; Max-Age=604800; HttpOnly; SameSite=Lax" % (LOGIN_COOKIE, value)


def html_response(text, cache="no-store", headers=None):
    return Response(200, text, headers=[("Cache-Control", cache)] + list(headers or []))


def login_account(req):
    """The account of the login cookie that came with the request, or None."""
    value = cookie_values(req.header_all("Cookie")).get(LOGIN_COOKIE)
    if not value:
        return None, None
    return urllib.parse.unquote(value.rsplit(".", 1)[0]), value


def page_login(req):
    p = req.platform
    q = query_params(req.query)
    account, _ = login_account(req)
    client = {k: q.get(k, "") for k in ("referer", "frm", "version", "installtime", "runcount", "curtime",
                                          "showlogintype", "regtimes")}
    cfg = page_config(p, auto=p.auto_for_login_page(), client=client, account=account or "")
    if p.hostile == "storm":
        return html_response(render("hostile-storm.html", {}, cfg))
    info = []
    if client["version"]:
        info.append("客户端 " + client["version"])
    if client["referer"]:
        info.append("渠道 " + client["referer"])
    if client["runcount"]:
        info.append("第 %s 次启动" % client["runcount"])
    return html_response(render("login.html", {"client_info": " · ".join(info) or "网页版"}, cfg))


def do_login(req):
    form = query_params(body_text(req.body)) if req.body else query_params(req.query)
    account = form.get("account", "").strip()
    if not account:
        return json_response({"ok": False, "message": "请输入账号"}, 400)
    if len(account) > 64:
        return json_response({"ok": False, "message": "账号过长"}, 400)
    _, cookie = req.platform.new_session(account)
    return json_response({"ok": True, "account": account, "servers": SERVERS, "recent": SERVERS[0]["id"]},
                         headers=[("Set-Cookie", cookie)])


SITE_PAGES = {
    "/vmqt.html": ("vmqt", "官方网站"),
    "/kefu.html": ("kefu", "客服中心"),
    "/bbs.html": ("bbs", "官方论坛"),
    "/pay.html": ("pay", "充值中心"),
}


def page_site(req):
    page, title = SITE_PAGES[req.route]
    q = query_params(req.query)
    sid = q.get("sid", "")
    values = {
        "page": page, "title": title, "gid": q.get("gid", ""), "sid": sid, "uid": q.get("uid", ""),
        "server_name": server_name(sid), "raw_query": req.query or "（无）",
    }
    return html_response(render("site.html", values, page_config(req.platform, page=page)))


def page_social(kind):
    def handler(req):
        p = req.platform
        info = SOCIAL_KINDS[kind]
        auto = p.auto_snapshot()
        account = "%s_%s" % (info["prefix"], auto["account"] or "demo")
        cfg = page_config(p, kind=kind, account=account, authorize=info["authorize"],
                          server=auto["server"] or SERVERS[0]["id"], auto=auto,
                          query=req.query)
        values = {"kind": kind, "title": info["title"], "brand": info["brand"], "account": account}
        if p.hostile in ("social", "forward"):
            cfg["hostile"] = {"mode": p.hostile, "file": os.path.join(PAGES, "hostile-file.html")}
            return html_response(render("hostile-social.html", values, cfg))
        return html_response(render("social.html", values, cfg))
    return handler


def do_authorize(kind):
    def handler(req):
        form = query_params(body_text(req.body)) if req.body else query_params(req.query)
        account = form.get("account", "").strip() or "%s_demo" % SOCIAL_KINDS[kind]["prefix"]
        value, cookie = req.platform.new_session(account[:64])
        # The social services live on hosts of their own, so their cookie never reaches the game.
        # The page therefore passes through the platform host with a one-time ticket, and the
        # platform sets the login cookie for its own host, which the game host shares.
        handover = "http://%s/vmqt/wd/handover?ticket=%s" % (req.platform.host("platform"),
                                                              req.platform.new_handover(value))
        return json_response({"ok": True, "account": account[:64], "handover": handover},
                             headers=[("Set-Cookie", cookie)])
    return handler


def do_handover(req):
    q = query_params(req.query)
    target = q.get("next", "")
    if not re.match(r"(?i)^https?://", target):
        return message_page(400, "next 地址无效")
    value = req.platform.take_handover(q.get("ticket", ""))
    if value is None:
        return message_page(403, "授权已失效，请重新登录")
    # A page, not a redirect: the client sees the next address as a navigation of its own.
    location = ascii_url(target)
    body = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>正在进入游戏</title></head>"
            "<body><a id=\"next\" href=\"%s\">正在进入游戏…</a>"
            "<script>window.top.location.href = %s;</script></body></html>\n") % (
        html.escape(location), json.dumps(location).replace("<", "\\u003c"))
    return Response(200, body, headers=[("Set-Cookie", session_cookie(value)), ("Cache-Control", "no-store")])


def game_server_entry(req):
    m = re.search(r"(?:^|&)forward=([^&]*)", req.query)
    forward = urllib.parse.unquote_plus(m.group(1)) if m else ""
    if not forward:
        return message_page(400, "缺少 forward 参数，无法进入游戏")
    if not (re.match(r"(?i)^https?://", forward) or (forward.startswith("/") and not forward.startswith("//"))):
        return message_page(400, "forward 地址无效")
    location = ascii_url(forward)
    body = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>正在进入游戏</title></head>"
            "<body><a href=\"%s\">正在进入游戏…</a></body></html>\n") % html.escape(location)
    return Response(302, body, headers=[("Location", location), ("Cache-Control", "no-store")])


def do_chat(req):
    """A line typed into the game page's chat; the request log keeps what was sent."""
    form = query_params(body_text(req.body)) if req.body else query_params(req.query)
    text = form.get("text", "").strip()
    if not text:
        return json_response({"ok": False}, 400)
    return json_response({"ok": True, "text": text[:60]})


def caret_place(req):
    """Where a page's caret stood while the player composed text; the request log keeps it."""
    return Response(204, b"", headers=[("Cache-Control", "no-store")])


def page_play(req):
    p = req.platform
    q = query_params(req.query)
    player = q.get("wd_username", "")
    sid = q.get("wd_server", "")
    cookie_account, cookie_value = login_account(req)
    cfg = page_config(p, player=player, server=sid, serverName=server_name(sid),
                      cookie={"arrived": cookie_value is not None, "account": cookie_account or "",
                              "value": cookie_value or "", "name": LOGIN_COOKIE},
                      auto=p.auto_snapshot())
    values = {"player": player or "无名旅人", "server": sid, "server_name": server_name(sid)}
    return html_response(render("play.html", values, cfg))


def static_file(name, ctype, cache):
    def handler(req):
        path = os.path.join(PAGES, name)
        try:
            data = read_page(name)
            mtime = os.stat(path).st_mtime
        except OSError:
            return message_page(404)
        etag = '"%s"' % hashlib.sha1(data).hexdigest()[:20]
        last_modified = email.utils.formatdate(mtime, usegmt=True)
        headers = [("Cache-Control", cache), ("ETag", etag), ("Last-Modified", last_modified)]
        inm = req.headers.get("If-None-Match")
        ims = req.headers.get("If-Modified-Since")
        fresh = False
        if inm is not None:
            fresh = etag in [t.strip() for t in inm.split(",")] or inm.strip() == "*"
        elif ims:
            try:
                fresh = email.utils.parsedate_to_datetime(ims).timestamp() >= int(mtime)
            except (TypeError, ValueError, IndexError, OverflowError):
                fresh = False
        if fresh:
            return Response(304, b"", None, headers)
        return Response(200, data, ctype, headers)
    return handler


def version_file(req):
    body = req.platform.version_body()
    if body is None:
        return message_page(404, "没有版本文件")
    return Response(200, body, "text/plain; charset=utf-8", [("Cache-Control", "no-store")])


def installer_file(req):
    path = req.platform.installer
    if not path:
        return message_page(404, "没有安装程序")
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return message_page(404, "没有安装程序")
    return Response(200, data, "application/octet-stream",
                    [("Cache-Control", "no-store"), ("Content-Disposition", "attachment; filename=\"Orlovmqt.exe\"")])


def beacon(req):
    return Response(200, PIXEL_GIF, "image/gif", [("Cache-Control", "no-store")])


def union_stats(req):
    return Response(200, "ok\n", "text/plain; charset=utf-8", [("Cache-Control", "no-store")])


def platform_root(req):
    location = "http://%s/vmqt/wd/index.html" % req.platform.host("platform")
    return Response(302, "", headers=[("Location", location), ("Cache-Control", "no-store")])


ROUTES = {
    ("platform", "/"): platform_root,
    ("platform", "/vmqt/wd/index.html"): page_login,
    ("platform", "/vmqt/wd/login"): do_login,
    ("platform", "/vmqt/wd/handover"): do_handover,
    ("platform", "/vmqt.html"): page_site,
    ("platform", "/kefu.html"): page_site,
    ("platform", "/bbs.html"): page_site,
    ("platform", "/pay.html"): page_site,
    ("login", "/qq"): page_social("qq"),
    ("login", "/weibo"): page_social("weibo"),
    ("login", "/qq/authorize"): do_authorize("qq"),
    ("login", "/weibo/authorize"): do_authorize("weibo"),
    ("wechat", "/connect/qrconnect"): page_social("wechat"),
    ("wechat", "/connect/authorize"): do_authorize("wechat"),
    ("game", "/server/wan/"): game_server_entry,
    ("game", "/server/wan"): game_server_entry,
    ("game", "/game/play.html"): page_play,
    ("game", "/game/chat"): do_chat,
    ("game", "/game/scene.js"): static_file("scene.js", "application/javascript; charset=utf-8",
                                            "public, max-age=86400"),
    ("download", "/Orlo/vmqt/official/app.ini"): version_file,
    ("download", "/Orlo/vmqt/official/Orlovmqt.exe"): installer_file,
    ("stats", "/ps.gif"): beacon,
    ("unionstats", "/web/ajax70"): union_stats,
    ("unionstats", "/web/ajax71"): union_stats,
    ("*", "/caret"): caret_place,
    ("*", "/static/caret.js"): static_file("caret.js", "application/javascript; charset=utf-8",
                                           "no-cache"),
    ("*", "/static/umbrath.css"): static_file("umbrath.css", "text/css; charset=utf-8", "no-cache"),
    ("*", "/static/emblem.svg"): static_file("emblem.svg", "image/svg+xml", "no-cache"),
}


# --------------------------------------------------------------------------------------------
# Control interface (/__demo/...)
# --------------------------------------------------------------------------------------------

def flag(value):
    return str(value).strip().lower() in ("1", "true", "yes", "on")


def control(req, name, q):
    p = req.platform
    if name == "state":
        return json_response(p.state())
    if name == "log":
        try:
            since = int(q.get("since", "0"))
        except ValueError:
            return json_response({"ok": False, "error": "since must be a number"}, 400)
        body = "".join(json.dumps(e, ensure_ascii=False) + "\n" for e in p.log_since(since))
        return Response(200, body, "application/x-ndjson; charset=utf-8", [("Cache-Control", "no-store")])
    if name in ("down", "up"):
        which = q.get("endpoint", "")
        if which == "all":
            targets = list(ENDPOINT_NAMES)
        else:
            target = p.resolve_endpoint(which)
            if target is None:
                return json_response({"ok": False, "error": "unknown endpoint %r" % which}, 400)
            targets = [target]
        for t in targets:
            ep = p.endpoints[t]
            if name == "down":
                ep.stop(keep=req.connection)
            else:
                try:
                    ep.start()
                except PortBusy as e:
                    return json_response({"ok": False, "error": str(e)}, 409)
        req.close_after = True
        return json_response({"ok": True, "listening": {n: e.listening for n, e in p.endpoints.items()}})
    if name == "fault":
        if q.get("clear") == "all":
            with p.lock:
                p.faults.clear()
            return json_response({"ok": True, "faults": []})
        path = q.get("path", "")
        if not (path.startswith("/") or path == "*"):
            return json_response({"ok": False, "error": "path must start with / (or be *)"}, 400)
        endpoint = ""
        if q.get("endpoint"):
            endpoint = p.resolve_endpoint(q["endpoint"])
            if endpoint is None:
                return json_response({"ok": False, "error": "unknown endpoint %r" % q["endpoint"]}, 400)
        if flag(q.get("clear", "")):
            p.clear_fault(endpoint, path)
            return json_response({"ok": True, "faults": p.fault_list()})
        try:
            rule = make_rule(q.get("status"), q.get("delay"), q.get("truncate"),
                             flag(q.get("nolength", "")), q.get("times"), q.get("trickle"))
        except ValueError as e:
            return json_response({"ok": False, "error": str(e)}, 400)
        p.set_fault(endpoint, path, rule)
        return json_response({"ok": True, "faults": p.fault_list()})
    if name == "reset":
        with p.lock:
            p.faults.clear()
        for ep in p.endpoints.values():
            try:
                ep.start()
            except PortBusy:
                pass
        return json_response({"ok": True, "state": p.state()})
    if name == "version":
        with p.lock:
            p.version_current = q.get("current") or None
            p.version_range = q.get("range") if "range" in q else None
            p.version_file = q.get("file") or None
        return json_response({"ok": True, "state": p.state()["version"]})
    if name == "installer":
        with p.lock:
            p.installer = q.get("file") or None
        return json_response({"ok": True, "installer": p.installer})
    if name == "auto":
        with p.lock:
            a = p.auto
            try:
                if "login" in q:
                    if q["login"] not in AUTO_LOGIN_MODES:
                        raise ValueError("login must be one of " + ", ".join(AUTO_LOGIN_MODES))
                    a["login"] = q["login"]
                for key in ("account", "password", "server", "title"):
                    if key in q:
                        a[key] = q[key]
                if "delay" in q:
                    a["delay"] = max(0.0, float(q["delay"]))
                if "return" in q:
                    a["return"] = max(0.0, float(q["return"]))
                if "social" in q:
                    a["social"] = flag(q["social"])
                if "rounds" in q:
                    a["rounds"] = max(0, int(q["rounds"]))
            except ValueError as e:
                return json_response({"ok": False, "error": str(e)}, 400)
            p.auto_rounds_used = 0
        return json_response({"ok": True, "auto": p.auto_snapshot()})
    return json_response({"ok": False, "error": "unknown control %r" % name,
                          "controls": ["state", "log", "down", "up", "fault", "reset", "version",
                                       "installer", "auto"]}, 404)


def make_rule(status=None, delay=None, truncate=None, nolength=False, times=None, trickle=None):
    rule = {"status": None, "delay": 0.0, "truncate": None, "nolength": bool(nolength), "times": None,
            "trickle": None}
    if status not in (None, ""):
        code = int(status)
        if not 100 <= code <= 599:
            raise ValueError("status must be between 100 and 599")
        rule["status"] = code
    if delay not in (None, ""):
        rule["delay"] = max(0.0, min(600.0, float(delay)))
    if truncate not in (None, ""):
        t = str(truncate).strip().lower()
        rule["truncate"] = -1 if t in ("half", "true", "yes", "on") else max(0, int(t))
    if times not in (None, ""):
        rule["times"] = max(1, int(times))
    if trickle not in (None, ""):
        rule["trickle"] = max(0.0001, min(600.0, float(trickle)))
    if rule["status"] is None and not rule["delay"] and rule["truncate"] is None and not rule["nolength"] \
            and rule["trickle"] is None:
        raise ValueError("a fault needs status, delay, truncate, nolength or trickle")
    return rule


# --------------------------------------------------------------------------------------------
# HTTP handling
# --------------------------------------------------------------------------------------------

REQUEST_LINE = re.compile(rb"^([!-~]+) (.*) (HTTP/\d+\.\d+)\r?\n?$")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    default_request_version = "HTTP/1.0"  # errors before the version is read still get a status line
    server_version = "UmbrathDemo/1.0"
    sys_version = ""
    timeout = 30

    # -- connection bookkeeping ------------------------------------------------------------------
    def setup(self):
        self.tls_failed = False
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(self.timeout)
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError) as e:
                # A client that speaks clear text (or bad TLS) to an https endpoint, or one that
                # does not trust the certificate: logged without a request.
                self.tls_failed = True
                self.platform.log({"time": now_text(), "port": self.server.server_address[1],
                                   "endpoint": self.server.endpoint.name, "method": None,
                                   "path": None, "query": None, "status": None,
                                   "error": "tls handshake failed: %s" % (getattr(e, "reason", None) or e)})
        super().setup()
        self.server.endpoint.track(self.connection)

    def handle(self):
        if not self.tls_failed:
            super().handle()

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass
        finally:
            self.server.endpoint.untrack(self.connection)

    @property
    def platform(self):
        return self.server.platform

    def log_message(self, fmt, *args):
        pass

    def header_all(self, name):
        if self.headers is None:
            return None
        values = self.headers.get_all(name)
        return "; ".join(values) if values else None

    # -- one request -----------------------------------------------------------------------------
    def handle_one_request(self):
        self.entry = None
        self.logged = False
        self.raw_target = None
        self.responded = False
        self.close_after = False
        self.is_control = False
        self.headers = None
        self.path = None
        try:
            self.raw_requestline = self.rfile.readline(65537)
            if len(self.raw_requestline) > 65536:
                self.requestline, self.request_version, self.command = "", "", None
                self.send_error(414)
                return
            if not self.raw_requestline:
                self.close_connection = True
                return
            m = REQUEST_LINE.match(self.raw_requestline)
            if m and b" " in m.group(2):
                # A target with raw spaces: keep it as it came, let the parser see it encoded.
                self.raw_target = m.group(2).decode("latin-1")
                self.raw_requestline = m.group(1) + b" " + m.group(2).replace(b" ", b"%20") + b" " + \
                    m.group(3) + b"\r\n"
            if not self.parse_request():
                return
            self.handle_request()
            self.wfile.flush()
        except OSError:
            self.close_connection = True
        except Exception:
            sys.stderr.write("demo-platform: error while answering %r:\n" % (self.raw_requestline[:200],))
            traceback.print_exc()
            if not self.responded:
                try:
                    self.send_error(500)
                except Exception:
                    pass
            self.close_connection = True

    def new_entry(self, path, query):
        return {
            "time": now_text(),
            "port": self.server.server_address[1],
            "endpoint": self.server.endpoint.name,
            "method": self.command,
            "path": wire_text(path),
            "query": wire_text(query),
            "referer": wire_text(self.headers.get("Referer")) if self.headers is not None else None,
            "cookie": wire_text(self.header_all("Cookie")),
            "user_agent": wire_text(self.headers.get("User-Agent")) if self.headers is not None else None,
            "body": "",
            "status": None,
        }

    def write_log(self, status, error=None, fault=None):
        """Log the request once; requests the parser refused are logged too."""
        if self.logged or self.is_control:
            return
        if self.entry is None:
            target = self.raw_target or self.path or \
                getattr(self, "raw_requestline", b"").decode("latin-1").strip()
            path, _, query = (target or "").partition("?")
            self.entry = self.new_entry(path, query)
        self.entry["status"] = status
        if error:
            self.entry["error"] = error
        if fault:
            self.entry["fault"] = {k: v for k, v in fault.items() if v not in (None, False, 0.0)}
        self.logged = True
        self.platform.log(self.entry)

    def send_error(self, code, message=None, explain=None):
        self.write_log(code, message or STATUS_TEXT.get(code, ""))
        self.responded = True
        super().send_error(code, message, explain)

    def read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            chunks, total = [], 0
            while True:
                line = self.rfile.readline(1024)
                if not line:
                    return None
                try:
                    size = int(line.split(b";")[0].strip(), 16)
                except ValueError:
                    self.send_error(400, "Bad chunk size")
                    return None
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                total += size
                if total > MAX_BODY:
                    self.send_error(413)
                    return None
                chunks.append(self.rfile.read(size))
                self.rfile.readline(1024)
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        try:
            n = int(length.strip())
            if n < 0:
                raise ValueError
        except ValueError:
            self.send_error(400, "Bad Content-Length")
            return None
        if n > MAX_BODY:
            self.send_error(413)
            return None
        data = self.rfile.read(n)
        if len(data) < n:
            self.close_connection = True
            return None
        return data

    def handle_request(self):
        target = self.raw_target if self.raw_target is not None else self.path
        path, _, query = target.partition("?")
        if re.match(r"(?i)^https?://", path):
            path = "/" + path.split("://", 1)[1].partition("/")[2]
        self.query = wire_text(query)
        self.route = urllib.parse.unquote(wire_text(path), errors="replace")
        self.is_control = self.route.startswith("/__demo/")
        if not self.is_control:
            self.entry = self.new_entry(path, query)
        body = self.read_body()
        if body is None:
            if not self.responded:
                self.write_log(None, "request body incomplete")
            self.close_connection = True
            return
        self.body = body
        if self.entry is not None:
            self.entry["body"] = body_text(body)
        if self.is_control:
            resp = control(self, self.route[len("/__demo/"):].strip("/"), query_params(self.query))
            self.send(resp, fault=None)
            return
        if self.platform.portal:
            self.send(portal_page(), fault=None)
            return
        endpoint = self.server.endpoint.name
        handler = None if endpoint == CONTROL else \
            ROUTES.get((endpoint, self.route)) or ROUTES.get(("*", self.route))
        fault = self.platform.fault_for(endpoint, self.route)
        if handler is None:
            resp = message_page(404)
        elif self.command not in ("GET", "HEAD", "POST"):
            resp = message_page(405)
            resp.headers.append(("Allow", "GET, HEAD, POST"))
        else:
            try:
                resp = handler(self)
            except Exception:
                sys.stderr.write("demo-platform: error while answering %s %s:\n" % (self.command, self.route))
                traceback.print_exc()
                resp = message_page(500)
        self.send(resp, fault)

    def send(self, resp, fault):
        trickle = fault.get("trickle") if fault else None
        if not trickle:
            self.send_now(resp, fault)
            return
        # The whole answer, head included, goes out one byte at a time, then the connection
        # closes: a peer that is never silent for long and never done.
        real, self.wfile = self.wfile, io.BytesIO()
        try:
            self.send_now(resp, fault)
            data = self.wfile.getvalue()
        finally:
            self.wfile = real
        self.close_connection = True
        for i in range(len(data)):
            real.write(data[i:i + 1])
            real.flush()
            time.sleep(trickle)

    def send_now(self, resp, fault):
        truncate = None
        nolength = False
        if fault:
            if fault["delay"]:
                time.sleep(fault["delay"])
            if fault["status"]:
                resp = message_page(fault["status"], "演示故障：状态码 %d" % fault["status"])
            truncate = fault["truncate"]
            nolength = fault["nolength"]
        self.write_log(resp.status, fault=fault)
        self.responded = True
        self.send_response(resp.status)
        for name, value in resp.headers:
            self.send_header(name, value)
        body = resp.body
        has_body = resp.status >= 200 and resp.status not in (204, 304)
        if has_body:
            if nolength:
                self.send_header("Connection", "close")
            else:
                self.send_header("Content-Length", str(len(body)))
        if truncate is not None or self.close_after:
            self.send_header("Connection", "close")
        elif self.close_connection and not nolength:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD" or not has_body:
            return
        if truncate is not None:
            n = len(body) // 2 if truncate < 0 else truncate
            body = body[:max(0, min(n, len(body) - 1))]
            self.close_connection = True
        self.wfile.write(body)


# --------------------------------------------------------------------------------------------
# Command line
# --------------------------------------------------------------------------------------------

AUTO_LOGIN_MODES = ("off", "form", "qq", "weibo", "wechat")

EPILOG = """\
endpoints (name, client host setting, default port):
  platform   PlatformHost    18601   /vmqt/wd/index.html, /vmqt.html, /kefu.html, /bbs.html, /pay.html
  login      LoginHost       18602   /qq, /weibo
  game       GameHost        18603   /server/wan/?forward=..., /game/play.html, /game/scene.js
  download   DownloadHost    18604   /Orlo/vmqt/official/app.ini, /Orlo/vmqt/official/Orlovmqt.exe
  stats      StatsHost       18605   /ps.gif
  unionstats UnionStatsHost  18606   /web/ajax70, /web/ajax71
  wechat     WeChatOpenHost  18607   /connect/qrconnect
  A port of 0 takes any free port; --ready-file tells which.

faults (options may be repeated; PATH may be prefixed by an endpoint, e.g. game:/game/play.html,
and may be * for every path):
  --down ENDPOINT  --status PATH=CODE  --delay PATH=SECONDS  --truncate PATH[=BYTES]  --no-length PATH
  --trickle PATH=SECONDS

control interface, on every port (not written to the request log), GET or POST:
  /__demo/state                              settings, listening endpoints, faults
  /__demo/log?since=N                        request log entries after sequence number N (JSON lines)
  /__demo/down?endpoint=NAME|PORT|all        stop listening (open connections are dropped)
  /__demo/up?endpoint=NAME|PORT|all          listen again
  /__demo/fault?path=P[&endpoint=E]&status=C&delay=S&truncate=N|half&nolength=1&trickle=S[&times=K]
  /__demo/fault?path=P[&endpoint=E]&clear=1  /__demo/fault?clear=all
  /__demo/reset                              clear all faults, every endpoint up
  /__demo/version?current=3.0.1.0[&range=2000-3000][&file=PATH]   (no current: no version file)
  /__demo/installer?file=PATH                (no file: 404)
  /__demo/auto?login=form&account=A&server=ID&delay=S&social=1&title=T&return=S&rounds=N
  With every endpoint down, only --control-port still answers.

exit status: 0 after SIGTERM or Ctrl+C, 1 when a port cannot be taken, 2 for bad options.
"""


def parse_fault_option(text, needs_value, option):
    endpoint = ""
    rest = text
    if not rest.startswith(("/", "*")) and ":" in rest:
        endpoint, rest = rest.split(":", 1)
    path, sep, value = rest.partition("=") if needs_value is not None else (rest, "", "")
    if needs_value and not sep:
        raise argparse.ArgumentTypeError("%s expects PATH=VALUE, got %r" % (option, text))
    if not (path.startswith("/") or path == "*"):
        raise argparse.ArgumentTypeError("%s: path must start with / (or be *), got %r" % (option, text))
    return endpoint, path, value


def build_parser():
    ap = argparse.ArgumentParser(
        prog="demo_platform.py",
        description="Local stand-in for every endpoint of the Umbrath game platform. Listens on 127.0.0.1 only.",
        epilog=EPILOG, formatter_class=argparse.RawDescriptionHelpFormatter)
    g = ap.add_argument_group("ports")
    for name, port, label in ENDPOINTS:
        g.add_argument("--%s-port" % name, type=int, default=port, metavar="N",
                       help="port of %s (default %d)" % (label, port))
    g.add_argument("--control-port", type=int, metavar="N",
                   help="also listen on this port for /__demo/ only (never taken down)")
    g.add_argument("--link-host", default=BIND_ADDRESS, metavar="NAME",
                   help="host name that pages put into their links to the endpoints (default 127.0.0.1); "
                        "it must match the client's built-in hosts")
    g.add_argument("--external-link-host", default="localhost", metavar="NAME",
                   help="host name of the account login service and of pages that open in a new "
                        "window (default localhost, since the client refuses new windows on "
                        "127.0.0.1); it must match the client's built-in LoginHost")
    g.add_argument("--ready-file", metavar="FILE",
                   help="once listening, write the ports and the process id to FILE as JSON")
    g = ap.add_argument_group("log")
    g.add_argument("--log", metavar="FILE", help="append one JSON line per request to FILE")
    g.add_argument("-v", "--verbose", action="store_true", help="also print each request line to stderr")
    g = ap.add_argument_group("downloads")
    g.add_argument("--current-version", metavar="TEXT",
                   help="currentversion of app.ini, e.g. 3.0.1.0 (without it and --version-file: 404)")
    g.add_argument("--upgrade-range", metavar="TEXT", help="upgraderange of app.ini, e.g. 2000-3000,3005")
    g.add_argument("--version-file", metavar="FILE", help="serve FILE as app.ini, as it is")
    g.add_argument("--installer", metavar="FILE", help="serve FILE as Orlovmqt.exe (without it: 404)")
    g = ap.add_argument_group("https")
    g.add_argument("--tls-endpoint", action="append", default=[], choices=ENDPOINT_NAMES, metavar="NAME",
                   help="this endpoint speaks https only (needs --tls-cert and --tls-key)")
    g.add_argument("--tls-cert", metavar="FILE", help="PEM certificate chain of the https endpoints")
    g.add_argument("--tls-key", metavar="FILE", help="PEM private key of the https endpoints")
    g = ap.add_argument_group("faults")
    g.add_argument("--portal", action="store_true",
                   help="answer every request with a captive portal's own page (status 200), as "
                        "the network of a hotel does before its login")
    g.add_argument("--down", action="append", default=[], metavar="ENDPOINT",
                   help="start with this endpoint not listening")
    g.add_argument("--status", action="append", default=[], metavar="PATH=CODE",
                   help="answer PATH with status CODE")
    g.add_argument("--delay", action="append", default=[], metavar="PATH=SECONDS",
                   help="wait before answering PATH")
    g.add_argument("--truncate", action="append", default=[], metavar="PATH[=BYTES]",
                   help="send only BYTES (default half) of PATH's body, then close, Content-Length intact")
    g.add_argument("--no-length", action="append", default=[], metavar="PATH",
                   help="answer PATH without Content-Length, ending the body by closing")
    g.add_argument("--trickle", action="append", default=[], metavar="PATH=SECONDS",
                   help="send PATH's whole answer one byte every SECONDS, then close")
    g = ap.add_argument_group("automatic player")
    g.add_argument("--auto", action="store_true",
                   help="shorthand: --auto-login form --auto-social --auto-title --auto-return 6")
    g.add_argument("--auto-login", choices=AUTO_LOGIN_MODES, default=None,
                   help="the login page logs in by itself: with its form and then a server, or through "
                        "the QQ, Weibo or WeChat button (default off)")
    g.add_argument("--auto-account", default="demo", metavar="NAME", help="account it uses (default demo)")
    g.add_argument("--auto-password", default="demo", metavar="TEXT", help="password it types (default demo)")
    g.add_argument("--auto-server", default="8", metavar="ID", help="server it chooses (default 8)")
    g.add_argument("--auto-delay", type=float, default=1.5, metavar="SECONDS",
                   help="pause before each automatic step (default 1.5)")
    g.add_argument("--auto-rounds", type=int, default=1, metavar="N",
                   help="login pages that log in by themselves (default 1; 0 = every one)")
    g.add_argument("--auto-social", action="store_true",
                   help="the QQ, Weibo and WeChat pages authorise by themselves")
    g.add_argument("--auto-title", nargs="?", const="Umbrath · 自动演示", default=None, metavar="TEXT",
                   help="the game page changes its title to TEXT after the pause")
    g.add_argument("--auto-return", type=float, default=None, metavar="SECONDS",
                   help="the game page returns to the login page after SECONDS")
    g = ap.add_argument_group("hostile pages")
    g.add_argument("--hostile", choices=("social", "forward", "storm"), default=None,
                   help="social: the QQ, Weibo and WeChat pages are a third party's that mention the "
                        "game-server entry, reach for local files and data, then log in; forward: they "
                        "go to the game-server entry with script, data, file and foreign forwards; "
                        "storm: the login page calls window.open hundreds of times by itself. What "
                        "such a page gets the client to load reports to the platform as /stolen?via=...")
    return ap


def parse_args(argv=None):
    ap = build_parser()
    args = ap.parse_args(argv)
    if args.auto:
        args.auto_login = args.auto_login or "form"
        args.auto_social = True
        if args.auto_title is None:
            args.auto_title = "Umbrath · 自动演示"
        if args.auto_return is None:
            args.auto_return = 6.0
    args.auto_login = args.auto_login or "off"
    args.auto_return = max(0.0, args.auto_return or 0.0)
    args.auto_delay = max(0.0, args.auto_delay)
    args.auto_rounds = max(0, args.auto_rounds)
    ports = [getattr(args, n + "_port") for n in ENDPOINT_NAMES] + \
        ([args.control_port] if args.control_port is not None else [])
    for port in ports:
        if not 0 <= port <= 65535:
            ap.error("port %d out of range" % port)
    fixed = [port for port in ports if port]
    if len(set(fixed)) != len(fixed):
        ap.error("two endpoints on the same port")
    if args.tls_endpoint and not (args.tls_cert and args.tls_key):
        ap.error("--tls-endpoint needs --tls-cert and --tls-key")
    args.fault_rules = []
    try:
        for text in args.status:
            ep, path, value = parse_fault_option(text, True, "--status")
            args.fault_rules.append((ep, path, make_rule(status=value)))
        for text in args.delay:
            ep, path, value = parse_fault_option(text, True, "--delay")
            args.fault_rules.append((ep, path, make_rule(delay=value)))
        for text in args.truncate:
            ep, path, value = parse_fault_option(text, False, "--truncate")
            args.fault_rules.append((ep, path, make_rule(truncate=value or "half")))
        for text in args.no_length:
            ep, path, _ = parse_fault_option(text, None, "--no-length")
            args.fault_rules.append((ep, path, make_rule(nolength=True)))
        for text in args.trickle:
            ep, path, value = parse_fault_option(text, True, "--trickle")
            args.fault_rules.append((ep, path, make_rule(trickle=value)))
    except (ValueError, argparse.ArgumentTypeError) as e:
        ap.error(str(e))
    return ap, args


def main(argv=None):
    ap, args = parse_args(argv)
    try:
        platform = Platform(args)
    except OSError as e:
        ap.error("cannot open the log: %s" % e)
    down = []
    for text in args.down:
        name = platform.resolve_endpoint(text)
        if name is None:
            ap.error("--down: unknown endpoint %r (one of %s)" % (text, ", ".join(ENDPOINT_NAMES)))
        down.append(name)
    rules = []
    for ep, path, rule in args.fault_rules:
        if ep:
            name = platform.resolve_endpoint(ep)
            if name is None:
                ap.error("unknown endpoint %r in a fault" % ep)
            ep = name
        rules.append((ep, path, rule))
    for ep, path, rule in rules:
        old = platform.faults.get((ep, path))
        if old:
            for key, value in rule.items():
                if value not in (None, False, 0.0):
                    old[key] = value
        else:
            platform.set_fault(ep, path, rule)

    try:
        platform.start(down)
    except PortBusy as e:
        sys.stderr.write("demo-platform: %s\n" % e)
        sys.stderr.write("demo-platform: is another demo platform running? Choose other ports with "
                         "--NAME-port (see --help).\n")
        return 1

    stop = threading.Event()

    def on_signal(signum, frame):
        stop.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    if hasattr(signal, "SIGHUP"):
        signal.signal(signal.SIGHUP, on_signal)

    for name, _, label in ENDPOINTS:
        state = "" if platform.endpoints[name].listening else "   (not listening)"
        print("demo-platform: %-15s http://%s:%d%s" % (label, BIND_ADDRESS, platform.ports[name], state))
    if platform.control_port is not None:
        print("demo-platform: %-15s http://%s:%d/__demo/state" % ("control", BIND_ADDRESS, platform.control_port))
    print("demo-platform: login page      http://%s/vmqt/wd/index.html" % platform.host("platform"))
    if args.log:
        print("demo-platform: request log     %s" % os.path.abspath(args.log))
    if args.ready_file:
        info = {"pid": os.getpid(), "ports": dict(platform.ports), "control_port": platform.control_port,
                "hosts": platform.hosts()}
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(info, f)
        os.replace(tmp, args.ready_file)
    print("demo-platform: ready", flush=True)

    while not stop.wait(0.5):
        pass
    platform.stop()
    print("demo-platform: stopped", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
