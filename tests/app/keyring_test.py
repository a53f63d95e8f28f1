#!/usr/bin/python3
"""End-to-end test of --store-password and --forget-password against a private Secret Service:
gnome-keyring-daemon on a session bus of its own (dbus-run-session), with a throw-away keyring
in a temporary home. The password is typed through a pseudo-terminal. Skipped (exit 77, with
the reason on standard output) where the bus or the keyring daemon cannot start.

Usage: keyring_test.py PATH-TO-TARVELLE
"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import socket
import unittest

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

TARVELLE = None
SKIP = 77
# Every wait of a test is bounded by this many seconds.
BOUND = 30
INSIDE = "TARVELLE_KEYRING_TEST_SESSION"
KEY = "report@example.jp@mail.example.jp:587"
PASSWORD = "typed-pw-\u00e9 1"


def skip(reason):
    print(f"SKIP: {reason}", flush=True)
    sys.exit(SKIP)


def write_definition(folder, name, user=True):
    path = os.path.join(folder, name)
    lines = ["SMTP=mail.example.jp:587", "TO=<to@example.jp>", "FROM=<from@example.jp>", "SUBJECT=s"]
    if user:
        lines.append("SMTPUSER=report@example.jp")
    lines += ["BODYTEXT=", "body"]
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("ascii") + b"\r\n")
    return path


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class LoginServer:
    """A plain aiosmtpd server on loopback that takes AUTH without TLS and records each login
    as (mechanism, user, password) and each message's recipients."""

    def __init__(self):
        self.logins = []
        self.messages = []
        server = self

        def authenticate(_smtp, _session, _envelope, mechanism, data):
            server.logins.append((mechanism, data.login, data.password))
            return AuthResult(success=True)

        class Handler:
            async def handle_DATA(self, _server, _session, envelope):
                server.messages.append(envelope.rcpt_tos)
                return "250 queued"

        self.port = free_port()
        self.controller = Controller(Handler(), hostname="127.0.0.1", port=self.port,
                                     authenticator=authenticate, auth_require_tls=False)
        self.controller.start()

    def stop(self):
        self.controller.stop()


def stored():
    """The secret stored for KEY, or None."""
    result = subprocess.run(["secret-tool", "lookup", "server", "tarvelle", "user", KEY],
                            capture_output=True, timeout=BOUND)
    return result.stdout.decode("utf-8") if result.returncode == 0 else None


def run(*args, env=None):
    return subprocess.run([TARVELLE, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=BOUND, env=env)


class TerminalRun:
    """The program on a pseudo-terminal of its own (its controlling terminal)."""

    def __init__(self, *args):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execv(TARVELLE, [TARVELLE, *args])
            finally:
                os._exit(127)
        self.output = b""

    def read_until(self, text):
        """Reads until `text` (UTF-8) has appeared; the echo flag at that moment."""
        wanted = text.encode("utf-8")
        deadline = time.monotonic() + BOUND
        while wanted not in self.output:
            left = deadline - time.monotonic()
            if left <= 0 or not self._read(left):
                raise AssertionError(f"no {text!r} in {self.output!r}")
        return bool(termios.tcgetattr(self.fd)[3] & termios.ECHO)

    def _read(self, left):
        ready, _, _ = select.select([self.fd], [], [], left)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 4096)
        except OSError:  # EIO: the program has closed the terminal
            return False
        self.output += chunk
        return bool(chunk)

    def type(self, line):
        os.write(self.fd, line.encode("utf-8") + b"\n")

    def finish(self):
        """The exit code, once the output has been read to its end; the echo flag then."""
        deadline = time.monotonic() + BOUND
        while time.monotonic() < deadline and self._read(deadline - time.monotonic()):
            pass
        echo = bool(termios.tcgetattr(self.fd)[3] & termios.ECHO)
        return self._wait(deadline), echo

    def _wait(self, deadline):
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.pid = 0
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        raise AssertionError("the program did not end")

    def close(self):
        if self.pid:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


