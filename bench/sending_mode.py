#!/usr/bin/python3
"""End-to-end cost of the whole job "compose a short text plus an attachment and deliver it to
a loopback SMTP sink": `tarvelle DEFINITION ATTACHMENT` and, in the same run on the same
Postfix smtp-sink, the peers: curl uploading an equivalent pre-built message (the transport
floor), s-nail, neomutt, swaks and Python's email + smtplib, each composing its own message.
Attachments go from empty to 1 GiB, kept on disk in a temporary folder; at 1 GiB only
tarvelle, curl and s-nail (which streams the attachment) run: neomutt would take close to a
minute a run, and swaks and Python hold the message in memory several times over. With a
64 MiB attachment, also tarvelle beside curl over STARTTLS to a loopback TLS sink
(bench/tls_sink.py), both checking the sink's certificate against a throw-away CA, and what
the sink itself costs.

Prints the median wall time and the peak resident memory (GNU time) of each tool and size,
each peer's ratio to tarvelle, what the harness adds to every wall time, and tarvelle's goals,
each met or not with its figure: peak memory at most 32 MiB with 64 MiB and with 1 GiB; wall
time at most curl's with 1 KiB, 64 MiB and 1 GiB, and at most 1.1 times curl's over STARTTLS;
faster than every composing peer; and, at the sizes of the time goals, tarvelle over s-nail.
A goal whose size was not measured is left out.

Usage: bench/sending_mode.py [BUILD_DIR] [SIZE ...]   (sizes like 0, 1K, 16M, 1G; default
       0 1K 1M 16M 64M 1G). Environment: BENCH_RUNS (runs per tool and size, default 5).
Needs smtp-sink, curl, openssl, GNU time and the peers: bench/install-peers installs them. A
composing peer that is missing is left out with a note, and so is a size for which the
temporary folder lacks room (about 2.4 times the attachment).
"""
import base64
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import tls_sink

RUNS = int(os.environ.get("BENCH_RUNS", "5"))
SENDER, RECIPIENT, SUBJECT, TEXT = "from@example.jp", "to@example.jp", "benchmark", "A short text.\n"
HELO = "bench.example"  # named, so no peer waits on a lookup of the host's own name
BOUNDARY = "=_bench_part"
# Attachments are written and encoded this many bytes at a time: whole 76-character base64
# lines (57 bytes each), about 7 MiB, so no size is ever held in memory by the benchmark.
BLOCK = 57 << 17
# From this size on these composing peers are left out, for the reason given (as they do at
# 64 MiB); tarvelle, curl and s-nail, which streams the attachment, run at every size.
LARGE = 1 << 30
LEFT_OUT_FROM_LARGE = {
    "neomutt": "seconds a run at 64 MiB already, so close to a minute a run here",
    "swaks": "holds the message in memory many times over (over 20 times the attachment at "
             "64 MiB), more than the machine may have here",
    "python": "holds the message in memory several times over and takes seconds a run at "
              "64 MiB already",
}
TLS_SIZE = 64 << 20
# tarvelle's goals: its peak memory in MiB at these sizes, and its wall time as a multiple of
# curl's (size, over STARTTLS, at most).
PEAK_GOALS = {64 << 20: 32, 1 << 30: 32}
TIME_GOALS = [(64 << 20, False, 1.0), (1 << 30, False, 1.0), (TLS_SIZE, True, 1.1),
              (1 << 10, False, 1.0)]

