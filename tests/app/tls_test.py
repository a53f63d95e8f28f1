#!/usr/bin/python3
"""End-to-end tests of TLS in the sending mode: the built program against loopback SMTP servers
that speak STARTTLS, TLS from the first byte or plain SMTP, with a certificate authority and
server certificates made for the run (valid one day, for 127.0.0.1 and localhost).

Usage: tls_test.py PATH-TO-TARVELLE
"""
import asyncio
import hashlib
import os
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import logging
import unittest

from aiosmtpd.smtp import SMTP

from throwaway_ca import issue, make_ca

TARVELLE = None
# Every wait of a test is bounded by this many seconds.
BOUND = 30


def make_certificates(folder):
    """A throw-away CA (ca.pem), a server certificate it signs for 127.0.0.1 and localhost
    (server.pem, server.key), one for another name (other.pem, other.key) and one for
    127.0.0.1 that expired a day ago (expired.pem, expired.key)."""
    make_ca(folder)
    issue(folder, "server", "localhost", "IP:127.0.0.1,DNS:localhost")
    issue(folder, "other", "other.invalid", "DNS:other.invalid")
    issue(folder, "expired", "localhost", "IP:127.0.0.1,DNS:localhost", days="-1")


def fingerprint(pem_path):
    with open(pem_path) as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    return hashlib.sha256(der).hexdigest()


def server_context(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, f"{name}.pem"), os.path.join(folder, f"{name}.key"))
    return context


class Handler:
    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        # STARTTLS sets session.ssl; TLS from the first byte shows on the transport.
        protected = session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None
        self.messages.append((envelope.mail_from, envelope.rcpt_tos, protected))
        return "250 Message accepted for delivery"


class Servers:
    """aiosmtpd servers on one asyncio loop in a thread, each on a free loopback port."""

    def __init__(self):
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.thread.start()
        self.servers = []

    def add(self, handler, smtp_options=None, ssl_context=None):
        async def start():
            return await self.loop.create_server(
                lambda: SMTP(handler, **(smtp_options or {})), "127.0.0.1", 0, ssl=ssl_context)
        server = asyncio.run_coroutine_threadsafe(start(), self.loop).result(BOUND)
        self.servers.append(server)
        return server.sockets[0].getsockname()[1]

    def stop(self):
        async def close():
            for server in self.servers:
                server.close()
        asyncio.run_coroutine_threadsafe(close(), self.loop).result(BOUND)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(BOUND)


class ScriptedStartTls(threading.Thread):
    """One connection: greets, offers STARTTLS and answers it with `reply` (bytes after it
    included), then answers QUIT; whatever else it hears gets 250."""

    def __init__(self, reply):
        super().__init__(daemon=True)
        self.reply = reply
        self.heard = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(BOUND)
        self.port = self.listener.getsockname()[1]

    def run(self):
        try:
            with self.listener, self.listener.accept()[0] as conn, conn.makefile("rb") as reader:
                conn.settimeout(BOUND)
                conn.sendall(b"220 scripted ESMTP\r\n")
                for line in reader:
                    self.heard.append(line)
                    verb = line[:8].upper().strip()
                    if verb.startswith(b"EHLO"):
                        conn.sendall(b"250-scripted\r\n250 STARTTLS\r\n")
                    elif verb == b"STARTTLS":
                        conn.sendall(self.reply)
                    elif verb == b"QUIT":
                        conn.sendall(b"221 bye\r\n")
                        return
                    else:
                        conn.sendall(b"250 ok\r\n")
        except OSError:
            pass


def definition(port, settings=(), server="127.0.0.1"):
    lines = [f"SMTP={server}:{port}", "TO=<hanako@example.jp>", "CC=", 'FROM=""<taro@example.jp>',
             "SUBJECT=tls", *settings, "BODYTEXT=", "body"]
    return "".join(line + "\r\n" for line in lines).encode("cp932")


