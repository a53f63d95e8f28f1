#!/usr/bin/python3
"""End-to-end tests of attachments streamed from their files: what --dump prints is what the
server receives, and a file that changes while it goes out is never delivered.

Usage: streaming_test.py PATH-TO-TARVELLE
"""
import base64
import email
import email.policy
import glob
import os
import random
import re
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

from sending_mode_test import definition, start_server, stop_server

TARVELLE = None
# Seconds any single wait of these tests may last: a socket operation, a run of the program.
LIMIT = 20
# The program reads an attachment 57 * 2048 bytes at a time (whole base64 lines).
READ_BLOCK = 57 * 2048
# Base64 lines of 76 characters, each from 57 bytes.
LINE = 76


def run_tarvelle(*args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([TARVELLE, *args], capture_output=True, timeout=LIMIT * 3, env=env)


def split_message(message):
    """(header lines, each ended by CRLF, body) of a message."""
    header, _, body = message.partition(b"\r\n\r\n")
    return header + b"\r\n", body


def field_values(header, name):
    return re.findall(rb"^" + name + rb": ([^\r\n]*)\r\n", header, re.M)


def boundary_of(test, header):
    found = re.findall(rb'^Content-Type: multipart/mixed; boundary="([^"\r\n]+)"\r\n', header,
                       re.M)
    test.assertEqual(len(found), 1, header)
    return found[0]


def normalised(test, message):
    """The message with what differs from one composition to the next by design made fixed:
    the Date and Message-ID lines and the random boundary."""
    header, body = split_message(message)
    boundary = boundary_of(test, header)
    for name, value in ((b"Date", b"DATE"), (b"Message-ID", b"<ID>")):
        header, count = re.subn(rb"^" + name + rb": [^\r\n]*\r\n", name + b": " + value + b"\r\n",
                                header, flags=re.M)
        test.assertEqual(count, 1, name)
    # Base64 lines hold no "_", so only the boundary's own places match.
    return (header + b"\r\n" + body).replace(boundary, b"BOUNDARY")


def first_difference(a, b):
    """Where two byte strings part, with some bytes of each around it."""
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    return f"at byte {at}: {a[at - 60:at + 60]!r} / {b[at - 60:at + 60]!r}"


class DumpAndWire(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.store = os.path.join(cls.tmp.name, "received")
        cls.server, cls.port = start_server(cls.store)

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.server)
        cls.tmp.cleanup()

    def write(self, name, data):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def sent_and_dumped(self, mail, attachment):
        """The message the server stored and the one --dump printed, as bytes."""
        before = sorted(glob.glob(os.path.join(self.store, "*.eml")))
        result = run_tarvelle(mail, attachment)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        arrived = sorted(glob.glob(os.path.join(self.store, "*.eml")))[len(before):]
        self.assertEqual(len(arrived), 1)
        # The bundled server stores the data as it came, only the transparency dots removed:
        # it adds no trace field and drops nothing, so no line needs handling beyond these.
        with open(arrived[0], "rb") as f:
            sent = f.read()
        dump = run_tarvelle("--dump", mail, attachment)
        self.assertEqual(dump.returncode, 0, dump.stderr.decode())
        self.assertEqual(dump.stderr, b"")
        return sent, dump.stdout

    def assert_lengths_and_content(self, message, payload):
        header, body = split_message(message)
        self.assertEqual(field_values(header, b"Content-Length"), [str(len(body)).encode()])
        # Preamble, text part, attachment, closing delimiter.
        pieces = body.split(b"\r\n--" + boundary_of(self, header))
        self.assertEqual(len(pieces), 4, body[:2000])
        self.assertEqual(pieces[3], b"--\r\n")
        self.assertTrue(pieces[2].startswith(b"\r\n"), pieces[2][:200])
        part_header, encoded = split_message(pieces[2][2:])
        self.assertEqual(field_values(part_header, b"Content-Transfer-Encoding"), [b"base64"])
        self.assertEqual(field_values(part_header, b"Content-Length"), [str(len(encoded)).encode()])
        # Whole lines of 76 characters, then the rest, each ended by CRLF.
        lines = encoded.split(b"\r\n")
        self.assertEqual(lines.pop(), b"")
        self.assertTrue(all(len(line) == LINE for line in lines[:-1]), lines[:3])
        self.assertEqual(base64.b64decode(b"".join(lines), validate=True), payload)
        # An independent reader finds the same attachment.
        parsed = email.message_from_bytes(message, policy=email.policy.compat32)
        attachments = [p for p in parsed.walk() if p.get_content_disposition() == "attachment"]
        self.assertEqual([p.get_payload(decode=True) for p in attachments], [payload])

    def test_dump_and_wire_are_the_same_bytes(self):
        # Empty, under one base64 line, one line, one line and a byte, a line cut short, and
        # around the program's read block.
        sizes = [0, 1, 57, 58, 1000, READ_BLOCK - 1, READ_BLOCK, READ_BLOCK + 1,
                 2 * READ_BLOCK, 1024 * 1024 + 1]
        mail = self.write("mail.def", definition(self.port))
        for size in sizes:
            with self.subTest(size=size):
                payload = random.Random(size).randbytes(size)
                attachment = self.write(f"file-{size}.bin", payload)
                sent, dumped = self.sent_and_dumped(mail, attachment)
                self.assert_lengths_and_content(sent, payload)
                self.assert_lengths_and_content(dumped, payload)
                sent, dumped = normalised(self, sent), normalised(self, dumped)
                if sent != dumped:
                    self.fail("the dump is not what the server received " +
                              first_difference(sent, dumped))


def send_buffer_limit():
    """The most a loopback connection's send buffer grows to: what the kernel may hold of the
    program's data while the server is not reading."""
    with open("/proc/sys/net/ipv4/tcp_wmem") as f:
        return int(f.read().split()[2])


# The attachment of the changing-file cases: large enough that the program, stalled with full
# buffers, has read less than half of it. Then the data the server takes before it pauses.
FILE_SIZE = max(8 * 1024 * 1024, 2 * send_buffer_limit())
PAUSE_AFTER = 64 * 1024
# A small receive window: the program's writes stall as soon as the server stops reading.
RECEIVE_BUFFER = 4096


class PausingServer(threading.Thread):
    """Accepts one connection and answers up to DATA; after PAUSE_AFTER bytes of the data it
    stops reading and sets `paused`, until `resume` is set; then it reads on until the client
    closes. `data` is every byte after the 354 reply; `error` what ended the thread early."""

    def __init__(self):
        super().__init__(daemon=True)
        self.paused = threading.Event()
        self.resume = threading.Event()
        self.data = bytearray()
        self.error = None
        self.listener = socket.socket()
        # Set before listening, so the accepted connection has it from its start.
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RECEIVE_BUFFER)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(LIMIT)
        self.port = self.listener.getsockname()[1]

    def run(self):
        try:
            with self.listener, self.listener.accept()[0] as conn:
                conn.settimeout(LIMIT)
                self.converse(conn)
        except (OSError, ValueError) as e:
            self.error = e
        finally:
            # A test waiting for the pause learns at once that it will not come.
            self.paused.set()

    def converse(self, conn):
        conn.sendall(b"220 ready\r\n")
        pending = b""
        replies = {b"EHLO": b"250 hi\r\n", b"MAIL": b"250 ok\r\n", b"RCPT": b"250 ok\r\n"}
        while True:
            line, pending = self.read_line(conn, pending)
            if line[:4].upper() == b"DATA":
                break
            conn.sendall(replies.get(line[:4].upper(), b"500 what\r\n"))
        conn.sendall(b"354 go\r\n")
        self.data += pending
        while len(self.data) < PAUSE_AFTER:
            if not self.receive(conn):
                raise ValueError(f"closed after {len(self.data)} bytes of data")
        self.paused.set()
        if not self.resume.wait(LIMIT):
            raise ValueError("never resumed")
        while not self.data.endswith(b"\r\n.\r\n"):
            if not self.receive(conn):
                return
        # Only a client that missed the change comes here: answered, it ends at once.
        conn.sendall(b"250 queued\r\n")
        line, _ = self.read_line(conn, b"")
        conn.sendall(b"221 bye\r\n" if line.upper() == b"QUIT\r\n" else b"500 what\r\n")

    def receive(self, conn):
        """Adds what arrives to `data`; False once the client has closed."""
        try:
            chunk = conn.recv(65536)
        except ConnectionResetError:
            return False
        self.data += chunk
        return bool(chunk)

    @staticmethod
    def read_line(conn, pending):
        while b"\r\n" not in pending:
            chunk = conn.recv(4096)
            if not chunk:
                raise ValueError("closed during the dialogue")
            pending += chunk
        line, _, rest = pending.partition(b"\r\n")
        return line + b"\r\n", rest


