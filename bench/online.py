#!/usr/bin/python3
"""How soon each start of the chat screen shows the live socket online,
against the service stand-in on loopback; a start that shows nothing within
the wait counts as missed (its state was lost, and only a reconnection
would bring it).

  bench/online.py NEMTA_BINARY [STARTS] [WAIT_SECONDS]
"""

import os
import subprocess
import sys
import tempfile
import time

import pexpect

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ONLINE = "● онлайн".encode()


def main():
    binary = os.path.abspath(sys.argv[1])
    starts = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    wait = float(sys.argv[3]) if len(sys.argv) > 3 else 3
    standin = subprocess.Popen(["/usr/bin/python3", f"{ROOT}/demo/server.py", "--quiet",
                                "--auto-approve", "0"], stdout=subprocess.PIPE, text=True)
    url = standin.stdout.readline().split()[1]
    times = []
    with tempfile.TemporaryDirectory() as home:
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_CONFIG_HOME": home,
               "NEMTA_HOST": url, "TERM": "xterm-256color"}
        subprocess.run([binary, "login"], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=30)
        for _ in range(starts):
            start = time.monotonic()
            child = pexpect.spawn(binary, env=env, dimensions=(30, 100))
            seen = b""
            took = None
            while time.monotonic() - start < wait:
                try:
                    seen += child.read_nonblocking(1 << 16, timeout=0.05)
                except pexpect.TIMEOUT:
                    pass
                if ONLINE in seen:
                    took = time.monotonic() - start
                    break
            times.append(took)
            child.sendcontrol("c")
            child.expect(pexpect.EOF, timeout=10)
    standin.terminate()
    shown = [t for t in times if t is not None]
    print(f"starts showing '● онлайн' within {wait:.0f} s: {len(shown)} of {starts}")
    if shown:
        print(f"time to '● онлайн': median {sorted(shown)[len(shown) // 2] * 1000:.0f} ms, "
              f"longest {max(shown) * 1000:.0f} ms")


if __name__ == "__main__":
    main()
