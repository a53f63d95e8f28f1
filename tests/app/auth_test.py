#!/usr/bin/python3
"""End-to-end tests of logging in to the SMTP server: the built program against loopback
servers that speak STARTTLS, TLS from the first byte or plain SMTP and check PLAIN, LOGIN,
CRAM-MD5, XOAUTH2 and OAUTHBEARER against a secret made for the run. The secret reaches the
program through --password-command, a netrc file or a terminal, and never shows in what the
program prints.

Usage: auth_test.py PATH-TO-TARVELLE
"""
import asyncio
import base64
import binascii
import dataclasses
import hashlib
import hmac
import logging
import os
import pty
import re
import secrets
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from aiosmtpd.smtp import SMTP, AuthResult, syntax

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tls_test import BOUND, Servers, make_certificates, server_context  # noqa: E402

TARVELLE = None
USER = "report@example.jp"
HOST = "127.0.0.1"
MECHANISMS = {"PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2", "OAUTHBEARER"}
# The password command reads the secret from the environment the program hands it.
SECRET_VARIABLE = "TARVELLE_TEST_SECRET"
PASSWORD_COMMAND = f"printenv {SECRET_VARIABLE}"


def xoauth2_text(user, token):
    return f"user={user}\x01auth=Bearer {token}\x01\x01"


def oauthbearer_text(user, host, port, token):
    return f"n,a={user},\x01host={host}\x01port={port}\x01auth=Bearer {token}\x01\x01"


def b64(text):
    return base64.b64encode(text.encode()).decode()


def forbidden_forms(secret, ports):
    """The secret and every encoded form the program could let slip while logging in."""
    forms = [secret, b64(secret), b64(f"\0{USER}\0{secret}"), b64(f"{USER}\0{USER}\0{secret}"),
             b64(xoauth2_text(USER, secret))]
    forms += [b64(oauthbearer_text(USER, HOST, port, secret)) for port in ports]
    return forms


def protected(server):
    # STARTTLS sets session.ssl; TLS from the first byte shows on the transport.
    return (server.session.ssl is not None
            or server.transport.get_extra_info("ssl_object") is not None)


class Account:
    """The handler of one server: checks logins for USER against `secret` (set once the run
    has one) and keeps a list of what happened, in order:
    ("ehlo", protected), ("auth", mechanism, protected), ("login", mechanism, accepted),
    ("answer", line after a refused token's 334), ("message", from, to, logged in, protected).

    hide_auth: the EHLO reply lists no AUTH. listed_before_tls: the EHLO reply before STARTTLS
    lists these mechanisms (which the server does not take). temporary: every login gets 454."""

    def __init__(self, hide_auth=False, listed_before_tls=None, temporary=False):
        self.secret = None
        self.events = []
        self.hide_auth = hide_auth
        self.listed_before_tls = listed_before_tls
        self.temporary = temporary

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        self.events.append(("ehlo", protected(server)))
        if self.hide_auth:
            responses = [line for line in responses if not line.startswith("250-AUTH")]
        if self.listed_before_tls and not protected(server):
            responses.insert(-1, "250-AUTH " + self.listed_before_tls)
        return responses

    async def handle_DATA(self, server, session, envelope):
        self.events.append(("message", envelope.mail_from, envelope.rcpt_tos,
                            bool(session.authenticated), protected(server)))
        return "250 Message accepted for delivery"

    def authenticate(self, server, session, envelope, mechanism, data):
        if self.temporary:
            return AuthResult(success=False, handled=False,
                              message="454 4.7.0 Temporary authentication failure")
        accepted = self.check(server, mechanism, data)
        self.events.append(("login", mechanism, accepted))
        # Not handled: aiosmtpd sends the 235 or the 535.
        return AuthResult(success=accepted, handled=False)

    def check(self, server, mechanism, data):
        secret = self.secret.encode()
        if mechanism in ("PLAIN", "LOGIN"):
            return data.login == USER.encode() and hmac.compare_digest(data.password, secret)
        if mechanism == "CRAM-MD5":
            user, challenge, digest = data
            expected = hmac.new(secret, challenge, hashlib.md5).hexdigest().encode()
            return user == USER.encode() and hmac.compare_digest(digest, expected)
        if mechanism == "XOAUTH2":
            return hmac.compare_digest(data, xoauth2_text(USER, self.secret).encode())
        port = server.transport.get_extra_info("sockname")[1]
        return hmac.compare_digest(data, oauthbearer_text(USER, HOST, port, self.secret).encode())


