#!/usr/bin/python3
"""Whole-program memory and start-up with a short and a long chat list,
against the service stand-in on loopback, in a 200x60 pseudo-terminal.

For each size: the time from start to the first drawn chat list, split into
the list's transfer, its decoding and the first frame as the program itself
traces them (NEMTA_TRACE); resident memory (VmRSS), its anonymous part
(smaps_rollup) and the peak (VmHWM) once the list has settled; the same after
reloads of the list; and how long a "typing" event takes from the socket's
read to the frame written.

  bench/memory.py NEMTA_BINARY [CHATS ...]     (default: 100 10000)

SHOW_TRACE=1 also prints the last marks of each run's trace.
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

import pexpect

from startup import read_quiet

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Targets with 10 000 chats, in MiB and milliseconds.
TARGETS = {"start": 150, "anon": 6, "rss": 19, "hwm": 28, "typing": 2}


def status(pid):
    """VmRSS, VmHWM and anonymous memory in MiB."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key == "Anonymous":
                fields["Anonymous"] = value
    return {k: int(fields[name].split()[0]) / 1024
            for k, name in (("rss", "VmRSS"), ("hwm", "VmHWM"), ("anon", "Anonymous"))}


def traced(path):
    """The program's trace: (milliseconds since its start, mark) pairs."""
    marks = []
    try:
        with open(path) as f:
            for line in f:
                ms, _, what = line.strip().partition(" ")
                marks.append((float(ms), what))
    except FileNotFoundError:
        pass
    return marks


def first(marks, what, after=-1.0):
    return next((ms for ms, w in marks if w == what and ms > after), None)


def control(url, what, body=None, method="POST"):
    """The stand-in's control interface; its JSON answer."""
    req = urllib.request.Request(f"{url}/_control/{what}", method=method,
                                 data=json.dumps(body or {}).encode(),
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as resp:
        return json.loads(resp.read())


def measure(binary, chats):
    standin = subprocess.Popen(["/usr/bin/python3", f"{ROOT}/demo/server.py", "--quiet",
                                "--auto-approve", "0", "--extra-chats", str(chats - 5)],
                               stdout=subprocess.PIPE, text=True)
    url = standin.stdout.readline().split()[1]
    result = {}
    with tempfile.TemporaryDirectory() as home:
        trace = os.path.join(home, "trace")
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_CONFIG_HOME": home,
               "NEMTA_HOST": url, "TERM": "xterm-256color", "COLORTERM": "truecolor"}
        subprocess.run([binary, "login"], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=30)
        env["NEMTA_TRACE"] = trace
        start = time.monotonic()
        child = pexpect.spawn(binary, env=env, dimensions=(60, 200))
        seen = b""
        while "Аня Смирнова".encode() not in seen:
            seen += child.read_nonblocking(1 << 16, timeout=10)
        result["start"] = (time.monotonic() - start) * 1000
        read_quiet(child, 1.0)
        result["settled"] = status(child.pid)
        # Reloads of the whole list, as "message" events bring them.
        for _ in range(10):
            control(url, "event", {"type": "message", "cid": "c_x1", "uid": "u_x1",
                                   "name": "x"})
            read_quiet(child, 0.4)
        result["reloaded"] = status(child.pid)
        # The first chat open, "typing" events for it, each with a name of
        # its own so that each changes the screen.
        child.send("\r")
        read_quiet(child, 0.5)
        for n in range(7):
            control(url, "event", {"type": "typing", "cid": "c_anya", "uid": "u_anya",
                                   "name": f"Аня {n}"})
            read_quiet(child, 0.3)
        marks = traced(trace)
        if os.environ.get("SHOW_TRACE"):
            print("\n".join(f"{ms:.3f} {w}" for ms, w in marks[-12:]))
        child.sendcontrol("c")
        child.expect(pexpect.EOF, timeout=10)
    standin.terminate()
    standin.wait()
    requested = first(marks, "requested /api/v1/chats")
    received = first(marks, "received /api/v1/chats")
    decoded = first(marks, "decoded /api/v1/chats")
    frame = first(marks, "frame", decoded if decoded is not None else -1)
    if None not in (requested, received, decoded, frame):
        result["split"] = (requested, received - requested, decoded - received, frame - decoded)
    delays = []
    for event in (ms for ms, w in marks if w == "event typing"):
        read = max(ms for ms, w in marks if w == "socket read" and ms <= event)
        after = first(marks, "frame", event)
        if after is not None:
            delays.append(after - read)
    if delays:
        result["typing"] = sorted(delays)
    return result


def main():
    binary = os.path.abspath(sys.argv[1])
    sizes = [int(a) for a in sys.argv[2:]] or [100, 10000]
    for chats in sizes:
        r = measure(binary, chats)
        target = chats >= 10000
        note = (lambda key: f" (target ≤ {TARGETS[key]})") if target else (lambda key: "")
        print(f"{chats} chats:")
        print(f"  start to first drawn chat list: {r['start']:.0f} ms{note('start')}")
        if "split" in r:
            before, transfer, decode, frame = r["split"]
            print(f"    until the request: {before:.1f} ms, transfer (the service's share): "
                  f"{transfer:.1f} ms, decode: {decode:.1f} ms, first frame: {frame:.1f} ms")
        for label, key in (("settled", "settled"), ("after 10 reloads", "reloaded")):
            m = r[key]
            print(f"  {label}: VmRSS {m['rss']:.1f} MiB{note('rss')}, anonymous "
                  f"{m['anon']:.1f} MiB{note('anon')}, VmHWM {m['hwm']:.1f} MiB{note('hwm')}")
        if "typing" in r:
            delays = r["typing"]
            print(f"  'typing' event from the socket's read to the frame written: median "
                  f"{delays[len(delays) // 2]:.2f} ms, slowest {delays[-1]:.2f} ms of "
                  f"{len(delays)} (target ≤ {TARGETS['typing']})")


if __name__ == "__main__":
    main()
