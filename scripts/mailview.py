#!/usr/bin/python3
"""Prints what a received message carries as a standard reader shows it: Python's email package
with its default policy decodes the header fields (encoded words, parameters with a charset),
the transfer encodings and the charsets.

Usage: mailview.py MESSAGE.eml [ENVELOPE.json]
"""
import email
import email.policy
import json
import sys


def read_message(path):
    with open(path, "rb") as f:
        return email.message_from_binary_file(f, policy=email.policy.default)


def envelope_lines(json_path):
    with open(json_path) as f:
        env = json.load(f)
    options = "".join(" " + option for option in env.get("mail_options", []))
    lines = [f"envelope: EHLO/HELO {env['helo']}, MAIL FROM <{env['mail_from']}>{options}"]
    lines += [f"          RCPT TO <{rcpt}>" for rcpt in env["rcpt_tos"]]
    return lines


def part_lines(part):
    encoding = part.get("Content-Transfer-Encoding")
    if part.get_content_disposition() == "attachment":
        size = len(part.get_payload(decode=True) or b"")
        return [f"attachment: {part.get_filename()} "
                f"({part.get_content_type()}, {size} bytes, {encoding})"]
    text = part.get_content() if part.get_content_maintype() == "text" else "(not text)"
    return [f"--- {part.get_content_type()} ({part.get_content_charset()}, {encoding})",
            text.replace("\r\n", "\n").rstrip("\n"), "---"]


def describe(eml_path, json_path=None):
    msg = read_message(eml_path)
    lines = envelope_lines(json_path) if json_path else []
    for name in ("From", "To", "Cc", "Subject", "Date", "Message-ID", "Content-Type"):
        if msg[name] is not None:
            lines.append(f"{name}: {msg[name]}")
    for part in msg.walk():
        if not part.is_multipart():
            lines += part_lines(part)
    return "\n".join(lines + defect_lines(msg))


def defect_lines(msg):
    """What the parser found wrong, in a part or in one of its header fields."""
    lines = []
    for index, part in enumerate(msg.walk()):
        lines += [f"defect in part {index}: {defect}" for defect in part.defects]
        for name, value in part.items():
            lines += [f"defect in part {index}, {name}: {defect}"
                      for defect in getattr(value, "defects", ())]
    return lines


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    # A byte that no decoder took is shown as "?" rather than stopping the listing.
    sys.stdout.reconfigure(errors="replace")
    print(describe(*sys.argv[1:]))
