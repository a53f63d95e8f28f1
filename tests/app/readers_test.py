#!/usr/bin/python3
"""The reader table: definition files in Windows-31J (CR LF) and UTF-8 (LF, with and without a
BOM) are composed with `tarvelle --dump`, and every text is read back from the message by three
independent readers:

  py     Python's email package (policy=default), its own codecs;
  gm     GMime 3 through GObject introspection (its decoders convert with the system's iconv);
  ic     glibc iconv (`iconv -f ISO-2022-JP -t UTF-8`) on the bytes of every ISO-2022-JP word,
         parameter and body, the words found by Python's encoded-word splitter.

A cell is one text in one field (subject, From name, To name, body, attachment name) read by one
reader, and passes when the reading equals what the definition file holds. Beside them each
message is checked for its exit code, the charset chosen, lines of at most 998 octets, encoded
words of at most 75 characters that are never split and never sit inside a quoted string, and
defects that Python's parser notes. Two invalid Windows-31J files must be refused with exit 1,
naming the line and the byte.

The table is printed whole, then every failing cell with what was read; any failure exits 1.

Usage: readers_test.py PATH-TO-TARVELLE
"""
import email
import email.header
import email.policy
import email.utils
import os
import re
import subprocess
import sys
import tempfile

import gi

gi.require_version("GMime", "3.0")
from gi.repository import GMime  # noqa: E402

# Every child is bounded by this many seconds.
BOUND = 30
FROM_ADDRESS = "taro@example.jp"
TO_ADDRESS = "hanako@example.jp"
FIELDS = ("subject", "from", "to", "body", "attachment")
READERS = ("py", "gm", "ic")
ATTACHMENT_DATA = b"a,b\r\n\x00\x01\xfe\xff\r\n"

LONG_SOURCE = "サーバー稼働状況の月次報告と障害対応記録、ならびに来月の保守予定について連絡します。"


