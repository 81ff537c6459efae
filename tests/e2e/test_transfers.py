"""Transfers of the real client against the demo platform: the version file over https, checked
against a certificate authority that the test makes, and a version file too large to be one."""

import os
import subprocess
import time
import unittest

import harness

VERSION_PATH = "/Orlo/vmqt/official/app.ini"


def make_authority(folder):
    """A throw-away certificate authority and a certificate for 127.0.0.1 signed by it."""
    def openssl(*args):
        subprocess.run(["openssl"] + list(args), check=True, capture_output=True)
    names = ("ca.key", "ca.pem", "server.key", "server.csr", "server.pem", "server.ext")
    ca_key, ca, key, csr, cert, ext = (os.path.join(folder, n) for n in names)
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", ca_key, "-out", ca, "-days", "1",
            "-subj", "/CN=Brisel test authority",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *curve, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
            "-out", cert, "-days", "1", "-extfile", ext)
    return ca, cert, key


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


class Transfers(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "openssl")
        self.work = harness.workdir("transfers")

    def upgrade_file(self, client, name):
        return os.path.join(os.path.dirname(client.ini_path), "Upgrade", name)

    def test_version_file_over_https_only_from_a_trusted_server(self):
        ca, cert, key = make_authority(self.work)
        tls = ["--tls-endpoint", "download", "--tls-cert", cert, "--tls-key", key]
        settings = "[Common]\nVersionCheck=https://127.0.0.1:18604%s\n" % VERSION_PATH
        with harness.Desktop() as desktop, harness.Network() as net, \
                harness.DemoPlatform(self.work, "--current-version", "3.0.0.0", *tls,
                                     network=net) as demo:
            # The system's certificates do not know the test's authority: no request goes out.
            untrusted = harness.Client(desktop, os.path.join(self.work, "untrusted"), network=net)
            untrusted.write_settings(settings)
            with untrusted:
                failed = harness.wait_for(
                    lambda: [e for e in demo.requests() if e.get("endpoint") == "download"],
                    30, 0.2, "the handshake with the download server")
                self.assertIn("tls handshake failed", failed[0].get("error", ""))
                self.assertFalse(demo.requests(VERSION_PATH))
                self.assertFalse(os.path.exists(self.upgrade_file(untrusted, "app.ini")))

            # Told to trust it, the client fetches the version file over TLS.
            trusted = harness.Client(desktop, os.path.join(self.work, "trusted"),
                                     env={"SSL_CERT_FILE": ca}, network=net)
            trusted.write_settings(settings)
            with trusted:
                harness.wait_for(lambda: demo.requests(VERSION_PATH), 30, 0.2,
                                 "the version file request")
                saved = self.upgrade_file(trusted, "app.ini")
                harness.wait_for(lambda: "currentversion=3.0.0.0" in read(saved), 10, 0.1,
                                 "the saved version file")
                self.assertEqual(demo.requests(VERSION_PATH)[0]["status"], 200)

    def test_a_version_file_above_64_kib_is_not_kept_or_read(self):
        big = os.path.join(self.work, "big-app.ini")
        with open(big, "w") as f:
            f.write("[version]\ncurrentversion=3.0.1.0\n")
            f.write((";" * 99 + "\n") * 700)  # 70 000 bytes of comments
        with harness.Desktop() as desktop, harness.Network() as net, \
                harness.DemoPlatform(self.work, "--version-file", big, network=net) as demo:
            client = harness.Client(desktop, self.work, network=net)
            with client:
                harness.wait_for(lambda: demo.requests(VERSION_PATH), 30, 0.2,
                                 "the version file request")
                # Read, it would ask to upgrade at once; kept, it would be in the upgrade folder.
                until = time.monotonic() + 3
                while time.monotonic() < until:
                    self.assertFalse([w for w in desktop.windows()
                                      if desktop.title(w) == "升级提醒"])
                    self.assertFalse(os.path.exists(self.upgrade_file(client, "app.ini")))
                    time.sleep(0.2)
                self.assertIsNone(client.proc.poll())


if __name__ == "__main__":
    unittest.main()
