"""A loopback listener that only counts the connections made to it: the proof that a run
refused before connecting."""
import socket


class CountingListener:
    def __init__(self):
        self.socket = socket.create_server(("127.0.0.1", 0))
        self.socket.settimeout(0.2)
        self.port = self.socket.getsockname()[1]

    def connections(self):
        count = 0
        try:
            while True:
                conn, _ = self.socket.accept()
                conn.close()
                count += 1
        except socket.timeout:
            return count

    def close(self):
        self.socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
