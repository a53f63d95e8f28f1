#!/usr/bin/python3
"""End-to-end delivery through a real mail server: a private Postfix instance run as mail
providers run their submission service. STARTTLS is required (a certificate of a throw-away CA
made for the run), then AUTH (Cyrus SASL with a sasldb made for the run), and nothing is relayed
without it. Mail for the test domain lands in a Maildir under the run's temporary folder.

PostfixHarness checks the server itself with Python's smtplib; TarvelleThroughPostfix sends
with the built program. Postfix's master starts as root and hands its work to the postfix
user, so the test needs root; as another user it says so and is skipped (exit 77).

Usage: postfix_test.py PATH-TO-TARVELLE
"""
import atexit
import base64
import os
import pwd
import re
import secrets
import shutil
import signal
import smtplib
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

from throwaway_ca import issue, make_ca

TARVELLE = None
# Every wait of a test is bounded by this many seconds.
BOUND = 30
# The exit code that ctest reports as a skipped test.
SKIPPED = 77
DOMAIN = "test.invalid"
LOCAL_PART = "tester"
USER = f"{LOCAL_PART}@{DOMAIN}"
SECRET_VARIABLE = "TARVELLE_TEST_SECRET"
PASSWORD_COMMAND = f"printenv {SECRET_VARIABLE}"

# One smtpd on a loopback port and the services a delivery to a Maildir passes through, none
# of them in a chroot (the instance has no chroot tree).
MASTER_CF = """\
127.0.0.1:{port} inet n - n - - smtpd
cleanup   unix  n - n -   0 cleanup
qmgr      unix  n - n 300 1 qmgr
tlsmgr    unix  - - n 1000? 1 tlsmgr
rewrite   unix  - - n -   - trivial-rewrite
bounce    unix  - - n -   0 bounce
defer     unix  - - n -   0 bounce
trace     unix  - - n -   0 bounce
verify    unix  - - n -   1 verify
proxymap  unix  - - n -   - proxymap
error     unix  - - n -   - error
retry     unix  - - n -   - error
discard   unix  - - n -   - discard
virtual   unix  - n n -   - virtual
anvil     unix  - - n -   1 anvil
scache    unix  - - n -   1 scache
postlog   unix-dgram n - n - 1 postlogd
"""

MAIN_CF = """\
compatibility_level = 3.6
mail_owner = postfix
setgid_group = postdrop
# The instance's own folders: nothing of the system's instance is used or changed.
queue_directory = {root}/queue
data_directory = {root}/data
maillog_file = {root}/maillog
maillog_file_prefixes = {root}
# Loopback only; no DNS, not even for the client's name.
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
myhostname = localhost
mydomain = localhost
myorigin = localhost
mydestination =
alias_maps =
alias_database =
smtp_dns_support_level = disabled
smtpd_peername_lookup = no
# Mail for the test domain goes to Maildirs under mail/, written as a user that owns it.
virtual_mailbox_domains = {domain}
virtual_mailbox_base = {root}/mail
virtual_mailbox_maps = texthash:{root}/conf/mailboxes
virtual_uid_maps = static:{uid}
virtual_gid_maps = static:{gid}
# Submission as providers run it: TLS before anything else, AUTH only inside TLS, and without
# AUTH no recipient at all (relaying is refused as such).
smtpd_tls_security_level = encrypt
smtpd_tls_cert_file = {root}/certs/server.pem
smtpd_tls_key_file = {root}/certs/server.key
smtpd_sasl_auth_enable = yes
smtpd_tls_auth_only = yes
smtpd_sasl_type = cyrus
smtpd_sasl_path = smtpd
# Debian's smtpd reads smtpd.conf from the sasl folder of the configuration directory whatever
# this says; the setting names the same folder for a smtpd that honours it.
cyrus_sasl_config_path = {root}/conf/sasl
smtpd_relay_restrictions = permit_sasl_authenticated, reject_unauth_destination
smtpd_recipient_restrictions = permit_sasl_authenticated, reject
"""

