"""Runs a command in a network of its own, whose loopback no other program on the
machine shares, so that a fixed port (the user service's) is free or taken only as
the test makes it:

    unshare --user --map-root-user --net /usr/bin/python3 own_network.py [--port N] -- COMMAND...

With --port, the stand-in service (stand_in_service.py, told what to answer by
STAND_IN_SERVICE) serves on that port of the loopback first. Exits with COMMAND's
status; COMMAND writes to this program's standard output and error.
"""
import fcntl
import http.client
import socket
import struct
import subprocess
import sys
import pathlib

import log_lines

SIOCGIFFLAGS = 0x8913
SIOCSIFFLAGS = 0x8914
IFF_UP = 0x1
# struct ifreq: the interface's name, then its flags in a union of 24 bytes.
IFREQ = "16sH22x"


def bring_loopback_up():
    """A new network starts with its loopback down."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack(IFREQ, b"lo", 0)
        flags = struct.unpack(IFREQ, fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack(IFREQ, b"lo", flags | IFF_UP))


def start_stand_in(port):
    """The stand-in as a program on `port`, once it says it listens."""
    program = pathlib.Path(__file__).resolve().parent / "stand_in_service.py"
    service = subprocess.Popen([sys.executable, str(program), "--port", str(port)],
                               stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for raw in service.stderr:
        if log_lines.LISTENING_ON in raw.decode():
            return service
    raise SystemExit(f"the stand-in service did not start (status {service.wait()})")


def main(args):
    port = None
    if args[0] == "--port":
        port, args = int(args[1]), args[2:]
    assert args[0] == "--", args
    bring_loopback_up()
    service = start_stand_in(port) if port is not None else None
    try:
        status = subprocess.run(args[1:], stdin=subprocess.DEVNULL).returncode
    finally:
        if service is not None:
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            connection.request("POST", "/shutdown")
            connection.getresponse().read()
            service.wait(timeout=10)
    sys.exit(status)


if __name__ == "__main__":
    main(sys.argv[1:])
