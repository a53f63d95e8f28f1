"""A loopback SMTP sink that requires STARTTLS, for the delivery benchmark: a throw-away CA and a
server certificate for 127.0.0.1, and one thread that answers the dialogue and discards the
message data, read in large blocks. It records its own CPU time per connection, so the
benchmark can show what the sink costs beside the clients it measures.
"""
import os
import socket
import ssl
import subprocess
import threading
import time

# Every wait of the sink (a client's next bytes, the end of a handshake) is bounded by this.
BOUND = 60
# RFC 5321 4.1.1.4: the data ends with a line holding a single dot; dot-stuffing keeps this
# sequence out of the data itself.
END_OF_DATA = b"\r\n.\r\n"
BLOCK = 1 << 20


def make_certificates(folder):
    """ca.pem (a throw-away CA, one day) and server.pem / server.key, which it signs for
    127.0.0.1, the name both clients check."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True,
                       timeout=BOUND)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
            "-subj", "/CN=Benchmark CA", "-keyout", "ca.key", "-out", "ca.pem")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "1", "-extfile", "server.ext", "-out", "server.pem")
    return os.path.join(folder, "ca.pem")


class Connection:
    """Line and data reading over a plain or TLS socket, with the bytes read ahead kept."""

    def __init__(self, sock):
        self.sock = sock
        self.pending = bytearray()
        self.block = bytearray(BLOCK)

    def fill(self):
        count = self.sock.recv_into(self.block)
        if count == 0:
            raise ConnectionError("closed")
        return count

    def line(self):
        while b"\n" not in self.pending:
            count = self.fill()
            self.pending += self.block[:count]
        end = self.pending.index(b"\n") + 1
        text = bytes(self.pending[:end])
        del self.pending[:end]
        return text

    def discard_data(self):
        """Reads up to the end-of-data line without keeping the data: only the last bytes of
        each block are looked at across its boundary."""
        tail = bytes(self.pending)
        self.pending.clear()
        if (at := tail.find(END_OF_DATA)) >= 0:
            self.pending += tail[at + len(END_OF_DATA):]
            return
        while True:
            count = self.fill()
            seam = tail[-4:] + bytes(self.block[:min(count, 4)])
            if (at := seam.find(END_OF_DATA)) >= 0:
                self.pending += self.block[at - len(tail[-4:]) + len(END_OF_DATA):count]
                return
            if (at := self.block.find(END_OF_DATA, 0, count)) >= 0:
                self.pending += self.block[at + len(END_OF_DATA):count]
                return
            tail = bytes(self.block[max(0, count - 4):count])

    def send(self, reply):
        self.sock.sendall(reply)


class TlsSink:
    """Serves one connection at a time on a free loopback port until stop()."""

    def __init__(self, folder):
        make_certificates(folder)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.minimum_version = ssl.TLSVersion.TLSv1_2
        self.context.load_cert_chain(os.path.join(folder, "server.pem"),
                                     os.path.join(folder, "server.key"))
        self.ca = os.path.join(folder, "ca.pem")
        self.listener = socket.create_server(("127.0.0.1", 0))
        # Short, so stop() is seen soon; a connection itself waits up to BOUND.
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.cpu = []  # CPU seconds of the sink per delivered message
        self.protocols = set()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping.is_set():
            try:
                sock, _ = self.listener.accept()
            except socket.timeout:
                continue
            sock.settimeout(BOUND)
            try:
                self.converse(sock)
            except (OSError, ConnectionError, ssl.SSLError):
                pass  # a client that fails shows in its own exit code
            finally:
                sock.close()

    def converse(self, sock):
        started = time.thread_time()
        conn = Connection(sock)
        secure = False
        conn.send(b"220 tls-sink ESMTP\r\n")
        while True:
            verb = conn.line().split(b" ", 1)[0].strip().upper()
            if verb in (b"EHLO", b"HELO"):
                offer = b"" if secure else b"250-STARTTLS\r\n"
                conn.send(b"250-tls-sink\r\n" + offer + b"250 8BITMIME\r\n")
            elif verb == b"STARTTLS" and not secure:
                conn.send(b"220 2.0.0 Ready to start TLS\r\n")
                # RFC 3207 4.2: nothing sent before the handshake counts.
                conn = Connection(self.context.wrap_socket(sock, server_side=True))
                self.protocols.add(conn.sock.version())
                secure = True
            elif not secure and verb not in (b"QUIT", b"NOOP", b"RSET"):
                conn.send(b"530 5.7.0 Must issue a STARTTLS command first\r\n")
            elif verb in (b"MAIL", b"RCPT", b"RSET", b"NOOP"):
                conn.send(b"250 2.0.0 Ok\r\n")
            elif verb == b"DATA":
                conn.send(b"354 End data with <CR><LF>.<CR><LF>\r\n")
                conn.discard_data()
                conn.send(b"250 2.0.0 Ok: discarded\r\n")
                self.cpu.append(time.thread_time() - started)
            elif verb == b"QUIT":
                conn.send(b"221 2.0.0 Bye\r\n")
                return
            else:
                conn.send(b"502 5.5.2 Command not recognised\r\n")

    def stop(self):
        self.stopping.set()
        self.thread.join(BOUND)
        self.listener.close()