SMTPD_CONF = """\
pwcheck_method: auxprop
auxprop_plugin: sasldb
sasldb_path: {sasldb}
mech_list: PLAIN LOGIN CRAM-MD5
"""

# Stops the instance and removes its folder when this process ends without running its own
# clean-up (killed on a time-out): the end of its standard input is the signal. A start still
# under way then brings the master up later, so abort is tried for a while.
WATCHDOG = """read _
[ -d "$2" ] || exit 0
for i in $(seq 30); do postfix -c "$1" abort && break; sleep 1; done
rm -rf -- "$2"
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(condition, what):
    deadline = time.monotonic() + BOUND
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise TimeoutError(f"{what}: not within {BOUND} s")


class PrivatePostfix:
    """Postfix with its configuration, queue, data, certificates, sasldb and Maildirs in one
    temporary folder, listening on a free loopback port. stop() runs on every way out: the
    test's own clean-up, atexit, SIGINT/SIGTERM/SIGHUP, and the watchdog for SIGKILL."""

    def __init__(self, password):
        self.root = tempfile.mkdtemp(prefix="tarvelle-postfix-")
        # The postfix user reads the sasldb; the Maildir owner walks to mail/.
        os.chmod(self.root, 0o755)
        self.conf = os.path.join(self.root, "conf")
        self.port = free_port()
        self.ca = os.path.join(self.root, "certs", "ca.pem")
        self.maildir = os.path.join(self.root, "mail", LOCAL_PART, "new")
        self.started = False
        self.stopped = False
        self.watchdog = subprocess.Popen(
            ["/bin/sh", "-c", WATCHDOG, "postfix-watchdog", self.conf, self.root],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        atexit.register(self.stop)
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(signum, self.on_signal)
        self.configure(password)

    def configure(self, password):
        for folder in ("conf/sasl", "queue", "data", "mail", "certs"):
            os.makedirs(os.path.join(self.root, folder))
        postfix = pwd.getpwnam("postfix")
        os.chown(os.path.join(self.root, "data"), postfix.pw_uid, postfix.pw_gid)
        owner = pwd.getpwnam("nobody")
        os.chown(os.path.join(self.root, "mail"), owner.pw_uid, owner.pw_gid)
        certs = os.path.join(self.root, "certs")
        make_ca(certs)
        issue(certs, "server", "localhost", "IP:127.0.0.1,DNS:localhost")
        self.write("conf/main.cf", MAIN_CF.format(root=self.root, domain=DOMAIN,
                                                  uid=owner.pw_uid, gid=owner.pw_gid))
        self.write("conf/master.cf", MASTER_CF.format(port=self.port))
        self.write("conf/mailboxes", f"{USER} {LOCAL_PART}/\n")
        sasldb = os.path.join(self.conf, "sasl", "sasldb")
        self.write("conf/sasl/smtpd.conf", SMTPD_CONF.format(sasldb=sasldb))
        # -p reads the password from standard input; -u puts the user in the realm of its
        # domain, which Cyrus takes from a login name of the form user@domain.
        subprocess.run(["saslpasswd2", "-f", sasldb, "-p", "-c", "-u", DOMAIN, LOCAL_PART],
                       input=password.encode(), check=True, capture_output=True, timeout=BOUND)
        os.chown(sasldb, 0, postfix.pw_gid)
        os.chmod(sasldb, 0o640)

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w") as f:
            f.write(text)

    def postfix(self, command):
        return subprocess.run(["postfix", "-c", self.conf, command], capture_output=True,
                              timeout=BOUND)

    def log(self):
        try:
            with open(os.path.join(self.root, "maillog"), errors="replace") as f:
                return f.read()
        except OSError as error:
            return str(error)

    def start(self):
        self.started = True
        result = self.postfix("start")
        if result.returncode != 0:
            raise RuntimeError(f"postfix start: exit {result.returncode}\n{self.log()}")
        try:
            wait_until(self.accepts, f"Postfix listening on 127.0.0.1:{self.port}")
        except TimeoutError as error:
            raise RuntimeError(f"{error}\n{self.log()}") from None

    def accepts(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def stop(self):
        if self.stopped:
            return
        self.stopped = True
        try:
            if self.started and self.postfix("stop").returncode != 0:
                self.postfix("abort")
        finally:
            shutil.rmtree(self.root, ignore_errors=True)
            self.watchdog.stdin.close()
            self.watchdog.wait(BOUND)

    def on_signal(self, signum, frame):
        self.stop()
        signal.signal(signum, signal.SIG_DFL)
        os.kill(os.getpid(), signum)

    def delivered(self):
        """Names of the messages in the test user's Maildir."""
        return set(os.listdir(self.maildir)) if os.path.isdir(self.maildir) else set()

    def next_message(self, before):
        """The bytes of the one message that arrives after `before` (a delivered() set)."""
        try:
            names = wait_until(lambda: self.delivered() - before, "a message in the Maildir")
        except TimeoutError as error:
            raise AssertionError(f"{error}\n{self.log()}") from None
        if len(names) != 1:
            raise AssertionError(f"one message expected, got {sorted(names)}")
        with open(os.path.join(self.maildir, names.pop()), "rb") as f:
            return f.read()


SERVER = None
# The test user's password: made for the run, known to the sasldb and to this process only.
PASSWORD = None


def setUpModule():
    global SERVER
    SERVER = PrivatePostfix(PASSWORD)
    try:
        SERVER.start()
    except BaseException:
        SERVER.stop()
        raise


def tearDownModule():
    SERVER.stop()


# --- what Postfix changes on the way -------------------------------------------------------

def header_fields(*names):
    """A pattern of the header fields of these names, continuation lines included."""
    alternatives = b"|".join(re.escape(name) for name in names)
    return re.compile(rb"^(" + alternatives + rb"):[^\r\n]*(?:\r\n[ \t][^\r\n]*)*",
                      re.IGNORECASE | re.MULTILINE)


# The fields Postfix puts above a message it stores in a Maildir.
ADDED_FIELDS = {b"return-path", b"x-original-to", b"delivered-to", b"received"}
# The fields Postfix takes out of every message it queues (message_drop_headers, unchanged
# from its default as providers leave it).
DROPPED_FIELDS = header_fields(b"bcc", b"content-length", b"resent-bcc", b"return-path")
DROPPED_LINES = re.compile(DROPPED_FIELDS.pattern + rb"\r\n", DROPPED_FIELDS.flags)
VOLATILE_FIELDS = header_fields(b"date", b"message-id")


def split_added_fields(stored):
    """The fields Postfix added on top of a stored message, and the message as it was
    submitted. The Maildir holds LF line ends where SMTP carried CR LF; turning each LF back
    into CR LF makes any CR the message held show as a difference."""
    message = stored.replace(b"\n", b"\r\n")
    added = []
    while True:
        name = message.split(b":", 1)[0].lower()
        if name not in ADDED_FIELDS:
            return added, message
        end = re.match(rb"[^\r\n]*(?:\r\n[ \t][^\r\n]*)*\r\n", message).end()
        added.append(message[:end])
        message = message[end:]


def as_postfix_keeps(message):
    """The message without the header fields Postfix drops."""
    header, separator, body = message.partition(b"\r\n\r\n")
    return DROPPED_LINES.sub(b"", header + b"\r\n")[:-2] + separator + body


def without_date_and_id(message):
    """The message with the values of its Date and Message-ID fields blanked out; each must
    be in the header exactly once."""
    header, separator, body = message.partition(b"\r\n\r\n")
    blanked = VOLATILE_FIELDS.sub(lambda m: m.group(1) + b": -", header)
    names = sorted(m.group(1).lower() for m in VOLATILE_FIELDS.finditer(header))
    if names != [b"date", b"message-id"]:
        raise AssertionError(f"Date and Message-ID once each expected, got {names}")
    return blanked + separator + body


def submit(port, ca, message, login=None, sender=USER, recipients=(USER,)):
    """Sends `message` with smtplib over STARTTLS, checking the certificate against `ca`."""
    context = ssl.create_default_context(cafile=ca)
    with smtplib.SMTP("127.0.0.1", port, timeout=BOUND) as smtp:
        smtp.starttls(context=context)
        if login:
            smtp.login(*login)
        smtp.sendmail(sender, list(recipients), message)


def harness_message(tag):
    return (b"From: <tester@test.invalid>\r\nTo: <tester@test.invalid>\r\n"
            b"Subject: harness\r\n check " + tag.encode() + b"\r\n"
            b"Date: Sun, 13 Dec 2026 10:00:00 +0000\r\n"
            b"Message-ID: <" + tag.encode() + b".harness@test.invalid>\r\nMIME-Version: 1.0\r\n"
            b"Content-Length: 42\r\n\r\nfirst\r\n.starts with a dot\r\n\r\nlast\r\n")


class PostfixHarness(unittest.TestCase):
    """The server is set up as providers run it; checked with Python's smtplib."""

    def login(self):
        return USER, PASSWORD

    def test_tls_login_and_delivery_with_each_offered_mechanism(self):
        context = ssl.create_default_context(cafile=SERVER.ca)
        for mechanism in ("PLAIN", "LOGIN", "CRAM-MD5"):
            with self.subTest(mechanism):
                message = harness_message(mechanism.lower())
                before = SERVER.delivered()
                with smtplib.SMTP("127.0.0.1", SERVER.port, timeout=BOUND) as smtp:
                    smtp.ehlo("client.test")
                    self.assertFalse(smtp.has_extn("auth"), "AUTH is offered only inside TLS")
                    smtp.starttls(context=context)
                    self.assertIn(smtp.sock.version(), ("TLSv1.2", "TLSv1.3"))
                    smtp.ehlo("client.test")
                    self.assertEqual(smtp.esmtp_features["auth"].split(),
                                     ["PLAIN", "LOGIN", "CRAM-MD5"])
                    smtp.user, smtp.password = self.login()
                    method = getattr(smtp, "auth_" + mechanism.lower().replace("-", "_"))
                    code, _ = smtp.auth(mechanism, method)
                    self.assertEqual(code, 235)
                    smtp.sendmail(USER, [USER], message)
                added, stored = split_added_fields(SERVER.next_message(before))
                self.assertNotIn(b"Content-Length", stored)
                self.assertEqual(stored, as_postfix_keeps(message))
                self.assertRegex(b"".join(added), rb"with ESMTPSA id ")

    def test_a_certificate_of_another_ca_is_refused(self):
        with smtplib.SMTP("127.0.0.1", SERVER.port, timeout=BOUND) as smtp:
            with self.assertRaises(ssl.SSLCertVerificationError):
                smtp.starttls(context=ssl.create_default_context())

    def test_mail_before_starttls_is_refused(self):
        with smtplib.SMTP("127.0.0.1", SERVER.port, timeout=BOUND) as smtp:
            smtp.ehlo("client.test")
            code, text = smtp.mail(USER)
            self.assertEqual(code, 530, text)
            self.assertIn(b"STARTTLS", text)

    def test_without_login_nothing_is_relayed_or_delivered(self):
        before = SERVER.delivered()
        context = ssl.create_default_context(cafile=SERVER.ca)
        with smtplib.SMTP("127.0.0.1", SERVER.port, timeout=BOUND) as smtp:
            smtp.starttls(context=context)
            self.assertEqual(smtp.mail(USER)[0], 250)
            code, text = smtp.rcpt("someone@elsewhere.invalid")
            self.assertEqual((code, text[:5]), (554, b"5.7.1"), text)
            self.assertIn(b"Relay access denied", text)
            code, text = smtp.rcpt(USER)
            self.assertEqual((code, text[:5]), (554, b"5.7.1"), text)
        with smtplib.SMTP("127.0.0.1", SERVER.port, timeout=BOUND) as smtp:
            smtp.starttls(context=context)
            with self.assertRaises(smtplib.SMTPRecipientsRefused):
                smtp.sendmail(USER, [USER], harness_message("unauthenticated"))
        self.assertEqual(SERVER.delivered(), before)

    def test_a_wrong_password_is_refused(self):
        with self.assertRaises(smtplib.SMTPAuthenticationError) as refused:
            submit(SERVER.port, SERVER.ca, harness_message("wrong"), login=(USER, "not" + PASSWORD))
        self.assertEqual(refused.exception.smtp_code, 535)

    def test_the_comparison_ignores_what_postfix_adds_and_sees_any_other_change(self):
        sent = harness_message("comparison")
        before = SERVER.delivered()
        submit(SERVER.port, SERVER.ca, sent, login=self.login())
        added, stored = split_added_fields(SERVER.next_message(before))
        self.assertEqual(sorted({field.split(b":")[0].lower() for field in added}),
                         sorted(ADDED_FIELDS))
        # Another run composes the same message with its own Date and Message-ID.
        other_run = sent.replace(b"10:00:00", b"10:00:07").replace(b"comparison.", b"rerun.")
        self.assertNotEqual(stored, as_postfix_keeps(other_run))
        self.assertEqual(without_date_and_id(stored), without_date_and_id(as_postfix_keeps(other_run)))
        changed = [
            ("a body byte", sent.replace(b"last", b"lasT")),
            ("a header value", sent.replace(b"Subject: harness", b"Subject: harnesS")),
            ("a folded header unfolded", sent.replace(b"harness\r\n check", b"harness check")),
            ("the dot line", sent.replace(b"\r\n.starts", b"\r\n..starts")),
            ("LF for CR LF", sent.replace(b"first\r\n", b"first\n")),
        ]
        for name, variant in changed:
            with self.subTest(name):
                self.assertNotEqual(without_date_and_id(stored),
                                    without_date_and_id(as_postfix_keeps(variant)))
        with self.assertRaises(AssertionError):
            without_date_and_id(sent.replace(b"Date: Sun, 13 Dec 2026 10:00:00 +0000\r\n", b""))


# --- the program ---------------------------------------------------------------------------

def definition(settings):
    """A definition file as the window writes it: Windows-31J, CR LF."""
    lines = [f"SMTP=127.0.0.1:{SERVER.port}", f"TO=<{USER}>",
             f'FROM="試験 太郎"<{USER}>', "SUBJECT=私書箱への配送の試験",
             *settings, "BODYTEXT=",
             "本文の一行目です。", "", ".で始まる行", "最後の行"]
    return "".join(line + "\r\n" for line in lines).encode("cp932")


def secret_forms(password):
    """The password as it could leak: itself, and the base64 forms AUTH PLAIN and LOGIN send."""
    raw = password.encode()
    user = USER.encode()
    return [raw, *(base64.b64encode(form) for form in
                   (raw, b"\0" + user + b"\0" + raw, user + b"\0" + user + b"\0" + raw))]


class TarvelleThroughPostfix(unittest.TestCase):
    """The built program against the same server. Every run's output is searched for the
    passwords of this class."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.tmp.cleanup)
        cls.wrong = secrets.token_urlsafe(18)

    def write_definition(self, settings, name="mail.def"):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as f:
            f.write(definition(settings))
        return path

    def run_tarvelle(self, *arguments, secret=None):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        env.pop(SECRET_VARIABLE, None)
        if secret is not None:
            env[SECRET_VARIABLE] = secret
        result = subprocess.run([TARVELLE, *arguments], capture_output=True, timeout=BOUND * 2,
                                env=env)
        # assertFalse, not assertNotIn: a failure must not print the password either.
        for password in (PASSWORD, self.wrong):
            for form in secret_forms(password):
                self.assertFalse(form in result.stdout, "a password in standard output")
                self.assertFalse(form in result.stderr, "a password in standard error")
        return result

    def dump(self, path):
        result = self.run_tarvelle("--dump", path)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        return result.stdout

    def test_postfix_stores_the_composed_message_as_it_was_sent(self):
        # The composed bytes sent by smtplib: the Maildir copy of a message from tarvelle
        # equals its --dump but for what Postfix changes on the way.
        path = self.write_definition([f"SMTPCAFILE={SERVER.ca}"])
        composed = self.dump(path)
        before = SERVER.delivered()
        submit(SERVER.port, SERVER.ca, composed, login=(USER, PASSWORD))
        _, stored = split_added_fields(SERVER.next_message(before))
        self.assertEqual(stored, as_postfix_keeps(composed))

    def test_without_a_login_the_server_refuses_the_recipient(self):
        path = self.write_definition(["SMTPSECURITY=starttls", f"SMTPCAFILE={SERVER.ca}"])
        before = SERVER.delivered()
        result = self.run_tarvelle(path)
        stderr = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 2, stderr)
        self.assertRegex(stderr, r"554 5\.7\.1 ")
        self.assertEqual(SERVER.delivered(), before)

    def test_tarvelle_logs_in_and_delivers(self):
        settings = ["SMTPSECURITY=starttls", f"SMTPCAFILE={SERVER.ca}", f"SMTPUSER={USER}"]
        path = self.write_definition(settings)
        before = SERVER.delivered()
        sent = self.run_tarvelle("--verbose", "--password-command", PASSWORD_COMMAND, path,
                                 secret=PASSWORD)
        self.assertEqual(sent.returncode, 0, "tarvelle: " + sent.stderr.decode(errors="replace"))
        added, stored = split_added_fields(SERVER.next_message(before))
        self.assertRegex(b"".join(added), rb"with ESMTPSA id ", "delivered over TLS after AUTH")
        # The dump is a second composition of the same definition: the same bytes but for the
        # values of Date (the clock has moved on) and Message-ID (made from the clock and a
        # random number), which are blanked on both sides. On the way Postfix adds its own
        # fields on top (Return-Path, X-Original-To, Delivered-To, Received: split off above),
        # takes out Content-Length (message_drop_headers: taken out of the dump too) and stores
        # LF for CR LF (turned back above). It adds no Date or Message-ID to a message that has
        # them, so one missing from what tarvelle sent shows as a difference.
        composed = as_postfix_keeps(self.dump(path))
        self.assertEqual(without_date_and_id(stored), without_date_and_id(composed))
        for form in secret_forms(PASSWORD):
            self.assertFalse(form in stored, "a password in the delivered message")

    def test_a_wrong_password_is_refused_naming_the_user(self):
        settings = ["SMTPSECURITY=starttls", f"SMTPCAFILE={SERVER.ca}", f"SMTPUSER={USER}"]
        path = self.write_definition(settings)
        for options in ([], ["--verbose"]):
            with self.subTest(options=options):
                before = SERVER.delivered()
                result = self.run_tarvelle(*options, "--password-command", PASSWORD_COMMAND,
                                           path, secret=self.wrong)
                stderr = result.stderr.decode(errors="replace")
                self.assertEqual(result.returncode, 2, "tarvelle: " + stderr)
                self.assertIn(USER, stderr)
                self.assertEqual(SERVER.delivered(), before)


if __name__ == "__main__":
    TARVELLE = os.path.abspath(sys.argv.pop(1))
    if os.geteuid() != 0:
        print("postfix_test: SKIPPED: the private Postfix instance needs root (its master "
              "starts as root and hands the work to the postfix user)", file=sys.stderr)
        sys.exit(SKIPPED)
    PASSWORD = secrets.token_urlsafe(18)
    unittest.main(verbosity=2)