def read_position(pid, path):
    """How far process `pid` has read its open file `path`; None when it has it not open."""
    folder = f"/proc/{pid}/fd"
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)) != path:
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                return next(int(line.split()[1]) for line in f if line.startswith("pos:"))
        except FileNotFoundError:
            continue
    return None


def shorten(f):
    f.truncate(FILE_SIZE // 2)


def lengthen(f):
    f.seek(0, os.SEEK_END)
    f.write(b"more bytes than announced")


class ChangingFile(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.folder = os.path.realpath(tmp.name)

    def send_while_changing(self, change):
        """Sends a FILE_SIZE attachment to a PausingServer and applies `change` to the file
        while the program is stalled: (exit code, standard error, the data the server got, how
        far the program had read the file just before the change)."""
        attachment = os.path.join(self.folder, "large.bin")
        with open(attachment, "wb") as f:
            f.write(random.Random(8).randbytes(FILE_SIZE))
        server = PausingServer()
        mail = os.path.join(self.folder, "mail.def")
        with open(mail, "wb") as f:
            f.write(definition(server.port))
        server.start()
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        process = subprocess.Popen([TARVELLE, "--timeout", str(LIMIT), mail, attachment],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        try:
            self.assertTrue(server.paused.wait(LIMIT), "the data never came")
            self.assertIsNone(server.error)
            position = read_position(process.pid, attachment)
            with open(attachment, "r+b") as f:
                change(f)
            server.resume.set()
            _, stderr = process.communicate(timeout=LIMIT)
        finally:
            server.resume.set()
            if process.poll() is None:
                process.kill()
                process.communicate()
            server.join(LIMIT)
        self.assertFalse(server.is_alive())
        self.assertIsNone(server.error)
        return process.returncode, stderr.decode(), bytes(server.data), position

    def test_a_file_that_changes_while_it_is_sent_is_never_delivered(self):
        for change in (shorten, lengthen):
            with self.subTest(change.__name__):
                code, stderr, data, position = self.send_while_changing(change)
                # Just before the change the file was open and less than half read.
                self.assertIsNotNone(position)
                self.assertGreater(position, 0)
                self.assertLess(position, FILE_SIZE // 2)
                self.assertEqual(code, 1, stderr)
                self.assertIn("file changed while it was being sent", stderr)
                self.assertIn(os.path.join(self.folder, "large.bin"), stderr)
                # Dot-stuffed data holds this sequence only as its end: the message was never
                # ended, so the server discarded it.
                self.assertNotIn(b"\r\n.\r\n", data)
                self.assertGreater(len(data), PAUSE_AFTER)


if __name__ == "__main__":
    TARVELLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
