#!/usr/bin/python3
"""End-to-end tests of the progress line: the built program sends a message of a few MiB to a
loopback server that this test starts and that reads the message data slowly, so the data takes
longer than the second after which the line shows. Standard error is a pseudo-terminal or a
pipe; the runs go side by side, each to a server of its own, so the whole test takes about as
long as one run.

Usage: progress_test.py PATH-TO-TARVELLE
"""
import concurrent.futures
import os
import random
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

TARVELLE = None
# About 4.1 MiB of message data (the attachment in base64), read at 2.25 MiB a second: some
# 1.8 s. The sender's queue (the program's own and the kernel's, some 0.7 MiB here) runs ahead
# of the reading, so the program sees its data go for some 1.5 s, and the line shows for the
# time after the first second.
ATTACHMENT_BYTES = 3 * 1024 * 1024
READ_RATE = 9 * 1024 * 1024 // 4
READ_SIZE = 16 * 1024
# A small receive buffer and, above all, a small segment size keep that queue short: with the
# segments of 64 KiB that loopback allows, the kernel would take all the data at once.
RECEIVE_BUFFER = 16 * 1024
SEGMENT_SIZE = 1400
# The refusing server answers 552 after this much of the data (some 1.55 s), while the line
# shows; that run sends twice the attachment, so however far the program has run ahead, its
# data has not all gone and the line is still there when the reply comes.
REFUSE_AFTER = 3584 * 1024
# Bounds: a server gives up after this many seconds, a run of the program is killed after this.
SERVER_BOUND = 30
RUN_BOUND = 30

PROGRESS = re.compile(r"\r送信中 (\d+(?:\.\d)? (?:B|KiB|MiB)) / (\d+\.\d MiB)  (\d+)%  "
                      r"\d+(?:\.\d)? (?:B|KiB|MiB)/s  残り (?:\d+:\d\d|--:--)\x1b\[K")
CLEAR = "\r\x1b[K"
# What each line of other output starts with: the dialogue, the attachment list, a failure.
OTHER_LINE = re.compile(r"(C: |S: |attachment: |送信に失敗しました。)")


class SlowDataServer(threading.Thread):
    """Accepts one connection and answers an SMTP dialogue, reading the message data at
    READ_RATE. With `refuse`, it answers 552 once REFUSE_AFTER bytes of data have come and reads
    on until the client quits or closes. Every loop ends by SERVER_BOUND; the sockets close on every way
    out."""

    def __init__(self, refuse=False):
        super().__init__(daemon=True)
        self.refuse = refuse
        self.data_bytes = 0
        self.whole_data = False
        self.error = None
        self.conn = None
        self.listener = socket.socket()
        # Set before listening, so the accepted socket has them from its first segment.
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RECEIVE_BUFFER)
        self.listener.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, SEGMENT_SIZE)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(SERVER_BOUND)
        self.port = self.listener.getsockname()[1]
        self.deadline = time.monotonic() + SERVER_BOUND

    def run(self):
        try:
            with self.listener:
                self.conn, _ = self.listener.accept()
            with self.conn:
                self.conn.settimeout(SERVER_BOUND)
                self.serve(self.conn)
        except Exception as e:  # reported by the test that reads the result
            self.error = e

    def stop(self):
        """Wakes the thread wherever it waits: the sockets are shut down."""
        for sock in (self.listener, self.conn):
            try:
                if sock is not None:
                    sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def recv(self, conn, size):
        if time.monotonic() > self.deadline:
            raise TimeoutError("the server's time is up")
        return conn.recv(size)

    def command(self, conn):
        """One command line; the client sends one at a time and waits for the reply."""
        line = b""
        while not line.endswith(b"\r\n"):
            chunk = self.recv(conn, 1024)
            if not chunk:
                raise ConnectionError("closed in the middle of a command")
            line += chunk
        return line[:4].upper()

    def serve(self, conn):
        conn.sendall(b"220 slow.localhost\r\n")
        while True:
            verb = self.command(conn)
            if verb == b"DATA":
                conn.sendall(b"354 go\r\n")
                if not self.read_data(conn):
                    return
                conn.sendall(b"250 queued\r\n")
            elif verb == b"QUIT":
                conn.sendall(b"221 bye\r\n")
                return
            else:
                conn.sendall(b"250 ok\r\n")

    def read_data(self, conn):
        """True once the end-of-data line has come; False after a refusal, once the client has
        closed."""
        started = time.monotonic()
        tail = b""
        while not tail.endswith(b"\r\n.\r\n"):
            ahead = self.data_bytes / READ_RATE - (time.monotonic() - started)
            if ahead > 0:
                time.sleep(ahead)
            chunk = self.recv(conn, READ_SIZE)
            if not chunk:
                raise ConnectionError("closed in the middle of the data")
            self.data_bytes += len(chunk)
            tail = (tail + chunk)[-5:]
            if self.refuse and self.data_bytes >= REFUSE_AFTER:
                conn.sendall(b"552 5.3.4 message too big\r\n")
                self.drain(conn)
                return False
        self.whole_data = True
        return True

    def drain(self, conn):
        """Reads what is left of the data until the client closes, or answers its QUIT, which
        follows the data it stopped sending."""
        tail = b""
        while chunk := self.recv(conn, 65536):
            tail = (tail + chunk)[-8:]
            if tail == b"\r\nQUIT\r\n":
                conn.sendall(b"221 bye\r\n")
                return