class AuthSMTP(SMTP):
    """aiosmtpd's server with CRAM-MD5, XOAUTH2 and OAUTHBEARER besides its PLAIN and LOGIN;
    each server lists the ones its options do not exclude."""

    @syntax("AUTH <mechanism>")
    async def smtp_AUTH(self, arg):
        words = arg.split()
        self.event_handler.events.append(("auth", words[0].upper() if words else "", protected(self)))
        await super().smtp_AUTH(arg)

    async def initial_response(self, args):
        """The decoded initial response, or the answer to an empty 334 without one; None
        after a reply that already ended the exchange."""
        if len(args) == 1:
            answer = await self.challenge_auth(b"")
            return None if not isinstance(answer, bytes) else answer
        try:
            return base64.b64decode(args[1], validate=True)
        except binascii.Error:
            await self.push("501 5.5.2 Can't decode base64")
            return None

    async def auth_CRAM__MD5(self, _, args):
        challenge = f"<{secrets.token_hex(8)}.{int(time.time())}@localhost>".encode()
        answer = await self.challenge_auth(challenge)
        if not isinstance(answer, bytes):
            return AuthResult(success=False, handled=True)
        user, _, digest = answer.partition(b" ")
        return self._authenticate("CRAM-MD5", (user, challenge, digest))

    async def auth_XOAUTH2(self, _, args):
        return await self.token_login("XOAUTH2", args, '{"status":"401","schemes":"bearer"}')

    async def auth_OAUTHBEARER(self, _, args):
        return await self.token_login(
            "OAUTHBEARER", args, '{"status":"invalid_token","schemes":"bearer","scope":"mail"}')

    async def token_login(self, mechanism, args, error):
        """A refused token gets a 334 with the JSON error; the client's answer to it is kept,
        and the 535 follows."""
        data = await self.initial_response(args)
        if data is None:
            return AuthResult(success=False, handled=True)
        result = self._authenticate(mechanism, data)
        if result.success or result.message:
            return result
        await self.push("334 " + b64(error))
        line = await asyncio.wait_for(self._reader.readline(), BOUND)
        self.event_handler.events.append(("answer", line.rstrip(b"\r\n")))
        return AuthResult(success=False, handled=False)


class AuthServers(Servers):
    def add_auth(self, account, mechanisms, mode, context):
        """A server for `account` that takes `mechanisms`; mode is "starttls", "tls" (from the
        first byte) or "plain" (AUTH in clear)."""
        options = {"authenticator": account.authenticate,
                   "auth_exclude_mechanism": sorted(MECHANISMS - set(mechanisms)),
                   # aiosmtpd counts only STARTTLS as TLS; a "tls" server is never in clear.
                   "auth_require_tls": mode == "starttls"}
        if mode == "starttls":
            options.update(tls_context=context, require_starttls=True)

        async def start():
            return await self.loop.create_server(
                lambda: AuthSMTP(account, **options), HOST, 0,
                ssl=context if mode == "tls" else None)
        server = asyncio.run_coroutine_threadsafe(start(), self.loop).result(BOUND)
        self.servers.append(server)
        return server.sockets[0].getsockname()[1]


def definition(port, settings):
    lines = [f"SMTP={HOST}:{port}", "TO=<hanako@example.jp>", "CC=", 'FROM=""<taro@example.jp>',
             "SUBJECT=login", *settings, "BODYTEXT=", "body"]
    return "".join(line + "\r\n" for line in lines).encode("cp932")


# In a case, these stand for the run's secret and for another one the servers do not take.
SECRET = "<secret>"
WRONG = "<wrong>"


@dataclasses.dataclass
class Case:
    name: str
    server: str
    settings: list
    code: int
    patterns: list = dataclasses.field(default_factory=list)
    # The value --password-command prints (SECRET or WRONG); None: no --password-command.
    command: str = None
    options: list = dataclasses.field(default_factory=list)
    # netrc entries: ("machine", host, login, password) or ("default", login, password).
    netrc: list = None
    # The mechanism of the one AUTH command the server should see; None: no AUTH at all.
    mechanism: str = None
    accepted: bool = None
    # What the client answers the 334 that refuses a token.
    answer: bytes = None
    in_tls: bool = True
    # False: the program stops before it connects.
    connects: bool = True