PYTHON_PEER = """
import email.message, smtplib, sys
port, path = int(sys.argv[1]), sys.argv[2]
message = email.message.EmailMessage()
message["From"], message["To"], message["Subject"] = sys.argv[3:6]
message.set_content(sys.argv[6])
with open(path, "rb") as f:
    message.add_attachment(f.read(), maintype="application", subtype="octet-stream",
                           filename="data.bin")
with smtplib.SMTP("127.0.0.1", port, local_hostname="bench.example") as smtp:
    smtp.send_message(message)
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_sink():
    sink = shutil.which("smtp-sink", path="/usr/sbin:/usr/bin")
    if (not sink or not shutil.which("curl") or not shutil.which("openssl")
            or not os.access("/usr/bin/time", os.X_OK)):
        sys.exit("sending_mode: smtp-sink, curl, openssl or GNU time missing: "
                 "run bench/install-peers")
    port = free_port()
    args = [sink] + (["-u", "nobody"] if os.geteuid() == 0 else []) + [f"127.0.0.1:{port}", "64"]
    process = subprocess.Popen(args)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return process, port
        except OSError:
            time.sleep(0.05)
    process.kill()
    sys.exit("sending_mode: smtp-sink did not start")


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(text[:-1]) * units[text[-1].upper()] if text[-1].upper() in units else int(text)


def size_name(size):
    for unit, bytes_ in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if size >= bytes_ and size % bytes_ == 0:
            return f"{size // bytes_} {unit}"
    return f"{size} B"


def run_once(args, env, work):
    """Wall seconds and peak RSS (MiB) of one run. GNU time gives the tool's own peak (a child
    of this interpreter would carry the interpreter's high-water mark); the wall clock around it
    includes starting GNU time and the tool (see launch_cost)."""
    report = os.path.join(work, "time.out")
    started = time.monotonic()
    result = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", report, *args],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env, cwd=work)
    wall = time.monotonic() - started
    if result.returncode != 0:
        sys.exit(f"sending_mode: {args[0]} failed ({result.returncode}): "
                 f"{result.stderr.decode(errors='replace')}")
    with open(report) as f:
        return wall, int(f.read().split()[-1]) / 1024


def measure(commands, env, work, sink_cpu):
    """{name: (median wall, largest peak, median CPU seconds of the sink per message)} over
    RUNS rounds. Every round runs each tool once, starting one tool further on than the round
    before, so that a drift of the machine over the runs (page cache, clock speed, memory handed
    back to the host) falls on every tool alike. sink_cpu() is the sink's CPU time so far."""
    runs = {name: [] for name, _ in commands}
    for round_ in range(RUNS):
        for name, args in commands[round_ % len(commands):] + commands[:round_ % len(commands)]:
            before = sink_cpu()
            wall, peak = run_once(args, env, work)
            runs[name].append((wall, peak, sink_cpu() - before))
    return {name: (statistics.median(r[0] for r in rs), max(r[1] for r in rs),
                   statistics.median(r[2] for r in rs)) for name, rs in runs.items()}