def definition(port):
    lines = [f"SMTP=127.0.0.1:{port}", "TO=<hanako@example.jp>", "FROM=<taro@example.jp>",
             "SUBJECT=進み具合", "BODYTEXT=", "本文"]
    return "".join(line + "\n" for line in lines).encode("utf-8")


def read_until_closed(fd, process, deadline):
    """Everything the program writes to the terminal whose master end is `fd`, until it closes
    its end; the program is killed at `deadline`."""
    chunks = []
    while True:
        if not select.select([fd], [], [], max(0.0, deadline - time.monotonic()))[0]:
            process.kill()
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # EIO: no process has the terminal open any more
            break
        if not chunk:
            break
        chunks.append(chunk)
    return b"".join(chunks)


def run_tarvelle(args, on_terminal):
    """(exit code, standard error) of one run, with standard error a pseudo-terminal or a
    pipe."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    deadline = time.monotonic() + RUN_BOUND
    if not on_terminal:
        result = subprocess.run([TARVELLE, *args], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                                timeout=RUN_BOUND)
        return result.returncode, result.stderr
    master, slave = os.openpty()
    try:
        process = subprocess.Popen([TARVELLE, *args], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=slave, env=env)
        os.close(slave)
        slave = None
        try:
            stderr = read_until_closed(master, process, deadline)
            return process.wait(timeout=max(1.0, deadline - time.monotonic())), stderr
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    finally:
        os.close(master)
        if slave is not None:
            os.close(slave)


def screen(text):
    """The lines a terminal shows once `text` is written: a carriage return goes back to the
    line's start, ESC [ K erases to its end, a line feed starts the next line."""
    lines, line, column = [], [], 0
    i = 0
    while i < len(text):
        if text.startswith("\x1b[K", i):
            del line[column:]
            i += 3
            continue
        c = text[i]
        if c == "\r":
            column = 0
        elif c == "\n":
            lines.append("".join(line))
            line, column = [], 0
        else:
            line[column:column + 1] = [c]
            column += 1
        i += 1
    return lines + ["".join(line)]


# (name, options, standard error a terminal, the server refuses in the middle of the data).
CASES = (
    ("terminal", (), True, False),
    ("pipe", (), False, False),
    ("pipe, --progress", ("--progress",), False, False),
    ("terminal, --no-progress", ("--no-progress",), True, False),
    ("terminal, --verbose, refused in the data", ("--verbose",), True, True),
)


class ProgressLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tarvelle-progress-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, True)
        cls.attachments = {}
        for refuse, size in ((False, ATTACHMENT_BYTES), (True, 2 * ATTACHMENT_BYTES)):
            cls.attachments[refuse] = os.path.join(cls.tmp, f"attachment-{size}.bin")
            with open(cls.attachments[refuse], "wb") as f:
                f.write(random.Random(7).randbytes(size))
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(CASES)) as pool:
            cls.runs = dict(zip((case[0] for case in CASES), pool.map(cls.run_case, CASES)))

    @classmethod
    def run_case(cls, case):
        """(exit code, standard error as text, server) of one case."""
        name, options, on_terminal, refuse = case
        server = SlowDataServer(refuse)
        server.start()
        try:
            path = os.path.join(cls.tmp, name.replace(" ", "_").replace(",", "") + ".def")
            with open(path, "wb") as f:
                f.write(definition(server.port))
            code, stderr = run_tarvelle([*options, path, cls.attachments[refuse]], on_terminal)
        finally:
            # Done by now unless the run went wrong: then it is woken rather than waited for.
            server.join(timeout=2)
            if server.is_alive():
                server.stop()
                server.join(timeout=5)
        return code, stderr.decode("utf-8"), server

    def delivered(self, name):
        code, stderr, server = self.runs[name]
        self.assertEqual(code, 0, stderr)
        self.assertIsNone(server.error)
        self.assertTrue(server.whole_data)
        return stderr

    def assert_progress_shown(self, stderr):
        """At least one progress line; one total throughout, the percentage never going back
        and below 100."""
        shown = PROGRESS.findall(stderr)
        self.assertTrue(shown, repr(stderr))
        self.assertEqual(len({total for _, total, _ in shown}), 1, repr(stderr))
        percents = [int(percent) for _, _, percent in shown]
        self.assertEqual(percents, sorted(percents), repr(stderr))
        self.assertLess(percents[-1], 100, repr(stderr))

    def test_on_a_terminal_the_line_shows_and_is_cleared_at_the_end(self):
        stderr = self.delivered("terminal")
        self.assert_progress_shown(stderr)
        # Progress lines and the clearing alone, the clearing last: nothing is left on screen.
        self.assertEqual(PROGRESS.sub("", stderr).replace(CLEAR, ""), "", repr(stderr))
        self.assertTrue(stderr.endswith(CLEAR), repr(stderr))
        self.assertEqual(screen(stderr), [""])

    def test_on_a_pipe_nothing_is_written(self):
        self.assertEqual(self.delivered("pipe"), "")

    def test_progress_option_shows_the_line_on_a_pipe(self):
        stderr = self.delivered("pipe, --progress")
        self.assert_progress_shown(stderr)
        self.assertEqual(PROGRESS.sub("", stderr).replace(CLEAR, ""), "", repr(stderr))
        self.assertTrue(stderr.endswith(CLEAR), repr(stderr))

    def test_no_progress_option_shows_nothing_on_a_terminal(self):
        self.assertEqual(self.delivered("terminal, --no-progress"), "")

    def test_dialogue_and_failure_lines_never_land_inside_the_line(self):
        code, stderr, server = self.runs["terminal, --verbose, refused in the data"]
        self.assertEqual(code, 2, stderr)
        self.assertIsNone(server.error)
        self.assertFalse(server.whole_data)
        self.assert_progress_shown(stderr)
        # The reply came while the line showed, and the line went first.
        self.assertRegex(stderr, PROGRESS.pattern + re.escape(CLEAR) + "S: 552 ")
        # Each other line starts at the start of the stream, after a line end or after the
        # progress line has been cleared.
        for found in OTHER_LINE.finditer(stderr):
            before = stderr[:found.start()]
            self.assertTrue(before == "" or before.endswith("\n") or before.endswith(CLEAR),
                            repr(stderr[max(0, found.start() - 80):found.end() + 20]))
        # The terminal (which turns "\n" into "\r\n") shows the lines whole and no progress.
        shown = screen(stderr)
        self.assertEqual(shown[-1], "", repr(stderr))
        for line in shown[:-1]:
            self.assertRegex(line, "^" + OTHER_LINE.pattern)
            self.assertNotIn("送信中", line)
        self.assertIn("S: 552 5.3.4 message too big", shown)
        self.assertTrue(any(line.startswith("送信に失敗しました。") and "552" in line
                            for line in shown), shown)


if __name__ == "__main__":
    TARVELLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