class Tls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.tmp.cleanup)
        cls.certs = cls.tmp.name
        make_certificates(cls.certs)
        cls.ca = os.path.join(cls.certs, "ca.pem")
        cls.servers = Servers()
        cls.addClassCleanup(cls.servers.stop)
        good = server_context(cls.certs, "server")
        cls.starttls = Handler()
        cls.starttls_port = cls.servers.add(
            cls.starttls, {"tls_context": good, "require_starttls": True})
        cls.implicit = Handler()
        cls.implicit_port = cls.servers.add(cls.implicit, ssl_context=good)
        cls.plain = Handler()
        cls.plain_port = cls.servers.add(cls.plain)
        cls.other = Handler()
        cls.other_port = cls.servers.add(cls.other, ssl_context=server_context(cls.certs, "other"))
        cls.other_starttls = Handler()
        cls.other_starttls_port = cls.servers.add(
            cls.other_starttls, {"tls_context": server_context(cls.certs, "other"), "require_starttls": True})
        cls.expired = Handler()
        cls.expired_port = cls.servers.add(cls.expired, ssl_context=server_context(cls.certs, "expired"))

    def write(self, name, data):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_tarvelle(self, data, *options, cwd=None, name="mail.def"):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        result = subprocess.run([TARVELLE, *options, self.write(name, data)], capture_output=True,
                                timeout=BOUND * 2, env=env, cwd=cwd)
        return result.returncode, result.stderr.decode("utf-8", errors="replace")

    def assert_sent(self, handler, data, *options, **kw):
        before = len(handler.messages)
        code, stderr = self.run_tarvelle(data, *options, **kw)
        self.assertEqual(code, 0, stderr)
        self.assertEqual(len(handler.messages), before + 1)
        self.assertEqual(handler.messages[-1], ("taro@example.jp", ["hanako@example.jp"], True))
        return stderr

    def assert_fails(self, data, code, pattern, *options):
        got, stderr = self.run_tarvelle(data, *options)
        self.assertEqual(got, code, stderr)
        self.assertRegex(stderr, pattern)
        return stderr

    # --- deliveries -----------------------------------------------------------------------

    def test_starttls_delivers_and_says_ehlo_again_in_tls(self):
        data = definition(self.starttls_port, [f"SMTPSECURITY=starttls", f"SMTPCAFILE={self.ca}"])
        stderr = self.assert_sent(self.starttls, data, "--verbose")
        lines = stderr.splitlines()
        tls = [i for i, line in enumerate(lines) if line.startswith("TLS: ")]
        self.assertEqual(len(tls), 1, stderr)
        self.assertRegex(lines[tls[0]], r"^TLS: TLSv1\.[23], certificate CN=localhost, verified$")
        ehlo = [i for i, line in enumerate(lines) if line.startswith("C: EHLO ")]
        self.assertEqual(len(ehlo), 2, stderr)
        self.assertEqual(lines[tls[0] - 2], "C: STARTTLS")
        self.assertLess(ehlo[0], tls[0])
        self.assertEqual(ehlo[1], tls[0] + 1)

    def test_implicit_tls_delivers(self):
        data = definition(self.implicit_port, ["SMTPSECURITY=tls", f"SMTPCAFILE={self.ca}"])
        stderr = self.assert_sent(self.implicit, data, "--verbose")
        self.assertRegex(stderr.splitlines()[0], r"^TLS: TLSv1\.[23], certificate CN=localhost, verified$")

    def test_implicit_tls_checks_localhost_by_name(self):
        data = definition(self.implicit_port, ["SMTPSECURITY=tls", f"SMTPCAFILE={self.ca}"],
                          server="localhost")
        self.assert_sent(self.implicit, data)

    def test_a_relative_ca_file_is_found_beside_the_definition(self):
        data = definition(self.starttls_port, ["SMTPSECURITY=starttls", "SMTPCAFILE=ca.pem"])
        # Run from another folder: the path is the definition's, not the working folder's.
        self.assert_sent(self.starttls, data, cwd="/", name="relative.def")

    def test_a_pinned_fingerprint_accepts_the_certificate_without_the_ca(self):
        digest = fingerprint(os.path.join(self.certs, "server.pem"))
        pinned = ":".join(digest[i:i + 2] for i in range(0, 64, 2)).upper()
        data = definition(self.starttls_port, ["SMTPSECURITY=starttls", f"SMTPFINGERPRINT=sha256:{pinned}"])
        stderr = self.assert_sent(self.starttls, data, "--verbose")
        self.assertIn("TLS: ", stderr)
        self.assertRegex(stderr, r"TLS: TLSv1\.[23], certificate CN=localhost, fingerprint matches\n")

    def test_a_pinned_fingerprint_replaces_the_name_check(self):
        digest = fingerprint(os.path.join(self.certs, "other.pem"))
        data = definition(self.other_port, ["SMTPSECURITY=tls", f"SMTPFINGERPRINT=sha256:{digest}"])
        stderr = self.assert_sent(self.other, data, "--verbose")
        self.assertRegex(stderr, r"TLS: TLSv1\.[23], certificate CN=other.invalid, fingerprint matches\n")

    # --- refusals -------------------------------------------------------------------------

    def test_certificate_and_protocol_failures(self):
        wrong = "sha256:" + "00" * 32
        digest = fingerprint(os.path.join(self.certs, "server.pem"))
        cases = [
            ("untrusted CA", definition(self.starttls_port, ["SMTPSECURITY=starttls"]), 2,
             r"TLS: certificate check failed: (unknown issuer|self-signed)"),
            ("untrusted CA, implicit", definition(self.implicit_port, ["SMTPSECURITY=tls"]), 2,
             r"TLS: certificate check failed: (unknown issuer|self-signed)"),
            ("name mismatch", definition(self.other_port, ["SMTPSECURITY=tls", f"SMTPCAFILE={self.ca}"]), 2,
             r"TLS: certificate check failed: name mismatch"),
            ("name mismatch after STARTTLS",
             definition(self.other_starttls_port, ["SMTPSECURITY=starttls", f"SMTPCAFILE={self.ca}"]), 2,
             r"TLS: certificate check failed: name mismatch"),
            ("expired", definition(self.expired_port, ["SMTPSECURITY=tls", f"SMTPCAFILE={self.ca}"]), 2,
             r"TLS: certificate check failed: expired"),
            ("wrong fingerprint", definition(self.starttls_port, ["SMTPSECURITY=starttls",
                                                                   f"SMTPFINGERPRINT={wrong}"]), 2,
             r"TLS: certificate check failed: the server's certificate sha256:[0-9a-f:]+ is not the pinned one"),
            ("pin of another certificate on a trusted chain",
             definition(self.other_port, ["SMTPSECURITY=tls", f"SMTPCAFILE={self.ca}",
                                          f"SMTPFINGERPRINT=sha256:{digest}"]), 2,
             r"is not the pinned one"),
            ("no STARTTLS offered", definition(self.plain_port, ["SMTPSECURITY=starttls"]), 2,
             r"STARTTLS: the server offers no STARTTLS"),
            ("tls against a plain server", definition(self.plain_port, ["SMTPSECURITY=tls"]), 2,
             r"the server speaks plain SMTP first: use SMTPSECURITY=starttls"),
            ("tls against a STARTTLS server", definition(self.starttls_port, ["SMTPSECURITY=tls"]), 2,
             r"the server speaks plain SMTP first: use SMTPSECURITY=starttls"),
            ("530 without a setting", definition(self.starttls_port), 2,
             r"MAIL FROM: 530 .* — use SMTPSECURITY=starttls"),
        ]
        for name, data, code, pattern in cases:
            with self.subTest(name):
                handlers = (self.starttls, self.implicit, self.plain, self.other, self.other_starttls,
                            self.expired)
                before = [len(h.messages) for h in handlers]
                self.assert_fails(data, code, pattern)
                after = [len(h.messages) for h in handlers]
                self.assertEqual(after, before, "a refused connection must deliver nothing")

    def test_starttls_against_an_implicit_tls_port_times_out(self):
        data = definition(self.implicit_port, ["SMTPSECURITY=starttls", f"SMTPCAFILE={self.ca}"])
        self.assert_fails(data, 3, r"greeting: no complete reply within the time-out", "--timeout", "2")

    def test_scripted_replies_to_starttls(self):
        cases = [
            ("454 is temporary", b"454 4.7.0 TLS not available\r\n", 3, r"STARTTLS: 454 4\.7\.0"),
            ("501 is a refusal", b"501 5.5.4 no\r\n", 2, r"STARTTLS: 501 5\.5\.4"),
            ("bytes after the 220", b"220 go ahead\r\n250-injected\r\n250 PIPELINING\r\n", 2,
             r"STARTTLS: \d+ bytes followed the 220 before the TLS handshake"),
        ]
        for name, reply, code, pattern in cases:
            with self.subTest(name):
                server = ScriptedStartTls(reply)
                server.start()
                data = definition(server.port, ["SMTPSECURITY=starttls", f"SMTPCAFILE={self.ca}"])
                self.assert_fails(data, code, pattern)
                server.listener.close()
                server.join(BOUND)
                self.assertFalse(server.is_alive())
                self.assertFalse(any(line.startswith(b"MAIL") for line in server.heard), server.heard)

    def test_settings_that_cannot_be_used_stop_before_connecting(self):
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        port = listener.getsockname()[1]
        cases = [
            ("unreadable CA file", ["SMTPSECURITY=tls", "SMTPCAFILE=/nonexistent/ca.pem"], r"SMTPCAFILE=: .* cannot be read"),
            ("CA file without a certificate", ["SMTPSECURITY=tls", "SMTPCAFILE=" + self.write("empty.pem", b"no certificate\n")],
             r"SMTPCAFILE=: .* holds no PEM certificate"),
            ("malformed fingerprint", ["SMTPSECURITY=tls", "SMTPFINGERPRINT=sha256:abc"], r"SMTPFINGERPRINT=: "),
            ("fingerprint of another hash", ["SMTPFINGERPRINT=sha1:" + "00" * 20], r"SMTPFINGERPRINT=: "),
            ("bad security value", ["SMTPSECURITY=ssl"], r"SMTPSECURITY=: \"ssl\" is none of tls, starttls, none"),
        ]
        for name, settings, pattern in cases:
            with self.subTest(name):
                self.assert_fails(definition(port, settings), 1, pattern)
        listener.settimeout(0.2)
        with self.assertRaises(socket.timeout):
            listener.accept()


if __name__ == "__main__":
    TARVELLE = os.path.abspath(sys.argv.pop(1))
    # The servers log each refused handshake with a traceback; the tests judge the client.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    unittest.main(verbosity=2)
