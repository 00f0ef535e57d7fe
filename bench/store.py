#!/usr/bin/python3
"""The start from the local store, whole-program: with 10 000 chats stored
by a first run, the time from start to the first drawn chat list while the
service never answers (it accepts connections and says nothing), and
resident memory once that screen has settled.

  bench/store.py NEMTA_BINARY [CHATS]     (default: 10000)
"""

import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

import pexpect

from memory import status, traced, first
from startup import read_quiet

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = {"first": 30, "rss": 19}


def silent(port):
    """A listener at the service's address that never answers."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(64)
    held = []

    def accept():
        while True:
            try:
                held.append(s.accept()[0])
            except OSError:
                return
    threading.Thread(target=accept, daemon=True).start()
    return s


def until_list(child):
    seen = b""
    while "Аня Смирнова".encode() not in seen:
        seen += child.read_nonblocking(1 << 16, timeout=10)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stored_once(binary, home, port, chats=5):
    """Signed in against the stand-in on `port`, with its list (of `chats`
    chats) stored by one run; the stand-in is gone afterwards. The
    environment to run nemta in."""
    standin = subprocess.Popen(
        ["/usr/bin/python3", f"{ROOT}/demo/server.py", "--quiet", "--auto-approve", "0",
         "--port", str(port), "--extra-chats", str(chats - 5)],
        stdout=subprocess.PIPE, text=True)
    url = standin.stdout.readline().split()[1]
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_CONFIG_HOME": home,
           "NEMTA_HOST": url, "TERM": "xterm-256color", "COLORTERM": "truecolor"}
    subprocess.run([binary, "login"], env=env, stdin=subprocess.DEVNULL,
                   capture_output=True, timeout=30)
    child = pexpect.spawn(binary, env=env, dimensions=(60, 200))
    until_list(child)
    read_quiet(child, 1.0)
    child.sendcontrol("c")
    child.expect(pexpect.EOF, timeout=10)
    standin.terminate()
    standin.wait()
    return env


def main():
    binary = os.path.abspath(sys.argv[1])
    chats = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    port = free_port()
    with tempfile.TemporaryDirectory() as home:
        env = stored_once(binary, home, port, chats)

        # What starting a program and reading it costs here, for comparison:
        # nemta's version line.
        start = time.monotonic()
        child = pexpect.spawn(binary, ["version"], env=env)
        child.expect(pexpect.EOF, timeout=10)
        spawn = (time.monotonic() - start) * 1000

        listener = silent(port)
        trace = os.path.join(home, "trace")
        env["NEMTA_TRACE"] = trace
        start = time.monotonic()
        child = pexpect.spawn(binary, env=env, dimensions=(60, 200))
        until_list(child)
        drawn = (time.monotonic() - start) * 1000
        read_quiet(child, 1.0)
        settled = status(child.pid)
        child.sendcontrol("c")
        child.expect(pexpect.EOF, timeout=10)
        listener.close()
        frame = first(traced(trace), "frame")
        if os.environ.get("SHOW_TRACE"):
            print("\n".join(f"{ms:.3f} {w}" for ms, w in traced(trace)[:12]))
    print(f"{chats} stored chats, a service that never answers:")
    print(f"  start to first drawn chat list: {drawn:.0f} ms as seen from outside"
          + (f", first frame written at {frame:.1f} ms by the program's trace" if frame else "")
          + f" (target ≤ {TARGETS['first']})")
    print(f"  (starting and reading nemta version the same way: {spawn:.0f} ms)")
    print(f"  settled: VmRSS {settled['rss']:.1f} MiB (target ≤ {TARGETS['rss']}), anonymous "
          f"{settled['anon']:.1f} MiB, VmHWM {settled['hwm']:.1f} MiB")


if __name__ == "__main__":
    main()