class Login(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.tmp.cleanup)
        folder = cls.tmp.name
        make_certificates(folder)
        cls.ca = os.path.join(folder, "ca.pem")
        cls.home = os.path.join(folder, "home")
        os.mkdir(cls.home, 0o700)
        cls.secret = secrets.token_urlsafe(24)
        cls.wrong = secrets.token_urlsafe(24)
        cls.servers = AuthServers()
        cls.addClassCleanup(cls.servers.stop)
        context = server_context(folder, "server")
        cls.accounts, cls.ports = {}, {}
        for name, mechanisms, mode, account in (
                ("starttls", MECHANISMS, "starttls", Account()),
                ("tls", MECHANISMS, "tls", Account()),
                ("login_only", {"LOGIN"}, "starttls", Account()),
                ("cram_only", {"CRAM-MD5"}, "starttls", Account()),
                ("plain_before_tls", {"LOGIN"}, "starttls", Account(listed_before_tls="PLAIN")),
                ("temporary", {"PLAIN", "LOGIN"}, "starttls", Account(temporary=True)),
                ("no_auth", MECHANISMS, "starttls", Account(hide_auth=True)),
                ("clear", {"PLAIN", "LOGIN"}, "plain", Account())):
            account.secret = cls.secret
            cls.accounts[name] = account
            cls.ports[name] = cls.servers.add_auth(account, mechanisms, mode, context)

    def write(self, name, data, mode=0o600):
        path = os.path.join(self.tmp.name, name)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def value(self, placeholder):
        return {SECRET: self.secret, WRONG: self.wrong}[placeholder]

    def netrc_file(self, entries):
        lines = []
        for entry in entries:
            if entry[0] == "default":
                lines.append(f"default login {entry[1]} password {self.value(entry[2])}")
            else:
                lines.append(f"machine {entry[1]} login {entry[2]} password {self.value(entry[3])}")
        return self.write("netrc", ("\n".join(lines) + "\n").encode())

    def environment(self, netrc=None, secret=None):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=self.home,
                   # No session bus: the keyring is absent at once.
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent",
                   NETRC=netrc or os.path.join(self.tmp.name, "no-netrc"))
        env.pop(SECRET_VARIABLE, None)
        if secret is not None:
            env[SECRET_VARIABLE] = secret
        return env

    def assert_no_secret(self, output):
        """Neither secret, nor any encoded form of it, appears in `output` (bytes). The
        message does not quote the output, which would print the secret."""
        for secret in (self.secret, self.wrong):
            for form in forbidden_forms(secret, self.ports.values()):
                self.assertFalse(form.encode() in output,
                                 f"the output holds a secret or an encoded form of it ({len(form)} characters)")

    def run_tarvelle(self, data, options=(), netrc=None, secret=None):
        """Runs the program in a session of its own with stdin from /dev/null (no terminal to
        prompt on); returns the exit code and standard error, checked for secrets first."""
        result = subprocess.run([TARVELLE, *options, self.write("mail.def", data)],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=BOUND * 2,
                                env=self.environment(netrc, secret), start_new_session=True)
        self.assert_no_secret(result.stdout)
        self.assert_no_secret(result.stderr)
        return result.returncode, result.stderr.decode("utf-8", errors="replace")

    def new_events(self):
        return {name: list(account.events) for name, account in self.accounts.items()}

    def since(self, before, name):
        return self.accounts[name].events[len(before[name]):]

    # --- one table for the logins that a run of the program decides -------------------------

    def cases(self):
        ca = f"SMTPCAFILE={self.ca}"
        starttls = ["SMTPSECURITY=starttls", ca]
        user = f"SMTPUSER={USER}"
        wrong_login = [r"AUTH PLAIN", re.escape(USER), r"535"]
        return [
            Case("PLAIN over STARTTLS", "starttls", [user, *starttls], 0, command=SECRET,
                 mechanism="PLAIN", accepted=True),
            Case("PLAIN over TLS from the first byte", "tls", [user, "SMTPSECURITY=tls", ca], 0,
                 command=SECRET, mechanism="PLAIN", accepted=True),
            Case("a user without SMTPSECURITY= goes over STARTTLS", "starttls", [user, ca], 0,
                 command=SECRET, mechanism="PLAIN", accepted=True),
            Case("LOGIN when the server lists no PLAIN", "login_only", [user, *starttls], 0,
                 command=SECRET, mechanism="LOGIN", accepted=True),
            Case("LOGIN named", "starttls", [user, *starttls, "SMTPAUTH=LOGIN"], 0,
                 command=SECRET, mechanism="LOGIN", accepted=True),
            Case("the list after STARTTLS counts, not the one before", "plain_before_tls",
                 [user, *starttls], 0, command=SECRET, mechanism="LOGIN", accepted=True),
            Case("CRAM-MD5 named", "starttls", [user, *starttls, "SMTPAUTH=CRAM-MD5"], 0,
                 command=SECRET, mechanism="CRAM-MD5", accepted=True),
            Case("CRAM-MD5 not named is never chosen", "cram_only", [user, *starttls], 2,
                 [r"CRAM-MD5"], command=SECRET),
            Case("a named mechanism the server does not list", "login_only",
                 [user, *starttls, "SMTPAUTH=XOAUTH2"], 2, [r"XOAUTH2"], command=SECRET),
            Case("XOAUTH2 token", "starttls", [user, *starttls, "SMTPAUTH=XOAUTH2"], 0,
                 command=SECRET, mechanism="XOAUTH2", accepted=True),
            Case("OAUTHBEARER token", "starttls", [user, *starttls, "SMTPAUTH=OAUTHBEARER"], 0,
                 command=SECRET, mechanism="OAUTHBEARER", accepted=True),
            Case("XOAUTH2 token refused", "starttls", [user, *starttls, "SMTPAUTH=XOAUTH2"], 2,
                 [re.escape(USER), r"535"], command=WRONG, mechanism="XOAUTH2", accepted=False,
                 answer=b""),
            Case("OAUTHBEARER token refused", "starttls", [user, *starttls, "SMTPAUTH=OAUTHBEARER"],
                 2, [re.escape(USER), r"535"], command=WRONG, mechanism="OAUTHBEARER",
                 accepted=False, answer=b"AQ=="),
            Case("wrong password", "starttls", [user, *starttls], 2, wrong_login, command=WRONG,
                 mechanism="PLAIN", accepted=False),
            Case("454 to AUTH is temporary", "temporary", [user, *starttls], 3, [r"454 4\.7\.0"],
                 command=SECRET, mechanism="PLAIN"),
            Case("no AUTH offered", "no_auth", [user, *starttls], 2, [r"AUTH"], command=SECRET),
            Case("a user requires STARTTLS, which a plain server lacks", "clear", [user], 2,
                 [r"STARTTLS"], command=SECRET),
            Case("SMTPSECURITY=none sends the password in clear, with a warning", "clear",
                 [user, "SMTPSECURITY=none"], 0, [r"(?m)^.*警告.*$"], command=SECRET,
                 mechanism="PLAIN", accepted=True, in_tls=False),
            Case("SMTPPASSWORD= is refused", "starttls",
                 [user, *starttls, "SMTPPASSWORD=not-the-password"], 1,
                 [r"--password-command|--store-password", r"mail\.def:\d+"], command=SECRET,
                 connects=False),
            Case("a password command that fails", "starttls", [user, *starttls], 1,
                 options=["--password-command", "false"]),
            Case("netrc: the entry of this machine and login", "starttls", [user, *starttls], 0,
                 netrc=[("machine", HOST, "other@example.jp", WRONG),
                        ("machine", "localhost", USER, WRONG),
                        ("machine", HOST, USER, SECRET),
                        ("default", USER, WRONG)],
                 mechanism="PLAIN", accepted=True),
            Case("netrc: a default entry is never used", "starttls", [user, *starttls], 1,
                 [r"netrc"], netrc=[("default", USER, SECRET)]),
            Case("netrc: an entry of another login is not used", "starttls", [user, *starttls], 1,
                 [r"netrc"], netrc=[("machine", HOST, "other@example.jp", SECRET)]),
            Case("--password-command comes before netrc", "starttls", [user, *starttls], 0,
                 command=SECRET, netrc=[("machine", HOST, USER, WRONG)],
                 mechanism="PLAIN", accepted=True),
            Case("no secret anywhere", "starttls", [user, *starttls], 1, [r"netrc"]),
        ]

    def test_logins(self):
        for case in self.cases():
            for verbose in (False, True):
                with self.subTest(case.name, verbose=verbose):
                    self.check_case(case, ["--verbose"] if verbose else [])

    def check_case(self, case, options):
        options = [*options, *case.options]
        if case.command is not None:
            options += ["--password-command", PASSWORD_COMMAND]
        netrc = self.netrc_file(case.netrc) if case.netrc else None
        secret = self.value(case.command) if case.command else None
        before = self.new_events()
        code, stderr = self.run_tarvelle(definition(self.ports[case.server], case.settings),
                                         options, netrc, secret)
        self.assertEqual(code, case.code, stderr)
        for pattern in case.patterns:
            self.assertRegex(stderr, pattern)
        events = self.since(before, case.server)
        if not case.connects:
            self.assertEqual(events, [], stderr)
        if case.code == 1:
            # Stopped before logging in; at most a greeting was exchanged.
            self.assertEqual([e for e in events if e[0] != "ehlo"], [], stderr)
        auths = [e for e in events if e[0] == "auth"]
        self.assertEqual(auths, [("auth", case.mechanism, case.in_tls)] if case.mechanism else [],
                         stderr)
        logins = [e for e in events if e[0] == "login"]
        expected = [] if case.accepted is None else [("login", case.mechanism, case.accepted)]
        self.assertEqual(logins, expected, stderr)
        answers = [e for e in events if e[0] == "answer"]
        self.assertEqual(answers, [] if case.answer is None else [("answer", case.answer)])
        messages = [e for e in events if e[0] == "message"]
        delivered = ("message", "taro@example.jp", ["hanako@example.jp"], True, case.in_tls)
        self.assertEqual(messages, [delivered] if case.code == 0 else [], stderr)
        for name in self.accounts:
            if name != case.server:
                self.assertEqual(self.since(before, name), [], f"{name} was reached")
        if "--verbose" in options and case.mechanism:
            self.assert_exchange_hidden(stderr, case.mechanism)

    def assert_exchange_hidden(self, stderr, mechanism):
        """In --verbose, the AUTH command shows its mechanism, every client line of the
        exchange shows only that credentials were hidden, and the server's lines stay."""
        lines = stderr.splitlines()
        commands = [i for i, line in enumerate(lines) if line.startswith("C: AUTH ")]
        self.assertEqual(len(commands), 1, stderr)
        start = commands[0]
        if mechanism == "PLAIN":
            self.assertEqual(lines[start], "C: AUTH PLAIN <credentials hidden>", stderr)
        else:
            self.assertRegex(lines[start], rf"^C: AUTH {mechanism}( <credentials hidden>)?$")
        replies = [i for i in range(start + 1, len(lines))
                   if lines[i].startswith("S: ") and not lines[i].startswith("S: 334")]
        self.assertTrue(replies, stderr)
        end = replies[0]
        self.assertRegex(lines[end], r"^S: [2345]\d\d ")
        exchange = lines[start + 1:end]
        for line in exchange:
            if line.startswith("C: "):
                self.assertTrue(line.endswith("<credentials hidden>"), stderr)
        if mechanism in ("LOGIN", "CRAM-MD5"):
            self.assertTrue(any(line.startswith("S: 334 ") for line in exchange), stderr)

    # --- the password typed on a terminal ---------------------------------------------------

    def run_on_terminal(self, data):
        """Runs the program on a pseudo-terminal; once it has printed something and switched
        echo off, types the secret and a line end (with echo still on, it types it after a
        grace time, for the echo to show). Returns the exit code and all it wrote to the
        terminal."""
        path = self.write("mail.def", data)
        env = self.environment()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.execve(TARVELLE, [TARVELLE, path], env)
            finally:
                os._exit(127)
        output, typed, prompted = bytearray(), False, None
        deadline = time.monotonic() + BOUND * 2
        try:
            while time.monotonic() < deadline:
                if not typed and output:
                    prompted = prompted or time.monotonic()
                    echo = termios.tcgetattr(fd)[3] & termios.ECHO
                    if not echo or time.monotonic() - prompted > 3:
                        os.write(fd, self.secret.encode() + b"\n")
                        typed = True
                if select.select([fd], [], [], 0.1)[0]:
                    try:
                        chunk = os.read(fd, 4096)
                    except OSError:  # the program has closed the terminal
                        break
                    if not chunk:
                        break
                    output += chunk
        finally:
            os.close(fd)
            code = self.reap(pid, deadline)
        self.assert_no_secret(bytes(output))
        text = output.decode("utf-8", errors="replace")
        self.assertTrue(typed, f"no prompt came: {text!r}")
        return code, text

    @staticmethod
    def reap(pid, deadline):
        while time.monotonic() < deadline:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        os.kill(pid, signal.SIGKILL)
        return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])

    def test_password_typed_on_a_terminal_is_not_echoed(self):
        data = definition(self.ports["starttls"],
                          [f"SMTPUSER={USER}", "SMTPSECURITY=starttls", f"SMTPCAFILE={self.ca}"])
        before = self.new_events()
        code, output = self.run_on_terminal(data)
        self.assertEqual(code, 0, output)
        events = self.since(before, "starttls")
        self.assertIn(("login", "PLAIN", True), events, output)
        self.assertIn(("message", "taro@example.jp", ["hanako@example.jp"], True, True), events)


if __name__ == "__main__":
    TARVELLE = os.path.abspath(sys.argv.pop(1))
    # The servers log refused handshakes and logins; the tests judge the client.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    unittest.main(verbosity=2)
