"""Talking HTTP over a plain socket, for what http.client hides: interim 100
replies, chunked uploads, header sizes, and what is left on the wire."""
import socket


class RawConnection:
    def __init__(self, port, timeout=30):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.pending = b""

    def send(self, data):
        self.sock.sendall(data)

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise EOFError("connection closed")
        self.pending += chunk

    def read_until(self, marker):
        while marker not in self.pending:
            self._fill()
        head, self.pending = self.pending.split(marker, 1)
        return head + marker

    def read_exact(self, size):
        while len(self.pending) < size:
            self._fill()
        data, self.pending = self.pending[:size], self.pending[size:]
        return data

    def read_response(self, head_only=False):
        """(status, {lower-case name: value}, body) of the next response."""
        head = self.read_until(b"\r\n\r\n").decode("latin-1")
        status_line, *lines = head[:-4].split("\r\n")
        status = int(status_line.split(" ")[1])
        headers = {}
        for line in lines:
            name, value = line.split(":", 1)
            headers[name.strip().lower()] = value.strip()
        if head_only or status == 100:
            return status, headers, b""
        return status, headers, self.read_exact(int(headers.get("content-length", "0")))

    def is_closed_by_peer(self):
        """True when the peer has closed and sent nothing more."""
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return not self.pending
                self.pending += chunk
        except ConnectionResetError:
            return not self.pending

    def close(self):
        self.sock.close()


def request_bytes(method, path, body=b"", headers=(), version="HTTP/1.1", host="127.0.0.1"):
    """The request's bytes; `host` None sends no Host header."""
    lines = [f"{method} {path} {version}"] + ([f"Host: {host}"] if host is not None else [])
    lines += [f"{name}: {value}" for name, value in headers]
    if body:
        lines.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body