class KeyringModes(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.definition = write_definition(self.folder, "login.def")
        run("--forget-password", self.definition)

    def store(self, first, second):
        terminal = TerminalRun("--store-password", self.definition)
        self.addCleanup(terminal.close)
        self.assertFalse(terminal.read_until(f"{KEY} のパスワード: "), "echo on while asking")
        terminal.type(first)
        self.assertFalse(terminal.read_until("もう一度入力してください: "), "echo on while asking")
        terminal.type(second)
        code, echo = terminal.finish()
        self.assertTrue(echo, "echo not restored")
        text = terminal.output.decode("utf-8", "replace")
        self.assertNotIn(first, text)
        self.assertNotIn(second, text)
        return code, text

    def test_store_overwrite_and_forget(self):
        code, text = self.store(PASSWORD, PASSWORD)
        self.assertEqual(code, 0, text)
        self.assertIn("キーリングに保存しました", text)
        self.assertEqual(stored(), PASSWORD)

        code, text = self.store("second-pw", "second-pw")
        self.assertEqual(code, 0, text)
        self.assertEqual(stored(), "second-pw")

        for _ in range(2):  # the second time there is nothing to remove
            result = run("--forget-password", self.definition)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            self.assertIn(KEY, result.stderr.decode())
            self.assertIsNone(stored())

    def test_a_send_logs_in_with_the_stored_password(self):
        server = LoginServer()
        self.addCleanup(server.stop)
        key = f"report@example.jp@127.0.0.1:{server.port}"
        self.definition = os.path.join(self.folder, "send.def")
        with open(self.definition, "wb") as f:
            f.write(b"\r\n".join([f"SMTP=127.0.0.1:{server.port}".encode(), b"TO=<to@example.jp>",
                                   b"FROM=<from@example.jp>", b"SUBJECT=s",
                                   b"SMTPUSER=report@example.jp", b"SMTPSECURITY=none",
                                   b"BODYTEXT=", b"body", b""]))
        terminal = TerminalRun("--store-password", self.definition)
        self.addCleanup(terminal.close)
        self.assertFalse(terminal.read_until(f"{key} のパスワード: "), "echo on while asking")
        terminal.type(PASSWORD)
        terminal.read_until("もう一度入力してください: ")
        terminal.type(PASSWORD)
        self.assertEqual(terminal.finish()[0], 0, terminal.output.decode("utf-8", "replace"))
        self.addCleanup(run, "--forget-password", self.definition)

        # No .netrc and no terminal: only the keyring can give it.
        env = dict(os.environ, NETRC=os.path.join(self.folder, "none"))
        result = run("--verbose", self.definition, env=env)
        stderr = result.stderr.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, stderr)
        self.assertEqual(server.logins, [("PLAIN", b"report@example.jp", PASSWORD.encode())])
        self.assertEqual(server.messages, [["to@example.jp"]])
        self.assertIn("C: AUTH PLAIN <credentials hidden>", stderr)
        self.assertNotIn(PASSWORD, stderr + result.stdout.decode("utf-8", "replace"))

    def test_answers_that_differ_store_nothing(self):
        code, text = self.store(PASSWORD, PASSWORD + "x")
        self.assertEqual(code, 1)
        self.assertIn("一致しません", text)
        self.assertIsNone(stored())

    def test_standard_input_not_a_terminal(self):
        result = run("--store-password", self.definition)
        self.assertEqual(result.returncode, 1)
        self.assertIn("標準入力が端末でない", result.stderr.decode())
        self.assertIsNone(stored())

    def test_definition_without_a_login(self):
        definition = write_definition(self.folder, "nologin.def", user=False)
        for mode in ("--store-password", "--forget-password"):
            result = run(mode, definition)
            self.assertEqual(result.returncode, 1)
            self.assertIn("SMTPUSER=", result.stderr.decode())

    def test_no_bus_is_an_error(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = self.folder
        result = run("--timeout", "10", "--forget-password", self.definition, env=env)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"キーリングから削除できません ({KEY})", result.stderr.decode())


def has_owner(name):
    result = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
        capture_output=True, text=True, timeout=BOUND)
    return result.returncode == 0 and "boolean true" in result.stdout


def inside_session():
    """On the private bus: the keyring daemon, unlocked with a throw-away password, then the tests."""
    open(os.path.join(os.environ["HOME"], "started"), "w").close()
    daemon = subprocess.Popen(
        ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        daemon.stdin.write(b"keyring-test-unlock")
        daemon.stdin.close()
        deadline = time.monotonic() + 10
        while not has_owner("org.freedesktop.secrets"):
            if daemon.poll() is not None or time.monotonic() > deadline:
                skip("gnome-keyring-daemon did not start a Secret Service")
            time.sleep(0.1)
        program = unittest.main(argv=[sys.argv[0]], exit=False)
        return 0 if program.result.wasSuccessful() else 1
    finally:
        daemon.kill()
        daemon.wait(timeout=BOUND)


def main():
    global TARVELLE
    TARVELLE = os.path.abspath(sys.argv[1])
    if os.environ.get(INSIDE):
        sys.exit(inside_session())
    for tool in ("dbus-run-session", "dbus-send", "gnome-keyring-daemon", "secret-tool"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"), **{INSIDE: "1"})
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
        session = subprocess.Popen(["dbus-run-session", "--", sys.executable, __file__, TARVELLE],
                                   env=env, start_new_session=True)
        try:
            code = session.wait(timeout=BOUND * 8)
        except subprocess.TimeoutExpired:
            os.killpg(session.pid, signal.SIGKILL)
            session.wait()
            print("the session did not end in time", flush=True)
            sys.exit(1)
        if not os.path.exists(os.path.join(home, "started")):
            skip(f"dbus-run-session could not start (exit {code})")
        sys.exit(code)


if __name__ == "__main__":
    main()