def long_text(length):
    return (LONG_SOURCE * (length // len(LONG_SOURCE) + 1))[:length]


# Windows-31J codes written in place of the codec's choice: the same characters by their
# NEC-selected and by their IBM extension codes (the codec writes ED40 for 纊, 81E6 for ∵...).
NEC_SELECTED = {"纊": b"\xed\x40", "髙": b"\xee\xe0", "ⅰ": b"\xee\xef", "￢": b"\xee\xf9",
                "∵": b"\x87\x9a"}
IBM = {"纊": b"\xfa\x5c", "髙": b"\xfb\xfc", "ⅰ": b"\xfa\x40", "￢": b"\xfa\x54", "∵": b"\xfa\x5b"}

W31J, UTF8, UTF8_BOM = "w31j", "utf8", "utf8-bom"


class Row:
    """One text (or one text a field) and the definition files it is written to."""

    def __init__(self, name, text=None, kinds=(W31J, UTF8), codes=None, charsets=(), **fields):
        self.name = name
        self.fields = {field: fields.get(field, text) for field in FIELDS}
        # A file name holds at most 255 bytes: a long text is attached under its first 80.
        if len(self.fields["attachment"].encode()) > 255:
            self.fields["attachment"] = self.fields["attachment"][:80]
        self.kinds = kinds
        self.codes = codes or {}
        # (kind, charset option) pairs composed besides every kind with the default.
        self.charsets = charsets


ROWS = [
    Row("ascii", 'Monthly report, December (final)', kinds=(W31J, UTF8, UTF8_BOM),
        charsets=((W31J, "iso-2022-jp"), (UTF8, "utf-8"))),
    Row("jis0208", "月次報告：サーバー稼働状況（１２月）のお知らせ", kinds=(W31J, UTF8, UTF8_BOM),
        charsets=((W31J, "utf-8"), (UTF8, "iso-2022-jp"))),
    Row("nec-row13", "①Ⅰ㈱№℡㍻", charsets=((UTF8, "utf-8"),)),
    Row("ext-nec-codes", "纊髙ⅰ￢∵", codes=NEC_SELECTED),
    Row("ext-ibm-codes", "纊髙ⅰ￢∵", kinds=(W31J,), codes=IBM),
    Row("tilde-minus", "～－∥￠￡￢"),
    Row("jis-mapped", "〜−‖¢£¬", kinds=(UTF8,)),
    Row("halfwidth", "ﾒﾝﾃﾅﾝｽ ｶﾞｲﾄﾞ"),
    Row("user-defined", "外字\ue000です", kinds=(W31J,)),
    Row("utf8-only", "é😀𠮷한국어", kinds=(UTF8, UTF8_BOM)),
    Row("len-80", long_text(80)),
    Row("len-300", long_text(300), charsets=((W31J, "iso-2022-jp"),)),
    Row("body-630", long_text(630), charsets=((W31J, "utf-8"), (UTF8, "iso-2022-jp"))),
    Row("quote-ascii", 'Taro "T." \\ Yamada'),
    Row("quote-ja", '山田 "タロウ" \\ 太郎', charsets=((W31J, "utf-8"), (UTF8, "iso-2022-jp"))),
    # UTF-8 bytes that a Windows-31J reading would turn into other characters.
    Row("utf8-mojibake", kinds=(UTF8,), subject="件名①です", **{"from": "差出人"}, to="宛先",
        body="本文の一行です。", attachment="報告.csv"),
]

# Windows-31J files that are no text: (name, file bytes, line, byte named).
INVALID_HEAD = b"SMTP=localhost:25\r\nTO=<hanako@example.jp>\r\nCC=\r\nFROM=\"\"<taro@example.jp>\r\n"
INVALID = [
    ("lone-0x80", INVALID_HEAD + b"SUBJECT=abc\x80def\r\nBODYTEXT=\r\nbody\r\n", 5, "80"),
    ("0x81-blank", INVALID_HEAD + b"SUBJECT=abc\r\nBODYTEXT=\r\n\x81 x\r\n", 7, "81"),
]


# --- definition files ----------------------------------------------------------------------

def quoted(text):
    return '"' + text.replace('"', '""') + '"'


def to_item(name, address):
    item = f"{name}<{address}>"
    return quoted(item) if re.search(r'[ ,"]', item) else item


def definition(row, kind):
    fields = row.fields
    lines = ["SMTP=localhost:25", "TO=" + to_item(fields["to"], TO_ADDRESS), "CC=",
             "FROM=" + quoted(fields["from"]) + f"<{FROM_ADDRESS}>", "SUBJECT=" + fields["subject"],
             "BODYTEXT=", fields["body"]]
    if kind == W31J:
        return b"".join(windows31j(line, row.codes) + b"\r\n" for line in lines)
    data = "".join(line + "\n" for line in lines).encode()
    return b"\xef\xbb\xbf" + data if kind == UTF8_BOM else data


def windows31j(text, codes):
    return b"".join(codes.get(ch) or ch.encode("cp932") for ch in text)


# --- the program ---------------------------------------------------------------------------

def compose(tarvelle, folder, data, attachment_name, charset):
    """(exit code, stdout, stderr) of `tarvelle --dump` on the definition with the attachment."""
    path = os.path.join(folder, "mail.def")
    with open(path, "wb") as f:
        f.write(data)
    attachment = os.path.join(folder, attachment_name)
    with open(attachment, "wb") as f:
        f.write(ATTACHMENT_DATA)
    options = ["--charset", charset] if charset else []
    try:
        result = subprocess.run([tarvelle, "--dump", *options, path, attachment],
                                capture_output=True, timeout=BOUND,
                                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    finally:
        os.remove(attachment)
    return result.returncode, result.stdout, result.stderr.decode(errors="replace")


# --- helpers over the raw message ------------------------------------------------------------

ENCODED_WORD = re.compile(r"=\?[^?\s]+\?[BbQq]\?[^?\s]*\?=")
WORD_START = re.compile(r"=\?[^?\s]+\?[BbQq]\?")
QUOTED_STRING = re.compile(r'"(?:[^"\\]|\\.)*"')


def unfold(value):
    return re.sub(r"\r?\n(?=[ \t])", "", value)


def header_blocks(raw, boundaries):
    """The header block of the message and of every part, as bytes."""
    blocks = [raw.split(b"\r\n\r\n", 1)[0]]
    for boundary in boundaries:
        pattern = rb"(?m)^--" + re.escape(boundary.encode()) + rb"[ \t]*\r\n(.*?)\r\n\r\n"
        blocks += [m.group(1) for m in re.finditer(pattern, raw, re.S)]
    return blocks


def display_phrase(raw_field):
    """The display-name part of a one-mailbox address field as written (unfolded)."""
    value = unfold(raw_field).strip()
    return value[:value.rfind("<")].strip() if "<" in value else ""


def text_of_body(text):
    """The body with LF line ends, without the line break that ends the last line."""
    text = text.replace("\r\n", "\n")
    return text[:-1] if text.endswith("\n") else text


def glibc_iso2022jp(data):
    result = subprocess.run(["iconv", "-f", "ISO-2022-JP", "-t", "UTF-8"], input=data,
                            capture_output=True, timeout=BOUND)
    if result.returncode != 0:
        raise ValueError("iconv: " + result.stderr.decode(errors="replace").strip())
    return result.stdout.decode()


def safe_for_iso2022jp(text):
    """True when every character goes into ISO-2022-JP and comes back the same through Python's
    codec, glibc and the Windows-31J mapping alike (the texts auto should send that way)."""
    try:
        if text.encode("cp932").decode("cp932") != text:
            return False
        encoded = text.encode("iso2022_jp")
        return encoded.decode("iso2022_jp") == text and glibc_iso2022jp(encoded) == text
    except (UnicodeError, ValueError):
        return False


# --- the readers ---------------------------------------------------------------------------

def gap_variant(expected, raw_phrase):
    """`expected` with a blank where two adjacent encoded words of the display name meet, or
    None. Python 3.11 keeps the white space between adjacent encoded words of a display name
    (CPython's header parser, fixed in later releases); the words' boundaries are found by
    decoding each word alone. Only the Python column gets this allowance."""
    tokens = raw_phrase.split()
    if len(tokens) < 2 or not all(ENCODED_WORD.fullmatch(token) for token in tokens):
        return None
    lengths = []
    try:
        for token in tokens:
            (data, charset), = email.header.decode_header(token)
            lengths.append(len(data.decode(charset)))
    except (ValueError, LookupError, UnicodeError):
        return None
    if sum(lengths) != len(expected):
        return None
    pieces, at = [], 0
    for length in lengths:
        pieces.append(expected[at:at + length])
        at += length
    return " ".join(pieces)


# Python notes an encoded word inside a quoted parameter value as a header defect; name= is
# written that way on purpose (readers that know no filename*= read it there).
QUOTED_NAME_DEFECTS = {"encoded word inside quoted string",
                       "missing trailing whitespace after encoded-word"}


def python_defects(msg):
    found = []
    for index, part in enumerate(msg.walk()):
        found += [f"part {index}: {d.__class__.__name__}" for d in part.defects]
        raw_type = unfold(dict((k.lower(), v) for k, v in part.raw_items()).get("content-type", ""))
        for name, header in part.items():
            for defect in getattr(header, "defects", ()):
                if (name.lower() == "content-type" and str(defect) in QUOTED_NAME_DEFECTS
                        and re.search(r'name="=\?', raw_type)):
                    continue
                found.append(f"part {index} {name}: {defect}")
    return found


def attempt(read):
    """What `read` returns, or the exception that stopped it: a reader that gives up on one
    field fails that cell alone."""
    try:
        return read()
    except Exception as e:  # noqa: BLE001 (any failure of a reader is a finding)
        return e


def only_attachment_name(names):
    return names[0] if len(names) == 1 else f"{len(names)} attachments: {names}"


def read_python(raw):
    """{field: text or exception}, and the defects noted (or the exception met looking)."""
    msg = email.message_from_bytes(raw, policy=email.policy.default)

    def name(field):
        header = msg[field]
        return header.addresses[0].display_name if header and header.addresses else None

    def body():
        part = msg.get_body(("plain",))
        return text_of_body(part.get_content()) if part is not None else None

    readings = {
        "subject": attempt(lambda: None if msg["Subject"] is None else str(msg["Subject"])),
        "from": attempt(lambda: name("From")),
        "to": attempt(lambda: name("To")),
        "body": attempt(body),
        "attachment": attempt(lambda: only_attachment_name(
            [part.get_filename() for part in msg.iter_attachments()])),
    }
    return readings, attempt(lambda: python_defects(msg))


def gmime_leaves(entity):
    if isinstance(entity, GMime.Multipart):
        for i in range(entity.get_count()):
            yield from gmime_leaves(entity.get_part(i))
    else:
        yield entity


def gmime_name(address_list):
    if address_list is None or address_list.length() < 1:
        return None
    return address_list.get_address(0).get_name()


def read_gmime(raw):
    parser = GMime.Parser.new_with_stream(GMime.StreamMem.new_with_buffer(raw))
    msg = parser.construct_message(None)
    if msg is None:
        raise ValueError("GMime built no message")
    leaves = list(gmime_leaves(msg.get_mime_part()))

    def body():
        texts = [p for p in leaves if isinstance(p, GMime.TextPart) and not p.is_attachment()]
        return text_of_body(texts[0].get_text()) if texts else None

    return {
        "subject": attempt(msg.get_subject),
        "from": attempt(lambda: gmime_name(msg.get_from())),
        "to": attempt(lambda: gmime_name(msg.get_to())),
        "body": attempt(body),
        "attachment": attempt(lambda: only_attachment_name(
            [p.get_filename() for p in leaves if p.is_attachment()])),
    }


def iconv_words(value):
    """A header text with every ISO-2022-JP word decoded by glibc; other charsets refused."""
    out = []
    for data, charset in email.header.decode_header(unfold(value)):
        if isinstance(data, str):
            out.append(data)
        elif charset is None or charset == "us-ascii":
            out.append(data.decode("ascii"))
        elif charset == "iso-2022-jp":
            out.append(glibc_iso2022jp(data))
        else:
            raise ValueError(f"a {charset} word in an ISO-2022-JP message")
    return "".join(out)


def iconv_phrase(raw_field):
    phrase = display_phrase(raw_field)
    if QUOTED_STRING.fullmatch(phrase):
        # A quoted string is taken as it stands: words inside quotes are not decoded.
        return email.utils.unquote(phrase)
    return iconv_words(phrase)


def iconv_attachment(part):
    """filename (with a charset, or plain) of Content-Disposition, else name of Content-Type."""
    value = part.get_param("filename", header="content-disposition")
    if value is None:
        value = part.get_param("name")
    if isinstance(value, tuple):
        charset, _, text = value
        data = text.encode("latin-1")
        charset = (charset or "us-ascii").lower()
        return glibc_iso2022jp(data) if charset == "iso-2022-jp" else data.decode(charset)
    return None if value is None else iconv_words(value)


def read_iconv(raw):
    """The ISO-2022-JP reading through glibc; None when the text part is not ISO-2022-JP."""
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    texts = [p for p in msg.walk() if p.get_content_type() == "text/plain"
             and p.get_content_disposition() != "attachment"]
    if not texts or texts[0].get_content_charset() != "iso-2022-jp":
        return None
    attachments = [p for p in msg.walk() if p.get_content_disposition() == "attachment"]
    return {
        "subject": attempt(lambda: iconv_words(msg["Subject"] or "")),
        "from": attempt(lambda: iconv_phrase(msg["From"] or "")),
        "to": attempt(lambda: iconv_phrase(msg["To"] or "")),
        "body": attempt(lambda: text_of_body(glibc_iso2022jp(texts[0].get_payload(decode=True)))),
        "attachment": attempt(lambda: iconv_attachment(attachments[0]) if len(attachments) == 1
                              else f"{len(attachments)} attachments"),
    }


# --- the message's form --------------------------------------------------------------------

def form_problems(raw):
    """(line problems, word problems) of the raw message."""
    lines = [f"line {n}: {len(line)} octets" for n, line in enumerate(raw.split(b"\r\n"), 1)
             if len(line) > 998]
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    boundaries = [part.get_boundary() for part in msg.walk() if part.get_boundary()]
    words = []
    for block in header_blocks(raw, boundaries):
        text = block.decode("ascii", errors="replace")
        for line in text.split("\r\n"):
            words += [f"{len(w)} chars: {w[:24]}..."
                      for w in ENCODED_WORD.findall(line) if len(w) > 75]
        for field in unfold(text).split("\r\n"):
            name = field.split(":", 1)[0].lower()
            whole = ENCODED_WORD.findall(field)
            if len(WORD_START.findall(field)) != len(whole):
                words.append(f"{name}: an encoded word broken by folding")
            words += [f"{name}: {len(w)} chars unfolded" for w in whole if len(w) > 75]
            if name in ("from", "to", "cc", "reply-to"):
                words += [f"{name}: encoded word inside quotes {q[:30]}"
                          for q in QUOTED_STRING.findall(field) if WORD_START.search(q)]
    return lines, words


def text_charset(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    texts = [p for p in msg.walk() if p.get_content_type() == "text/plain"
             and p.get_content_disposition() != "attachment"]
    return texts[0].get_content_charset() if texts else None


# --- the table -----------------------------------------------------------------------------

def shown(value, width=90):
    text = repr(value)
    return text if len(text) <= width else text[:width - 20] + f"... ({len(value)} chars)"


def first_line(text):
    return text.strip().splitlines()[0] if text.strip() else "(nothing)"


def difference(read, expected):
    if not isinstance(read, str):
        return f"read {shown(read)}"
    at = next((i for i, (a, b) in enumerate(zip(read, expected)) if a != b),
              min(len(read), len(expected)))
    return (f"read {shown(read)}, expected {shown(expected)}; first difference at {at}: "
            f"{shown(read[at:at + 8])} for {shown(expected[at:at + 8])}")


class Cells:
    """The cells of one table row: column -> "ok" | "FAIL" (absent: does not apply), and
    what each failing cell read."""

    def __init__(self, label):
        self.label = label
        self.marks = {}
        self.notes = []

    def set(self, column, good, note):
        self.marks[column] = "ok" if good else "FAIL"
        if not good:
            self.notes.append((column, note))


CHECKS = ("exit", "error", "charset", "lines", "words", "defects")


def print_table(rows):
    width = max(len(row.label) for row in rows) + 1
    print(" " * width + "".join(f"{c:<8}" for c in CHECKS) + "".join(f"| {f:<15}" for f in FIELDS))
    readers = "| " + "".join(f"{r:<5}" for r in READERS)
    print(" " * width + " " * 8 * len(CHECKS) + readers * len(FIELDS))
    for row in rows:
        line = row.label.ljust(width) + "".join(f"{row.marks.get(c, '-'):<8}" for c in CHECKS)
        for field in FIELDS:
            line += "| " + "".join(f"{row.marks.get((field, r), '-'):<5}" for r in READERS)
        print(line.rstrip())
    failures = [(row.label, column, note) for row in rows for column, note in row.notes]
    print(f"\n{len(failures)} failing cells" + (":" if failures else ""))
    for label, column, note in failures:
        name = column if isinstance(column, str) else "/".join(column)
        print(f"  {label}  {name}: {note}")
    return failures


def fits_7bit_iso2022jp(body):
    """Whether every body line stays within 998 octets in ISO-2022-JP, as a 7bit body must
    (RFC 5322 2.1.1); a longer line makes the whole message UTF-8, forced or not."""
    return all(len(line.encode("iso2022_jp", errors="replace")) <= 998 for line in body.split("\n"))


def expected_charsets(row, charset):
    """The charsets the text part may name: the one asked for; else ISO-2022-JP when every text
    is safe in it (an all-ASCII message may also say US-ASCII), else UTF-8. A body line too long
    for 7bit ISO-2022-JP gives UTF-8 either way."""
    if not fits_7bit_iso2022jp(row.fields["body"]) and charset != "utf-8":
        return {"utf-8"}
    if charset:
        return {charset}
    if all(text.isascii() for text in row.fields.values()):
        return {"iso-2022-jp", "us-ascii"}
    return {"iso-2022-jp"} if all(map(safe_for_iso2022jp, row.fields.values())) else {"utf-8"}


def check_raw(cells, row, raw, charsets):
    """Fills the cells of one composed message."""
    found = text_charset(raw)
    cells.set("charset", found in charsets,
              f"text part in {found}, expected {' or '.join(sorted(charsets))}")
    lines, words = form_problems(raw)
    cells.set("lines", not lines, "; ".join(lines[:3]))
    cells.set("words", not words, "; ".join(words[:3]))

    readings = {}
    python = attempt(lambda: read_python(raw))
    readings["py"], defects = (python, python) if isinstance(python, Exception) else python
    if isinstance(defects, Exception):
        cells.set("defects", False, f"the parser raised {defects!r}")
    else:
        cells.set("defects", not defects, "; ".join(defects[:4]))
    readings["gm"] = attempt(lambda: read_gmime(raw))
    readings["ic"] = attempt(lambda: read_iconv(raw))

    raw_fields = email.message_from_bytes(raw, policy=email.policy.compat32)
    for reader in READERS:
        reading = readings[reader]
        if reading is None:
            continue
        for field in FIELDS:
            value = reading if isinstance(reading, Exception) else reading[field]
            if isinstance(value, Exception):
                cells.set((field, reader), False, f"reader failed: {value!r}")
                continue
            expected = row.fields[field]
            good = value == expected
            if not good and reader == "py" and field in ("from", "to"):
                phrase = display_phrase(raw_fields[field.capitalize()] or "")
                good = value == gap_variant(expected, phrase)
            cells.set((field, reader), good, difference(value, expected))


def check_message(tarvelle, row, kind, charset):
    cells = Cells(f"{row.name}/{kind}/{charset or 'auto'}")
    with tempfile.TemporaryDirectory(prefix="readers-") as folder:
        code, raw, stderr = compose(tarvelle, folder, definition(row, kind),
                                    row.fields["attachment"], charset)
    cells.set("exit", code == 0 and bool(raw), f"exit {code}: {first_line(stderr)}")
    if code == 0 and raw:
        check_raw(cells, row, raw, expected_charsets(row, charset))
    return cells


def check_invalid(tarvelle, name, data, line, byte):
    cells = Cells(f"invalid-{name}/w31j")
    with tempfile.TemporaryDirectory(prefix="readers-") as folder:
        path = os.path.join(folder, "invalid.def")
        with open(path, "wb") as f:
            f.write(data)
        result = subprocess.run([tarvelle, "--dump", path], capture_output=True, timeout=BOUND,
                                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    stderr = result.stderr.decode(errors="replace")
    cells.set("exit", result.returncode == 1 and not result.stdout,
              f"exit {result.returncode} with {len(result.stdout)} bytes written, expected exit 1 "
              f"and nothing written")
    # The byte is looked for outside the file's path, which could hold the same digits.
    message = stderr.replace(path, "")
    names_byte = re.search(rf"(?i)(\b0x{byte}\b|\\x{byte}\b|\b{byte}\b)", message) is not None
    cells.set("error", f"invalid.def:{line}:" in stderr and names_byte,
              f"expected 'invalid.def:{line}:' and the byte {byte}; "
              f"stderr {shown(first_line(stderr))}")
    return cells


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tarvelle = sys.argv[1]
    GMime.init()
    rows = []
    for row in ROWS:
        rows += [check_message(tarvelle, row, kind, None) for kind in row.kinds]
        rows += [check_message(tarvelle, row, kind, charset) for kind, charset in row.charsets]
    rows += [check_invalid(tarvelle, *invalid) for invalid in INVALID]
    print("cells: ok, FAIL, - (does not apply). Readers: py = Python email (policy=default),")
    print("gm = GMime 3, ic = glibc iconv on ISO-2022-JP words, parameters and body (ISO-2022-JP")
    print("messages only). 'error': the message refusing an invalid file names its line and byte.\n")
    return 1 if print_table(rows) else 0


if __name__ == "__main__":
    sys.exit(main())
