"""Writes the starting corpus of every fuzzing harness into OUT/NAME/, one input a
file, from the test fixtures and the examples in the tests.

usage: make_seeds.py OUT FIXTURES_DIR
"""
import base64
import hashlib
import pathlib
import re
import sys

REPO = pathlib.Path(__file__).resolve().parent.parent

# Photos larger than this are left out of the texts that carry them whole.
SMALL_PHOTO = 16 * 1024


def cpp_literals(path):
    """The string literals of a C++ source as bytes, adjacent ones joined."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/|^#include[^\n]*", " ", path.read_text(encoding="utf-8"),
                  flags=re.S | re.M)
    token = re.compile(
        r'R"(?P<delim>[^(\s]*)\((?P<raw>.*?)\)(?P=delim)"'
        r'|"(?P<plain>(?:[^"\\\n]|\\.)*)"'
        r"|'(?:[^'\\\n]|\\.)*'|(?P<space>\s+)|.", re.S)
    literals, joining = [], False
    for match in token.finditer(text):
        if match["raw"] is not None or match["plain"] is not None:
            value = match["raw"].encode() if match["raw"] is not None else unescape(match["plain"])
            if joining:
                literals[-1] += value
            else:
                literals.append(value)
            joining = True
        elif match["space"] is None:
            joining = False
    return literals


def unescape(body):
    """A C++ narrow string literal's bytes: UTF-8 source, the usual escapes."""
    simple = {"n": 10, "r": 13, "t": 9, "b": 8, "f": 12, "v": 11, "a": 7}
    escape = re.compile(r"\\(x[0-9a-fA-F]+|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|[0-7]{1,3}|.)")
    out, at = bytearray(), 0
    for match in escape.finditer(body):
        out += body[at:match.start()].encode()
        e = match[1]
        if e[0] == "x":
            out.append(int(e[1:], 16) & 0xFF)
        elif e[0] in "uU":
            out += chr(int(e[1:], 16)).encode()
        elif e[0] in "01234567":
            out.append(int(e, 8) & 0xFF)
        else:
            out.append(simple.get(e, ord(e)))
        at = match.end()
    return bytes(out + body[at:].encode())


def request(method, target, body=b"", headers=(), version="HTTP/1.1"):
    lines = [f"{method} {target} {version}", "Host: 127.0.0.1"]
    lines += [f"{name}: {value}" for name, value in headers]
    if body:
        lines.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


def chunked(method, target, body, size=7):
    head = request(method, target, headers=[("Transfer-Encoding", "chunked")])
    pieces = [body[i:i + size] for i in range(0, len(body), size)]
    chunks = b"".join(b"%x;ext=1\r\n%s\r\n" % (len(p), p) for p in pieces)
    return head + chunks + b"0\r\nTrailer: x\r\n\r\n"


def score_body(photos):
    items = ",".join(
        '{"id":"%s","file_mtime":%d,"jpeg_b64":"%s"}'
        % (path.name, 1700000000 + n, base64.b64encode(path.read_bytes()).decode())
        for n, path in enumerate(photos))
    return ('{"photos":[%s]}' % items).encode()


