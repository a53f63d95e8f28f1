"""A certificate authority made for one test run with the openssl command, and server
certificates it signs; everything is valid for a day at most and lives in the test's folder."""
import os
import subprocess

# Bound in seconds of one openssl run.
BOUND = 30


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True, timeout=BOUND)


def make_ca(folder):
    """ca.pem and ca.key in `folder`, valid one day."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=Test CA",
            "-keyout", "ca.key", "-out", "ca.pem", cwd=folder)


def issue(folder, name, common_name, san, days="1"):
    """NAME.pem and NAME.key in `folder`, signed by the CA of make_ca, for the subjectAltName
    `san` (e.g. "IP:127.0.0.1,DNS:localhost"), valid `days` days (negative: expired)."""
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={common_name}",
            "-keyout", f"{name}.key", "-out", f"{name}.csr", cwd=folder)
    with open(os.path.join(folder, f"{name}.ext"), "w") as f:
        f.write(f"subjectAltName={san}\n")
    openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", days, "-extfile", f"{name}.ext", "-out", f"{name}.pem",
            cwd=folder)