def process_cpu(pid):
    """CPU seconds (user and system) the process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def write_attachment(path, size):
    with open(path, "wb") as f:
        for start in range(0, size, BLOCK):
            f.write(os.urandom(min(BLOCK, size - start)))


def eml_head():
    """The message's header, its text part and the attachment part's header."""
    lines = [f"From: {SENDER}", f"To: {RECIPIENT}", f"Subject: {SUBJECT}", "MIME-Version: 1.0",
             f'Content-Type: multipart/mixed; boundary="{BOUNDARY}"', "",
             f"--{BOUNDARY}", 'Content-Type: text/plain; charset="us-ascii"',
             "Content-Transfer-Encoding: 7bit", "", TEXT.rstrip("\n"),
             f"--{BOUNDARY}", 'Content-Type: application/octet-stream; name="data.bin"',
             "Content-Transfer-Encoding: base64",
             'Content-Disposition: attachment; filename="data.bin"', ""]
    return "".join(line + "\r\n" for line in lines).encode()


def build_eml(attachment, path):
    """The message curl uploads, CRLF throughout, the attachment encoded block by block."""
    with open(attachment, "rb") as source, open(path, "wb") as f:
        f.write(eml_head())
        while block := source.read(BLOCK):
            f.write(base64.encodebytes(block).replace(b"\n", b"\r\n"))
        f.write(f"--{BOUNDARY}--\r\n".encode())


def disk_needed(size):
    """The attachment and the message for curl (78 bytes a 57-byte line), with room for the
    rest of the temporary folder."""
    return size + -(-size // 57) * 78 + (1 << 20)


def prepare(attachment, eml, size, work):
    """Writes the attachment and the message for curl, or says why the size is left out."""
    for path in (attachment, eml):
        if os.path.exists(path):
            os.remove(path)
    free, needed = shutil.disk_usage(work).free, disk_needed(size)
    if free < needed:
        print(f"{size_name(size):>10}  left out: {needed >> 20} MiB needed in {work}, "
              f"{free >> 20} MiB free")
        return False
    write_attachment(attachment, size)
    build_eml(attachment, eml)
    return True


def tools_at(found, size):
    """Every tool below LARGE; from there on the peers of LEFT_OUT_FROM_LARGE are left out,
    each with a note."""
    if size < LARGE:
        return found
    for name, _, _ in found:
        if name in LEFT_OUT_FROM_LARGE:
            print(f"{size_name(size):>10}  {name} left out: {LEFT_OUT_FROM_LARGE[name]}")
    return [tool for tool in found if tool[0] not in LEFT_OUT_FROM_LARGE]


def print_size(results, running, size):
    ours = results[("tarvelle", size)]
    for name, _, _ in running:
        wall, peak, cpu = results[(name, size)]
        ratios = "" if name == "tarvelle" else f" {wall / ours[0]:>7.2f} {peak / ours[1]:>7.2f}"
        print(f"{size_name(size):>10}  {name:<9} {wall:>8.3f} {peak:>9.1f} {cpu:>10.3f}{ratios}")


def tools(build, port, work):
    """(name, composes, command for an attachment, extra set-up) for every tool present."""
    url = f"smtp://127.0.0.1:{port}"
    body = os.path.join(work, "body.txt")
    definition = os.path.join(work, "mail.def")
    eml = os.path.join(work, "message.eml")
    found = [
        ("tarvelle", True, lambda a: [os.path.join(build, "app", "tarvelle"), definition, a]),
        ("curl", False, lambda a: ["curl", "-s", "-S", "--url", url, "--mail-from", SENDER,
                                   "--mail-rcpt", RECIPIENT, "-T", eml]),
    ]
    peers = [
        ("s-nail", "s-nail", lambda a: ["sh", "-c", 's-nail "$@" < body.txt', "s-nail", "-:/",
                              "-S", "v15-compat", "-S", f"mta={url}", "-S", "smtp-auth=none",
                              "-S", f"from={SENDER}", "-S", f"hostname={HELO}", "-S", "sendwait",
                              "-S", "nosave", "-s", SUBJECT, "-a", a, RECIPIENT]),
        ("neomutt", "neomutt", lambda a: ["sh", "-c", 'neomutt "$@" < body.txt', "neomutt", "-n", "-F",
                               "/dev/null", "-e",
                               f"set hostname={HELO} ssl_starttls=no ssl_force_tls=no "
                               f"smtp_url={url} from={SENDER} copy=no record= "
                               "charset=utf-8 send_charset=utf-8",
                               "-s", SUBJECT, "-a", a, "--", RECIPIENT]),
        ("swaks", "swaks", lambda a: ["swaks", "--server", f"127.0.0.1:{port}", "--from", SENDER,
                             "--to", RECIPIENT, "--helo", HELO, "--header", f"Subject: {SUBJECT}",
                             "--body", TEXT, "--attach", "@" + a]),
        ("python", "/usr/bin/python3", lambda a: ["/usr/bin/python3", "-c", PYTHON_PEER, str(port), a, SENDER,
                              RECIPIENT, SUBJECT, TEXT]),
    ]
    for name, program, command in peers:
        if shutil.which(program):
            found.append((name, True, command))
        else:
            print(f"sending_mode: {name} not installed, left out (bench/install-peers)")
    with open(body, "w") as f:
        f.write(TEXT)
    write_definition(definition, port)
    return found, eml


def write_definition(path, port, settings=""):
    """settings: connection lines, which count only before BODYTEXT=."""
    with open(path, "wb") as f:
        f.write((f"SMTP=127.0.0.1:{port}\r\nTO=<{RECIPIENT}>\r\nCC=\r\n"
                 f'FROM="Sender"<{SENDER}>\r\nSUBJECT={SUBJECT}\r\n{settings}BODYTEXT=\r\n'
                 "A short text.\r\n").encode("cp932"))


def tls_tools(build, sink, work, eml):
    """tarvelle and curl over STARTTLS to the TLS sink, each requiring TLS 1.2 at least and
    checking the certificate against the sink's CA."""
    definition = os.path.join(work, "tls.def")
    write_definition(definition, sink.port,
                     f"SMTPSECURITY=starttls\r\nSMTPCAFILE={os.path.basename(sink.ca)}\r\n")
    return [
        ("tarvelle", lambda a: [os.path.join(build, "app", "tarvelle"), definition, a]),
        ("curl", lambda a: ["curl", "-s", "-S", "--url", f"smtp://127.0.0.1:{sink.port}",
                            "--ssl-reqd", "--tlsv1.2", "--cacert", sink.ca,
                            "--mail-from", SENDER, "--mail-rcpt", RECIPIENT,
                            "--upload-file", eml]),
    ]


def measure_tls(tools_, sink, size, attachment, env, work):
    """Each tool's median wall, peak and the sink's median CPU seconds per message, by
    (tool, size)."""
    commands = [(name, command(attachment)) for name, command in tools_]
    measured = measure(commands, env, work, lambda: sum(sink.cpu))
    return {(name, size): figures for name, figures in measured.items()}