def http_seeds(small_photos, json_bodies):
    seeds = [
        request("GET", "/health"),
        request("HEAD", "/health") + request("GET", "/health"),
        request("GET", "/health", version="HTTP/1.0"),
        request("GET", "/health", headers=[("Connection", "keep-alive")], version="HTTP/1.0"),
        request("GET", "/health", headers=[("Connection", "close")]) + request("GET", "/health"),
        request("POST", "/health", body=b"x" * 1000),
        request("GET", "/missing"),
        request("GET", "//health?a=b"),
        request("GET", "/%68ealth"),
        request("GET", "/a/../score/./"),
        request("GET", "http://127.0.0.1:8080/health?x"),
        request("GET", "/shutdown"),
        request("POST", "/score", body=b"{}", headers=[("Expect", "100-continue")]),
        request("POST", "/score", body=b"{}", headers=[("Expect", "something-else")]),
        request("POST", "/score", headers=[("Content-Length", "1000000000000000000")]) + b"{}",
        request("POST", "/score", body=b"{}", headers=[("Transfer-Encoding", "gzip")]),
        request("POST", "/score", body=b"{}", headers=[("Transfer-Encoding", "gzip, chunked")]),
        chunked("POST", "/score", b'{"photos":[]}') + request("GET", "/health"),
        chunked("POST", "/health", b"unread body") + request("GET", "/health"),
        chunked("POST", "/score", b"{}").replace(b"Host: 127.0.0.1",
                                                 b"Host: 127.0.0.1\r\nContent-Length: 4"),
        request("GET", "/health", headers=[("X-Folded", "a\r\n b")]),
        request("GET", "/health", headers=[("Origin", "http://127.0.0.1:8080")]),
        request("GET", "/health", headers=[("Origin", "null")]),
        request("GET", "/health", headers=[("Sec-Fetch-Site", "cross-site")]),
        request("GET", "/health", headers=[("Sec-Fetch-Site", "same-origin")]),
        request("GET", "/health").replace(b"127.0.0.1", b"LocalHost:8080"),
        request("GET", "/health").replace(b"127.0.0.1", b"[::1]"),
        request("GET", "/shutdown").replace(b"127.0.0.1", b"evil.example"),
        b"GET /health HTTP/1.0\r\n\r\n",
        b"THIS IS NOT HTTP\r\n\r\n",
        b"POST /score HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{",
    ]
    for target in cpp_literals(REPO / "src/http/request_mux_test.cpp"):
        if target.startswith(b"/"):
            seeds.append(request("GET", target.decode("latin-1")))
    # Whole requests written out in the unit tests of the HTTP code.
    for test in sorted((REPO / "src/http").glob("*_test.cpp")):
        seeds += [text for text in cpp_literals(test) if b" HTTP/1." in text]
    for body in json_bodies[:20]:
        seeds.append(request("POST", "/score", body=body))
        seeds.append(chunked("POST", "/score", body))
    if small_photos:
        seeds.append(request("POST", "/score", body=score_body(small_photos[:2])))
    return seeds


def write(folder, inputs):
    folder.mkdir(parents=True, exist_ok=True)
    for data in inputs:
        (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    out, fixtures = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    photos = sorted(
        [p for p in fixtures.rglob("*") if p.suffix.lower() in (".jpg", ".jpeg") and p.is_file()]
        + list((REPO / "tests/reference").glob("*.jpg")))
    small_photos = [p for p in photos if 0 < p.stat().st_size <= SMALL_PHOTO]

    write(out / "jpeg_tensor", [p.read_bytes() for p in photos])

    encoded = [base64.b64encode(p.read_bytes()) for p in small_photos]
    write(out / "base64", cpp_literals(REPO / "src/wire/base64_decode_test.cpp") + encoded
          + [base64.encodebytes(p.read_bytes()).replace(b"\n", b"\r\n") for p in small_photos[:5]])

    json_bodies = cpp_literals(REPO / "src/wire/json_reader_test.cpp")
    write(out / "score_json", json_bodies + [score_body(small_photos[i:i + 3])
                                             for i in range(0, len(small_photos), 3)])

    write(out / "http_request", http_seeds(small_photos, json_bodies))

    # Texts to escape in pieces: the ids of the writer's tests, every UTF-8 length,
    # and bytes that start or continue no sequence; and the replies of the reader's
    # tests.
    write(out / "score_reply", cpp_literals(REPO / "src/wire/json_writer_test.cpp")
          + cpp_literals(REPO / "src/wire/score_reply_reader_test.cpp")
          + ["caf\u00e9 \u20ac \U0001F600 \u2028<&>".encode(), b"\xe2\x82\xff\x80\x80\x80\x80a"])

    queries = cpp_literals(REPO / "src/cache/connection_options_test.cpp")
    names = cpp_literals(REPO / "src/cache/cache_test.cpp")
    write(out / "cache_options", [b"cache.db?" + q for q in queries] + names
          + [b"file:cache.db?mode=ro&_pragma=busy_timeout(10000)"])


if __name__ == "__main__":
    main()
