#!/usr/bin/python3
"""Whole-program figures against the service stand-in on loopback: the time
from start to the first drawn chat list (with a saved session), the bytes
written for one "down" key in the list, and the CPU used while idle.

  bench/startup.py NEMTA_BINARY [IDLE_SECONDS]
"""

import os
import subprocess
import sys
import tempfile
import time

import pexpect

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_quiet(child, quiet=0.3):
    """Everything the program writes until it has been quiet for a while."""
    out = b""
    while True:
        try:
            out += child.read_nonblocking(1 << 16, timeout=quiet)
        except pexpect.TIMEOUT:
            return out


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    binary = os.path.abspath(sys.argv[1])
    idle = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    standin = subprocess.Popen(["/usr/bin/python3", f"{ROOT}/demo/server.py", "--quiet",
                                "--auto-approve", "0"], stdout=subprocess.PIPE, text=True)
    url = standin.stdout.readline().split()[1]
    with tempfile.TemporaryDirectory() as home:
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_CONFIG_HOME": home,
               "NEMTA_HOST": url, "TERM": "xterm-256color", "COLORTERM": "truecolor"}
        subprocess.run([binary, "login"], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=30)
        start = time.monotonic()
        child = pexpect.spawn(binary, env=env, dimensions=(40, 120))
        seen = b""
        while "Аня Смирнова".encode() not in seen:
            seen += child.read_nonblocking(1 << 16, timeout=10)
        first = time.monotonic() - start
        read_quiet(child)
        child.send("j")
        down = read_quiet(child)
        before = cpu_seconds(child.pid)
        time.sleep(idle)
        used = cpu_seconds(child.pid) - before
        child.sendcontrol("c")
        child.expect(pexpect.EOF, timeout=10)
    standin.terminate()
    print(f"start to first drawn chat list: {first * 1000:.0f} ms")
    print(f"bytes written for one 'down' in the list: {len(down)}")
    print(f"idle {idle:.0f} s with the chats open: {used * 1000:.0f} ms CPU")


if __name__ == "__main__":
    main()
