#!/usr/bin/python3
"""End-to-end tests of the sending mode as a script or a cron job runs it: the ways recipients
and senders are written, Bcc, several attachments, a body taken as it stands, addresses checked
before anything connects, messages that name the file and line, and a process that ends by
itself even with a display at hand.

Every run goes to servers on loopback that this test starts: the bundled aiosmtpd server, or a
listener that only counts connections. Each row of a table prints what the program did.

Usage: cron_test.py PATH-TO-TARVELLE
"""
import atexit
import ctypes
import glob
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "scripts")
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
FIXTURES = os.path.join(HERE, "..", "maildef", "data")
sys.path.insert(0, SCRIPTS)
import mailview  # noqa: E402
from counting_listener import CountingListener  # noqa: E402

TARVELLE = None
# The longest any single run of the program may take before it is killed.
RUN_BOUND = 60
# Runs that expect nothing to connect still point at a listener; should the program connect
# anyway, it gives up on the greeting after this many seconds instead of the default 60.
GREETING_BOUND = "2"
SENDER = '"山田 太郎"<taro@example.jp>'
# Writing styles of a definition file: (label, encoding, line end).
STYLES = (("UTF-8, LF", "utf-8", "\n"), ("Windows-31J, CR LF", "cp932", "\r\n"))
NOT_AN_ADDRESS = 'is not a mail address'
# A directory named in an error, in the program's English or Japanese wording.
AS_DIRECTORY = re.compile(r"directory|ディレクトリ|フォルダ", re.IGNORECASE)
AS_MISSING = re.compile(r"見つから|not found|no such file", re.IGNORECASE)
# What a message for a person must not show: a class name or a code address.
CLASS_NAME = re.compile(r"\bE[A-Z][A-Za-z]*Error\b")
CODE_ADDRESS = re.compile(r"\b0x[0-9A-Fa-f]{4,}")


# --- what is started is stopped on every way out -------------------------------------------

# Removes a folder once its standard input ends: when this process ends, however it ends.
FOLDER_WATCHDOG = 'read _; rm -rf -- "$1"'


class Leftovers:
    """Child processes and folders to remove when this process ends: by the tests' own
    clean-up, at exit, or on SIGINT/SIGTERM/SIGHUP. After a SIGKILL, children get SIGTERM from
    the kernel and a watchdog removes the folders."""

    def __init__(self):
        self.processes = []
        self.folders = []
        self.watchdogs = []
        atexit.register(self.clear)
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(signum, self.on_signal)

    def start(self, args, **options):
        process = subprocess.Popen(args, preexec_fn=ended_with_parent, **options)
        self.processes.append(process)
        return process

    def stop(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=10)
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream:
                stream.close()
        if process in self.processes:
            self.processes.remove(process)

    def folder(self, prefix):
        path = tempfile.mkdtemp(prefix=prefix)
        self.folders.append(path)
        self.watchdogs.append(subprocess.Popen(
            ["/bin/sh", "-c", FOLDER_WATCHDOG, "folder-watchdog", path], stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True))
        return path

    def clear(self):
        for process in list(self.processes):
            self.stop(process)
        for path in self.folders:
            shutil.rmtree(path, ignore_errors=True)
        self.folders.clear()
        for watchdog in self.watchdogs:
            watchdog.stdin.close()
            watchdog.wait(timeout=10)
        self.watchdogs.clear()

    def on_signal(self, signum, frame):
        self.clear()
        signal.signal(signum, signal.SIG_DFL)
        os.kill(os.getpid(), signum)


def ended_with_parent():
    """In the child before exec: SIGTERM when this process dies."""
    PR_SET_PDEATHSIG = 1
    zero = ctypes.c_ulong(0)
    ctypes.CDLL(None).prctl(ctypes.c_int(PR_SET_PDEATHSIG), ctypes.c_ulong(signal.SIGTERM),
                            zero, zero, zero)


LEFTOVERS = Leftovers()