def print_tls(results, sink, size):
    print(f"STARTTLS to a loopback TLS sink ({', '.join(sorted(sink.protocols))}, certificate "
          f"checked by both), {size_name(size)} attachment, median of {RUNS} runs:")
    print(f"  {'tool':<9} {'wall s':>8} {'peak MiB':>9} {'sink cpu s':>10}")
    for (name, _), (wall, peak, cpu) in results.items():
        print(f"  {name:<9} {wall:>8.3f} {peak:>9.1f} {cpu:>10.3f}")
    print(f"  tarvelle / curl: wall {versus(results, size, 'curl'):.2f}x, "
          f"peak {versus(results, size, 'curl', 1):.2f}x")


def launch_cost(env, work):
    """What the harness itself adds to every wall time: running /bin/true the same way."""
    return measure([("true", ["/bin/true"])], env, work, lambda: 0.0)["true"][0]


def versus(results, size, peer, column=0):
    """tarvelle's wall time (column 0) or peak (1) over the peer's at this size, or None when
    either was not measured."""
    ours, theirs = results.get(("tarvelle", size)), results.get((peer, size))
    return ours[column] / theirs[column] if ours and theirs else None


def judged_goals(results, tls_results):
    """(goal, met, figure) for each goal whose size this run measured."""
    for size, limit in PEAK_GOALS.items():
        if ("tarvelle", size) in results:
            peak = results[("tarvelle", size)][1]
            yield (f"peak memory with a {size_name(size)} attachment at most {limit} MiB",
                   peak <= limit, f"{peak:.1f} MiB")
    for size, over_tls, limit in TIME_GOALS:
        ratio = versus(tls_results if over_tls else results, size, "curl")
        if ratio is not None:
            where = " over STARTTLS" if over_tls else ""
            yield (f"time with a {size_name(size)} attachment{where} at most {limit:.1f}x curl's",
                   ratio <= limit, f"{ratio:.2f}x")


def faster_than_composers(results, composers):
    slower = [f"{name} at {size_name(size)}" for (name, size), (wall, *_) in results.items()
              if name in composers and wall <= results[("tarvelle", size)][0]]
    return ("faster than every composing peer at every size",
            not slower, "slower than or even with " + ", ".join(slower) if slower else "")


def goals(results, tls_results, composers):
    """Tarvelle's goals, judged on the sizes this run measured, and how it stands beside
    s-nail, a composer that streams the attachment too, at the sizes of the time goals."""
    for goal, met, figure in [*judged_goals(results, tls_results),
                              faster_than_composers(results, composers)]:
        print(f"  {'met    ' if met else 'NOT met'}  {goal}" + (f": {figure}" if figure else ""))
    for size in sorted({size for size, _, _ in TIME_GOALS}):
        wall = versus(results, size, "s-nail")
        if wall is not None:
            print(f"  beside s-nail with a {size_name(size)} attachment: tarvelle / s-nail "
                  f"wall {wall:.2f}x, peak {versus(results, size, 's-nail', 1):.2f}x")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    sizes = [parse_size(s) for s in sys.argv[2:]] or [0, 1 << 10, 1 << 20, 16 << 20, 64 << 20,
                                                      1 << 30]
    sink, port = start_sink()
    work = tempfile.mkdtemp()
    secure_sink = None
    # A home of its own, so no personal configuration of a peer takes part.
    env = dict(os.environ, HOME=work, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8")
    results, tls_results = {}, {}
    try:
        found, eml = tools(build, port, work)
        if TLS_SIZE in sizes:
            secure_sink = tls_sink.TlsSink(work)
            secure = tls_tools(build, secure_sink, work, eml)
        composers = {name for name, composes, _ in found if composes and name != "tarvelle"}
        # Measured first, before the large runs have grown the machine's memory use.
        launch = launch_cost(env, work)
        print(f"median of {RUNS} runs; ratio = peer / tarvelle")
        print(f"{'attachment':>10}  {'tool':<9} {'wall s':>8} {'peak MiB':>9} {'sink cpu s':>10} "
              f"{'x wall':>7} {'x peak':>7}")
        attachment = os.path.join(work, "data.bin")
        for size in sizes:
            if not prepare(attachment, eml, size, work):
                continue
            running = tools_at(found, size)
            measured = measure([(name, command(attachment)) for name, _, command in running],
                               env, work, lambda: process_cpu(sink.pid))
            results.update({(name, size): figures for name, figures in measured.items()})
            if size == TLS_SIZE:
                tls_results = measure_tls(secure, secure_sink, size, attachment, env, work)
            print_size(results, running, size)
        if tls_results:
            print_tls(tls_results, secure_sink, TLS_SIZE)
        print(f"harness: /bin/true run the same way takes {launch:.3f} s")
        print("goals of tarvelle:")
        goals(results, tls_results, composers)
    finally:
        sink.terminate()
        sink.wait()
        if secure_sink:
            secure_sink.stop()
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