def start_smtp_server(store):
    """The bundled aiosmtpd server on a free loopback port: (process, port)."""
    server = LEFTOVERS.start(
        ["/usr/bin/python3", os.path.join(SCRIPTS, "smtp-server.py"), "--store", store,
         "--lifetime", "300"], stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    if not line.startswith("PORT "):
        LEFTOVERS.stop(server)
        raise RuntimeError(f"smtp-server.py did not start: {line!r}")
    return server, int(line.split()[1])


def free_display():
    """A display number no X server uses here."""
    for number in range(73, 200):
        if not any(os.path.exists(path) for path in
                   (f"/tmp/.X11-unix/X{number}", f"/tmp/.X{number}-lock")):
            return number
    raise RuntimeError("no free X display number from :73 to :199")


# --- definition files ------------------------------------------------------------------------

def definition_lines(port, to="<hanako@example.jp>", cc="", sender=SENDER, subject="日次報告",
                     settings=(), body=("本文",), server="127.0.0.1"):
    """The lines of a definition; `sender=None` leaves out the FROM= line; `settings` go between
    SUBJECT= and BODYTEXT=."""
    lines = [f"SMTP={server}:{port}" if port is not None else f"SMTP={server}",
             f"TO={to}", f"CC={cc}"]
    if sender is not None:
        lines.append(f"FROM={sender}")
    return lines + [f"SUBJECT={subject}", *settings, "BODYTEXT=", *body]


def line_of(lines, start):
    """The 1-based number of the first line that starts with `start`."""
    return next(n for n, line in enumerate(lines, 1) if line.startswith(start))


def encode(lines, encoding="utf-8", eol="\n"):
    return "".join(line + eol for line in lines).encode(encoding)


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def body_text(part):
    """The decoded text of a part with "\n" line ends."""
    return part.get_content().replace("\r\n", "\n")


def addresses(msg, field):
    """(display name, address) of each mailbox of a header field; [] without the field."""
    if msg[field] is None:
        return []
    return [(a.display_name, a.addr_spec) for a in msg[field].addresses]


def attachments(msg):
    return [(p.get_filename(), p.get_payload(decode=True)) for p in msg.walk()
            if p.get_content_disposition() == "attachment"]


class Run:
    """What one run of the program did: exit code (None: killed after the time allowed),
    standard error, seconds taken, and the messages that arrived meanwhile as (message,
    envelope, raw bytes)."""

    def __init__(self, code, stderr, elapsed, arrived):
        self.code, self.stderr, self.elapsed, self.arrived = code, stderr, elapsed, arrived

    @property
    def message(self):
        return self.arrived[0][0] if len(self.arrived) == 1 else None

    @property
    def envelope(self):
        return self.arrived[0][1] if len(self.arrived) == 1 else None

    def summary(self):
        first = self.stderr.strip().splitlines()[0] if self.stderr.strip() else "(nothing)"
        if len(first) > 150:
            first = first[:150] + "…"
        got = "; ".join(f"MAIL FROM <{env['mail_from']}> RCPT TO {env['rcpt_tos']}"
                        for _, env, _ in self.arrived) or "nothing delivered"
        ended = f"exit {self.code}" if self.code is not None else f"killed after {self.elapsed:.0f} s"
        return f"{ended}, {got}, stderr: {first}"


class CronJob(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = LEFTOVERS.folder("tarvelle-cron-")
        cls.store = os.path.join(cls.tmp, "received")
        cls.server, cls.port = start_smtp_server(cls.store)
        cls.addClassCleanup(LEFTOVERS.stop, cls.server)
        cls.cases = 0

    @classmethod
    def tearDownClass(cls):
        LEFTOVERS.clear()

    # --- helpers ---------------------------------------------------------------------------

    def setUp(self):
        # The rows' lines start below the test's name.
        print(file=sys.stderr, flush=True)

    def case_folder(self):
        """A fresh folder for one case; the definition's folder and the working folder differ
        wherever that matters."""
        CronJob.cases += 1
        path = os.path.join(self.tmp, f"case{CronJob.cases:03d}")
        os.makedirs(path)
        return path

    def received(self):
        return sorted(glob.glob(os.path.join(self.store, "*.eml")))

    def run_tarvelle(self, *args, cwd=None, stdin=b"", env=None, timeout=RUN_BOUND):
        env = env if env is not None else dict(os.environ, QT_QPA_PLATFORM="offscreen")
        before = len(self.received())
        started = time.monotonic()
        process = LEFTOVERS.start([TARVELLE, *args], cwd=cwd, env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            _, stderr = process.communicate(stdin, timeout=timeout)
            code = process.returncode
        except subprocess.TimeoutExpired:
            process.kill()
            _, stderr = process.communicate(timeout=10)
            code = None
        finally:
            LEFTOVERS.stop(process)
        elapsed = time.monotonic() - started
        arrived = []
        for path in self.received()[before:]:
            with open(path[:-4] + ".json") as f:
                envelope = json.load(f)
            with open(path, "rb") as f:
                raw = f.read()
            arrived.append((mailview.read_message(path), envelope, raw))
        return Run(code, stderr.decode(errors="replace"), elapsed, arrived)

    def note(self, case, run):
        print(f"    {case}: {run.summary()}", file=sys.stderr, flush=True)

    def assert_delivered(self, run):
        self.assertEqual(run.code, 0, run.stderr)
        self.assertEqual(len(run.arrived), 1, "exactly one message arrives")

    def assert_not_an_address(self, run, def_name, line, key, item_pattern):
        """Exit 1 and «FILE:LINE: KEY=: "item" is not a mail address» on standard error."""
        self.assertEqual(run.code, 1, run.stderr)
        pattern = (rf"(^|[\s/]){re.escape(def_name)}:{line}: {key}=: \"{item_pattern}\" "
                   rf"{NOT_AN_ADDRESS}")
        self.assertRegex(run.stderr, re.compile(pattern, re.MULTILINE))
        self.assertEqual(run.arrived, [])

    def text_part(self, msg):
        parts = [p for p in msg.walk() if p.get_content_type() == "text/plain"
                 and p.get_content_disposition() != "attachment"]
        self.assertEqual(len(parts), 1)
        return parts[0]

    # --- recipients --------------------------------------------------------------------------

    # (label, TO= text, expected (display name, address) of To — the RCPT TO set is the same
    # addresses — or the item named in the refusal, a regular expression).
    RECIPIENT_FORMS = (
        ("quoted name, then address", '"佐藤 花子"<hanako@example.jp>',
         [("佐藤 花子", "hanako@example.jp")]),
        ("name with a blank, then address", "佐藤 花子 <hanako@example.jp>",
         [("佐藤 花子", "hanako@example.jp")]),
        ("name and comma", "Sato, Hanako<hanako@example.jp>", "Sato"),
        ("no domain", "<hanako>", "<?hanako>?"),
        ("two bare addresses", "a@example.jp b@example.jp",
         [("", "a@example.jp"), ("", "b@example.jp")]),
        ("local host name", "<root@localhost>", [("", "root@localhost")]),
        ("bare local host name", "root@localhost", [("", "root@localhost")]),
        ("dotless domain", "<ops@intranet>", [("", "ops@intranet")]),
        ("address literal", "<u@[192.0.2.1]>", [("", "u@[192.0.2.1]")]),
        ("bare address literal", "u@[192.0.2.1]", [("", "u@[192.0.2.1]")]),
    )

    def test_recipient_forms(self):
        for label, to, expected in self.RECIPIENT_FORMS:
            for style, encoding, eol in STYLES:
                with self.subTest(f"TO={to} ({style})"):
                    self.check_recipient_form(to, expected, encoding, eol)

    def check_recipient_form(self, to, expected, encoding, eol):
        folder = self.case_folder()
        if isinstance(expected, str):
            with CountingListener() as listener:
                lines = definition_lines(listener.port, to=to)
                write_file(os.path.join(folder, "report.def"), encode(lines, encoding, eol))
                run = self.run_tarvelle("--timeout", GREETING_BOUND, "report.def", cwd=folder)
                self.note(f"TO={to}", run)
                self.assertEqual(listener.connections(), 0, "nothing may connect")
            self.assert_not_an_address(run, "report.def", line_of(lines, "TO="), "TO", expected)
            return
        lines = definition_lines(self.port, to=to)
        write_file(os.path.join(folder, "report.def"), encode(lines, encoding, eol))
        run = self.run_tarvelle("report.def", cwd=folder)
        self.note(f"TO={to}", run)
        self.assert_delivered(run)
        self.assertEqual(sorted(run.envelope["rcpt_tos"]), sorted(a for _, a in expected))
        self.assertEqual(addresses(run.message, "To"), expected)

    def test_semicolon_between_addresses_drops_no_one(self):
        # Either both get RCPT TO, or the run ends before connecting, naming the item.
        for style, encoding, eol in STYLES:
            with self.subTest(style):
                folder = self.case_folder()
                with CountingListener() as listener:
                    lines = definition_lines(listener.port, to="hanako@example.jp;suzuki@example.jp")
                    path = write_file(os.path.join(folder, "report.def"), encode(lines, encoding, eol))
                    refused = self.run_tarvelle("--timeout", GREETING_BOUND, "report.def", cwd=folder)
                    connections = listener.connections()
                if refused.code == 1:
                    print(f"    TO=hanako@example.jp;suzuki@example.jp ({style}): refused before "
                          f"connecting — {refused.summary()}", file=sys.stderr)
                    self.assertEqual(connections, 0, "nothing may connect")
                    self.assert_not_an_address(refused, "report.def", line_of(lines, "TO="), "TO",
                                               r"[^\"]*suzuki@example\.jp[^\"]*")
                    continue
                # Not refused: sent to the real server, both must get RCPT TO.
                write_file(path, encode(definition_lines(
                    self.port, to="hanako@example.jp;suzuki@example.jp"), encoding, eol))
                run = self.run_tarvelle("report.def", cwd=folder)
                print(f"    TO=hanako@example.jp;suzuki@example.jp ({style}): not refused "
                      f"({refused.summary()}); then sent — {run.summary()}", file=sys.stderr)
                self.assert_delivered(run)
                self.assertEqual(sorted(run.envelope["rcpt_tos"]),
                                 ["hanako@example.jp", "suzuki@example.jp"])

    # The RCPT TO set and the To and Cc mailboxes of each file the window writes, as the program
    # read them before names and addresses could be written in the new ways.
    WINDOW_WRITTEN = (
        (os.path.join(FIXTURES, "saved-by-window.def"),
         ["hanako@example.jp", "night@example.jp", "ops@example.jp", "yamada@example.jp"],
         [("山田", "yamada@example.jp"), ("佐藤 花子", "hanako@example.jp"), ("", "ops@example.jp")],
         [("運用, 夜間", "night@example.jp")]),
        (os.path.join(EXAMPLES, "sample.def"),
         ["hanako@example.jp", "ops@example.jp", "report@example.jp"],
         [("佐藤 花子", "hanako@example.jp"), ("", "report@example.jp")],
         [("運用チーム", "ops@example.jp")]),
    )

    def test_files_the_window_writes_read_as_before(self):
        for fixture, rcpts, to, cc in self.WINDOW_WRITTEN:
            with self.subTest(os.path.basename(fixture)):
                with open(fixture, "rb") as f:
                    data = f.read()
                first, rest = data.split(b"\r\n", 1)
                self.assertTrue(first.startswith(b"SMTP="), first)
                folder = self.case_folder()
                path = write_file(os.path.join(folder, os.path.basename(fixture)),
                                  f"SMTP=127.0.0.1:{self.port}\r\n".encode() + rest)
                run = self.run_tarvelle(path)
                self.note(os.path.basename(fixture), run)
                self.assert_delivered(run)
                self.assertEqual(sorted(run.envelope["rcpt_tos"]), rcpts)
                self.assertEqual(addresses(run.message, "To"), to)
                self.assertEqual(addresses(run.message, "Cc"), cc)

    # --- Bcc ---------------------------------------------------------------------------------

    # (label, TO=, BCC= lines (before or after BODYTEXT=), expected RCPT TO, expected To).
    BCC_CASES = (
        ("two Bcc beside To", "<hanako@example.jp>",
         ['BCC=<audit@example.jp>,"監査 係"<kansa@example.jp>'], [],
         ["audit@example.jp", "hanako@example.jp", "kansa@example.jp"],
         [("", "hanako@example.jp")]),
        ("name with a blank, then address", "<hanako@example.jp>",
         ["BCC=監査 係 <kansa@example.jp>"], [],
         ["hanako@example.jp", "kansa@example.jp"], [("", "hanako@example.jp")]),
        ("Bcc only", "", ["BCC=<audit@example.jp>"], [], ["audit@example.jp"], []),
        ("BCC= in the body is body text", "<hanako@example.jp>", [],
         ["BCC=<audit@example.jp>"], ["hanako@example.jp"], [("", "hanako@example.jp")]),
    )

    def test_bcc(self):
        for label, to, settings, body_lines, rcpts, to_field in self.BCC_CASES:
            for style, encoding, eol in STYLES:
                with self.subTest(f"{label} ({style})"):
                    folder = self.case_folder()
                    body = ("本文", *body_lines)
                    lines = definition_lines(self.port, to=to, settings=settings, body=body)
                    write_file(os.path.join(folder, "report.def"), encode(lines, encoding, eol))
                    run = self.run_tarvelle("report.def", cwd=folder)
                    self.note(f"{label} ({style})", run)
                    self.assert_delivered(run)
                    self.assertEqual(sorted(run.envelope["rcpt_tos"]), rcpts)
                    msg, _, raw = run.arrived[0]
                    self.assertIsNone(msg["Bcc"], "no Bcc field goes on the wire")
                    self.assertNotIn(b"\nBcc:", raw.replace(b"\r\n", b"\n"))
                    self.assertEqual(addresses(msg, "To"), to_field)
                    self.assertEqual(body_text(self.text_part(msg)), "\n".join(body) + "\n")
                    header = raw.split(b"\r\n\r\n", 1)[0]
                    for hidden in set(rcpts) - {a for _, a in to_field}:
                        self.assertNotIn(hidden.encode(), header)

    # --- attachments -------------------------------------------------------------------------

    def attachment_layout(self, encoding, eol):
        """A definition in defs/ with an ATTACH= line relative to its folder and one absolute,
        three more files for the command line, all in different folders; the working folder
        is none of them. Returns (folder, definition lines, definition path, [(name, path,
        bytes)] in the expected order, the paths of the command-line files)."""
        folder = self.case_folder()
        rng = random.Random(16)
        relative = os.path.join(folder, "defs", "資料", "週報.csv")
        absolute = os.path.join(folder, "shared", "図面 1.pdf")
        from_args = [os.path.join(folder, "args", name) for name in ("one.txt", "二.bin", "three.png")]
        files = []
        for path in (relative, absolute, *from_args):
            data = rng.randbytes(rng.randrange(1, 50000)) + b"\r\n.\r\n\x00"
            files.append((os.path.basename(path), write_file(path, data), data))
        lines = definition_lines(self.port, settings=("ATTACH=資料/週報.csv", f"ATTACH={absolute}"))
        definition = write_file(os.path.join(folder, "defs", "report.def"),
                                encode(lines, encoding, eol))
        os.makedirs(os.path.join(folder, "work"))
        return folder, lines, definition, files, from_args

    def test_attachments_from_attach_lines_then_arguments_arrive_identical_in_order(self):
        for style, encoding, eol in STYLES:
            with self.subTest(style):
                folder, _, definition, files, from_args = self.attachment_layout(encoding, eol)
                run = self.run_tarvelle(definition, *from_args, cwd=os.path.join(folder, "work"))
                self.note(f"2 ATTACH= + 3 arguments ({style})", run)
                self.assert_delivered(run)
                got = attachments(run.message)
                self.assertEqual([name for name, _ in got], [name for name, _, _ in files])
                for (name, payload), (_, _, data) in zip(got, files):
                    self.assertEqual(payload, data, f"{name} arrives byte for byte")
                self.assertEqual(body_text(self.text_part(run.message)), "本文\n")

    def test_verbose_lists_every_attached_path(self):
        folder, _, definition, files, from_args = self.attachment_layout("utf-8", "\n")
        run = self.run_tarvelle("--verbose", definition, *from_args, cwd=os.path.join(folder, "work"))
        self.note("--verbose, 2 ATTACH= + 3 arguments", run)
        self.assert_delivered(run)
        for name, path, _ in files:
            self.assertIn(path, run.stderr, f"--verbose names {name}")

    def test_missing_attachment_argument_is_warned_and_the_rest_is_sent(self):
        folder = self.case_folder()
        one = write_file(os.path.join(folder, "one.txt"), b"one\n")
        missing = os.path.join(folder, "無い.pdf")
        three = write_file(os.path.join(folder, "three.txt"), b"three\n")
        write_file(os.path.join(folder, "report.def"), encode(definition_lines(self.port)))
        run = self.run_tarvelle("report.def", one, missing, three, cwd=folder)
        self.note("missing second argument", run)
        self.assert_delivered(run)
        self.assertIn(missing, run.stderr)
        self.assertEqual(attachments(run.message), [("one.txt", b"one\n"), ("three.txt", b"three\n")])

    def test_missing_attach_file_ends_with_1_naming_file_and_line(self):
        for style, encoding, eol in STYLES:
            with self.subTest(style), CountingListener() as listener:
                folder = self.case_folder()
                write_file(os.path.join(folder, "there.txt"), b"there\n")
                lines = definition_lines(listener.port,
                                         settings=("ATTACH=there.txt", "ATTACH=資料/無い.csv"))
                write_file(os.path.join(folder, "report.def"), encode(lines, encoding, eol))
                run = self.run_tarvelle("--timeout", GREETING_BOUND, "report.def", cwd=folder)
                self.note(f"ATTACH= of a missing file ({style})", run)
                self.assertEqual(listener.connections(), 0, "nothing may connect")
                self.assertEqual(run.code, 1, run.stderr)
                self.assertRegex(run.stderr, rf"(^|[\s/])report\.def:{line_of(lines, 'ATTACH=資料')}: ")
                self.assertIn("無い.csv", run.stderr)

    def test_directory_in_attach_line_ends_with_1_named_a_directory(self):
        with CountingListener() as listener:
            folder = self.case_folder()
            os.makedirs(os.path.join(folder, "資料"))
            lines = definition_lines(listener.port, settings=("ATTACH=資料",))
            write_file(os.path.join(folder, "report.def"), encode(lines))
            run = self.run_tarvelle("--timeout", GREETING_BOUND, "report.def", cwd=folder)
            self.note("ATTACH= names a directory", run)
            self.assertEqual(listener.connections(), 0, "nothing may connect")
        self.assertEqual(run.code, 1, run.stderr)
        self.assertRegex(run.stderr, rf"(^|[\s/])report\.def:{line_of(lines, 'ATTACH=')}: ")
        self.assertIn("資料", run.stderr)
        self.assertRegex(run.stderr, AS_DIRECTORY)
        self.assertNotRegex(run.stderr, AS_MISSING)

    def test_directory_as_attachment_argument_is_named_a_directory(self):
        # Either the mail goes without it, as for a missing file, or the run ends with 1 and
        # nothing goes.
        folder = self.case_folder()
        directory = os.path.join(folder, "週報")
        os.makedirs(directory)
        write_file(os.path.join(folder, "report.def"), encode(definition_lines(self.port)))
        run = self.run_tarvelle("report.def", directory, cwd=folder)
        self.note("argument names a directory", run)
        self.assertIn(run.code, (0, 1), run.stderr)
        self.assertEqual(len(run.arrived), 1 - run.code)
        if run.code == 0:
            self.assertEqual(attachments(run.message), [])
        self.assertIn(directory, run.stderr)
        self.assertRegex(run.stderr, AS_DIRECTORY)
        self.assertNotRegex(run.stderr, AS_MISSING)

    # --- the body as it stands ---------------------------------------------------------------

    BODY = ("本日の処理結果：正常", "CC=ops-all@example.jp", "SUBJECT=x",
            "SMTP=relay.internal:25 に変更", "BCC=audit@example.jp", "BODYTEXT=", "TO=<x@example.jp>",
            "以上")

    def test_body_option_sends_the_text_as_it_stands(self):
        # (label, --body argument, encoding, line end).
        sources = (("--body FILE, UTF-8, LF", "file", "utf-8", "\n"),
                   ("--body FILE, Windows-31J, CR LF", "file", "cp932", "\r\n"),
                   ("--body -, UTF-8, LF", "-", "utf-8", "\n"),
                   ("--body -, Windows-31J, CR LF", "-", "cp932", "\r\n"))
        for label, source, encoding, eol in sources:
            with self.subTest(label):
                folder = self.case_folder()
                lines = definition_lines(self.port, body=("定義の本文",))
                write_file(os.path.join(folder, "report.def"), encode(lines))
                text = encode(self.BODY, encoding, eol)
                if source == "file":
                    body_path = write_file(os.path.join(folder, "生成", "body.txt"), text)
                    run = self.run_tarvelle("--body", body_path, "report.def", cwd=folder)
                else:
                    run = self.run_tarvelle("--body", "-", "report.def", cwd=folder, stdin=text)
                self.note(label, run)
                self.assert_delivered(run)
                msg = run.message
                self.assertEqual(body_text(self.text_part(msg)), "\n".join(self.BODY) + "\n")
                self.assertEqual(run.envelope["rcpt_tos"], ["hanako@example.jp"])
                self.assertIsNone(msg["Cc"])
                self.assertEqual(addresses(msg, "To"), [("", "hanako@example.jp")])
                self.assertEqual(str(msg["Subject"]), "日次報告")

    # A key line after BODYTEXT= keeps the meaning it has always had, and is warned about.
    # (label, body lines, the line warned about, RCPT TO, Subject, Cc, body text) — the outcome
    # is what the program has always made of such a file: the key takes the line's value and
    # the body ends before it.
    LATE_KEYS = (
        ("CC= after the body", ("一行目", "CC=<late@example.jp>", "二行目"), "CC=",
         ["hanako@example.jp", "late@example.jp"], "日次報告", [("", "late@example.jp")],
         "一行目\n"),
        ("SUBJECT= after the body", ("一行目", "SUBJECT=差し替え", "二行目"), "SUBJECT=",
         ["hanako@example.jp"], "差し替え", [], "一行目\n"),
    )

    def test_key_line_after_the_body_is_warned_and_keeps_its_meaning(self):
        for label, body, key, rcpts, subject, cc, text in self.LATE_KEYS:
            for style, encoding, eol in STYLES:
                with self.subTest(f"{label} ({style})"):
                    folder = self.case_folder()
                    lines = definition_lines(self.port, body=body)
                    write_file(os.path.join(folder, "report.def"), encode(lines, encoding, eol))
                    run = self.run_tarvelle("report.def", cwd=folder)
                    self.note(f"{label} ({style})", run)
                    self.assert_delivered(run)
                    self.assertEqual(sorted(run.envelope["rcpt_tos"]), rcpts)
                    self.assertEqual(str(run.message["Subject"]), subject)
                    self.assertEqual(addresses(run.message, "Cc"), cc)
                    self.assertEqual(body_text(self.text_part(run.message)), text)
                    late = [n for n, line in enumerate(lines, 1) if line.startswith(key)][-1]
                    warning = [line for line in run.stderr.splitlines()
                               if re.search(rf"(^|[\s/])report\.def:{late}: ", line)]
                    self.assertTrue(warning, f"a warning names report.def:{late}: {run.stderr}")
                    self.assertIn("--body", "\n".join(warning))

    # --- addresses checked before anything connects ------------------------------------------

    # (label, key, value, the item named in the refusal as a regular expression).
    INVALID_ADDRESSES = (
        ("To, name and comma", "TO", "Sato, Hanako<hanako@example.jp>", "Sato"),
        ("To, no domain", "TO", "<hanako>", "<?hanako>?"),
        ("To, leading dot", "TO", "<.hanako@example.jp>", r"<?\.hanako@example\.jp>?"),
        ("Cc, two at signs", "CC", "運用<ops@@example.jp>", r"<?ops@@example\.jp>?"),
        ("Bcc, empty domain", "BCC", "<audit@>", "<?audit@>?"),
        ("From, empty domain", "FROM", '"山田 太郎"<taro@>', r"[^\"]*taro@>?"),
    )

    def test_invalid_addresses_are_refused_before_any_connection(self):
        for label, key, value, item in self.INVALID_ADDRESSES:
            with self.subTest(label), CountingListener() as listener:
                folder = self.case_folder()
                lines = definition_lines(listener.port)
                if key in ("TO", "CC", "FROM"):
                    lines = [f"{key}={value}" if line.startswith(f"{key}=") else line
                             for line in lines]
                else:
                    lines.insert(line_of(lines, "SUBJECT="), f"{key}={value}")
                write_file(os.path.join(folder, "report.def"), encode(lines, "cp932", "\r\n"))
                run = self.run_tarvelle("--timeout", GREETING_BOUND, "report.def", cwd=folder)
                self.note(f"{key}={value}", run)
                self.assertEqual(listener.connections(), 0, "nothing may connect")
                self.assert_not_an_address(run, "report.def", line_of(lines, f"{key}="), key, item)

    # --- the sender --------------------------------------------------------------------------

    SENDER_FORMS = (
        ('"山田 太郎"<taro@example.jp>', "山田 太郎"),
        ("<taro@example.jp>", ""),
        ("taro@example.jp", ""),
        ("山田<taro@example.jp>", "山田"),
        ("山田 <taro@example.jp>", "山田"),
    )

    def test_sender_forms(self):
        for sender, name in self.SENDER_FORMS:
            for style, encoding, eol in STYLES:
                with self.subTest(f"FROM={sender} ({style})"):
                    folder = self.case_folder()
                    lines = definition_lines(self.port, sender=sender)
                    write_file(os.path.join(folder, "report.def"), encode(lines, encoding, eol))
                    run = self.run_tarvelle("report.def", cwd=folder)
                    self.note(f"FROM={sender} ({style})", run)
                    self.assert_delivered(run)
                    self.assertEqual(run.envelope["mail_from"], "taro@example.jp")
                    self.assertEqual(addresses(run.message, "From"), [(name, "taro@example.jp")])

    def test_no_sender_is_not_sent(self):
        for label, sender in (("no FROM= line", None), ("empty FROM=", "")):
            with self.subTest(label):
                folder = self.case_folder()
                write_file(os.path.join(folder, "report.def"),
                           encode(definition_lines(self.port, sender=sender)))
                run = self.run_tarvelle("report.def", cwd=folder)
                self.note(label, run)
                self.assertEqual(run.code, 2, run.stderr)
                self.assertIn('no sender: add FROM="name"<address>', run.stderr)
                self.assertEqual(run.arrived, [])

    # --- messages and options ----------------------------------------------------------------

    def test_setting_errors_name_file_and_line_without_internals(self):
        for value in ("127.0.0.1", "127.0.0.1:smtp"):
            with self.subTest(f"SMTP={value}"):
                folder = self.case_folder()
                lines = definition_lines(None, server=value)
                write_file(os.path.join(folder, "report.def"), encode(lines))
                run = self.run_tarvelle("report.def", cwd=folder)
                self.note(f"SMTP={value}", run)
                self.assertEqual(run.code, 1, run.stderr)
                self.assertTrue(run.stderr.startswith("tarvelle: "), run.stderr)
                self.assertRegex(run.stderr, r"^tarvelle: (\S*/)?report\.def:1: ")
                self.assertNotRegex(run.stderr, CLASS_NAME)
                self.assertNotRegex(run.stderr, CODE_ADDRESS)
                self.assertEqual(run.arrived, [])

    def test_options_end_before_the_definition(self):
        folder = self.case_folder()
        write_file(os.path.join(folder, "-v"), encode(definition_lines(self.port)))
        write_file(os.path.join(folder, "-a.txt"), b"dash\n")
        # (arguments, exit code, attachments of the delivered message or None for no message).
        cases = ((["-v"], 1, None),
                 (["-v", "-a.txt"], 1, None),
                 (["./-v"], 0, []),
                 (["--", "-v"], 0, []),
                 (["--", "-v", "-a.txt"], 0, [("-a.txt", b"dash\n")]),
                 (["./-v", "-a.txt"], 0, [("-a.txt", b"dash\n")]))
        for args, code, attached in cases:
            with self.subTest(" ".join(args)):
                run = self.run_tarvelle(*args, cwd=folder)
                self.note("tarvelle " + " ".join(args), run)
                self.assertEqual(run.code, code, run.stderr)
                if attached is None:
                    self.assertIn("不明なオプションです: -v", run.stderr)
                    self.assertEqual(run.arrived, [])
                else:
                    self.assertEqual(len(run.arrived), 1)
                    self.assertEqual(attachments(run.message), attached)

    # --- never waits for a person ------------------------------------------------------------

    def test_errors_end_by_themselves_with_a_display(self):
        if shutil.which("Xvfb") is None:
            print("    SKIPPED: Xvfb is not installed (Debian package xvfb); the run with a "
                  "display was not tried", file=sys.stderr)
            self.skipTest("Xvfb is not installed (Debian package xvfb)")
        display = self.start_xvfb()
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY")}
        env["DISPLAY"] = f":{display}"
        folder = self.case_folder()
        with CountingListener() as listener:
            write_file(os.path.join(folder, "noport.def"),
                       encode(definition_lines(None, server="127.0.0.1")))
            write_file(os.path.join(folder, "badto.def"),
                       encode(definition_lines(listener.port, to="Sato, Hanako<hanako@example.jp>")))
            for name in ("noport.def", "missing.def", "badto.def"):
                with self.subTest(name):
                    run = self.run_tarvelle(name, cwd=folder, env=env, timeout=10)
                    self.note(f"DISPLAY=:{display} tarvelle {name} ({run.elapsed:.2f} s)", run)
                    self.assertEqual(run.code, 1, run.stderr)
                    self.assertLess(run.elapsed, 2, "ends by itself within 2 s")
                    self.assertEqual(run.arrived, [])
            self.assertEqual(listener.connections(), 0, "nothing may connect")

    def start_xvfb(self):
        """An X server of this test's own on a free display; stopped on every way out."""
        log = os.path.join(self.tmp, "xvfb.log")
        for _ in range(5):
            number = free_display()
            with open(log, "wb") as out:
                xvfb = LEFTOVERS.start(["Xvfb", f":{number}", "-nolisten", "tcp"],
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=out)
            self.addCleanup(LEFTOVERS.stop, xvfb)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and xvfb.poll() is None:
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    return number
                time.sleep(0.05)
            LEFTOVERS.stop(xvfb)
        with open(log, errors="replace") as f:
            self.fail(f"Xvfb did not start: {f.read()}")


if __name__ == "__main__":
    TARVELLE = os.path.abspath(sys.argv.pop(1))
    try:
        unittest.main(verbosity=2)
    finally:
        LEFTOVERS.clear()
