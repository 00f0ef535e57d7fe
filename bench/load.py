#!/usr/bin/python3
"""The live path under load: the stand-in with 10 000 chats pushes a steady
stream of events (by default 50 a second for 60 s: new messages in the open
chat and in two others, typing, calls) at the program in a 200x60
pseudo-terminal with that chat open. Prints what the stream cost the
service (requests per event, chat-list loads a second, conversation loads a
second and at once) and the program (CPU per event, resident memory before
and after, and from its trace the time a chat-list answer takes to decode
and how many chats each reload changed: the rows a store of the list
writes), each beside its target.

  bench/load.py NEMTA_BINARY [RATE [SECONDS]]

SHOW_REQUESTS=1 also prints the first requests of the stream.
"""

import os
import subprocess
import sys
import tempfile
import time

import pexpect

from memory import control, status, traced
from startup import cpu_seconds, read_quiet

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TARGETS = {"list_per_s": 0.9, "conv_per_s": 4, "conv_at_once": 1, "cpu_ms": 0.4, "growth": 1.0}


def read_for(child, seconds):
    """Keeps the terminal drained for a while, as a terminal would."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            child.read_nonblocking(1 << 16, timeout=0.1)
        except pexpect.TIMEOUT:
            pass


def most_at_once(spans):
    """The most of these (start, end) spans open at one moment."""
    edges = sorted([(s, 1) for s, _ in spans] + [(e, -1) for _, e in spans])
    now = most = 0
    for _, step in edges:
        now += step
        most = max(most, now)
    return most


def most_in_a_second(starts):
    starts = sorted(starts)
    most, first = 0, 0
    for i, t in enumerate(starts):
        while t - starts[first] >= 1.0:
            first += 1
        most = max(most, i - first + 1)
    return most


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def list_reads(marks):
    """From the trace, for each chat-list answer but the first (read whole):
    the time from its body to the list, and the rows a store of the list
    writes for it: the chats that changed or came, and those that went."""
    decodes, rows = [], []
    for _, what in marks:
        if what.startswith("chat list: "):
            # "chat list: N of M decoded, K gone, B bytes, T ms", or "…, whole, …"
            words = what.replace(",", "").split()
            decodes.append(float(words[-2]))
            rows.append(int(words[2]) + (int(words[6]) if words[7] == "gone" else 0))
    return decodes[1:], rows[1:]


def stream(binary, rate, seconds, trace=False):
    """One run: the program signed in with the chat open, then the stream.
    With `trace` the program keeps its timing marks (which cost it a write
    each, so the CPU is measured in a run without them)."""
    standin = subprocess.Popen(["/usr/bin/python3", f"{ROOT}/demo/server.py", "--quiet",
                                "--auto-approve", "0", "--extra-chats", "9995"],
                               stdout=subprocess.PIPE, text=True)
    url = standin.stdout.readline().split()[1]
    try:
        with tempfile.TemporaryDirectory() as home:
            env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_CONFIG_HOME": home,
                   "NEMTA_HOST": url, "TERM": "xterm-256color", "COLORTERM": "truecolor"}
            subprocess.run([binary, "login"], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=30)
            path = os.path.join(home, "trace")
            if trace:
                env["NEMTA_TRACE"] = path
            child = pexpect.spawn(binary, env=env, dimensions=(60, 200))
            child.expect("онлайн".encode(), timeout=30)
            child.expect("Аня Смирнова".encode(), timeout=30)
            read_quiet(child, 1.0)
            child.send("/Аня Смирнова\r\r")  # the chat the stream writes in, open
            child.expect("Сообщение…".encode(), timeout=30)
            read_quiet(child, 1.0)
            run = {"before": status(child.pid), "cpu_before": cpu_seconds(child.pid)}
            control(url, "requests", method="DELETE")
            run["clock"] = control(url, "stream", {"rate": rate, "seconds": seconds})["clock"]
            read_for(child, seconds)
            run["cpu_after"] = cpu_seconds(child.pid)
            read_for(child, 2.0)  # what the last events started
            run["after"] = status(child.pid)
            run["requests"] = control(url, "requests", method="GET")
            run["alive"] = child.isalive()
            child.sendcontrol("c")
            child.expect(pexpect.EOF, timeout=10)
            run["marks"] = traced(path) if trace else []
    finally:
        standin.terminate()
        standin.wait()
    return run


def main():
    binary = os.path.abspath(sys.argv[1])
    rate = float(sys.argv[2]) if len(sys.argv) > 2 else 50
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60
    run = stream(binary, rate, seconds)
    requests, clock, before, after = run["requests"], run["clock"], run["before"], run["after"]

    if os.environ.get("SHOW_REQUESTS"):
        print("\n".join(f"{r['start'] - clock:8.3f} {r['method']} {r['path']}" for r in requests[:40]))
    events = int(rate * seconds)
    during = [r for r in requests if r["start"] < clock + seconds]
    lists = [r for r in during if r["path"].startswith("/api/v1/chats")]
    convs = [r for r in during if r["path"].startswith("/api/v1/messages?cid=c_anya")
             and "before=" not in r["path"]]
    spans = [(r["start"], r["end"] or r["start"]) for r in convs]
    gaps = [b["start"] - a["start"] for a, b in zip(lists, lists[1:])]
    cpu_ms = (run["cpu_after"] - run["cpu_before"]) * 1000 / events
    growth = after["rss"] - before["rss"]
    print(f"{events} events in {seconds:.0f} s ({rate:.0f} a second), "
          f"{len(requests)} requests: {len(requests) / events:.2f} a event")
    print(f"  chat-list loads: {len(lists) / seconds:.2f} a second "
          f"(target ≥ {TARGETS['list_per_s']}), longest gap "
          f"{max(gaps) if gaps else seconds:.2f} s")
    print(f"  conversation loads: {len(convs) / seconds:.2f} a second, at most "
          f"{most_in_a_second([r['start'] for r in convs])} in a second "
          f"(target ≤ {TARGETS['conv_per_s']}), at most {most_at_once(spans)} at once "
          f"(target ≤ {TARGETS['conv_at_once']})")
    print(f"  CPU: {cpu_ms:.2f} ms a event (target ≤ {TARGETS['cpu_ms']})")
    print(f"  VmRSS {before['rss']:.1f} → {after['rss']:.1f} MiB: {growth:+.1f} MiB "
          f"(target ≤ {TARGETS['growth']})" + ("" if run["alive"] else "; the program ended"))
    # The reader's own figures, from a shorter run that keeps the marks.
    decodes, rows = list_reads(stream(binary, rate, min(seconds, 15), trace=True)["marks"])
    if decodes:
        print(f"  chat-list body to list: median {median(decodes):.2f} ms, at most "
              f"{max(decodes):.2f} ms, over {len(decodes)} loads; chats changed a load "
              f"(rows written): median {median(rows):.0f}, at most {max(rows)}")


if __name__ == "__main__":
    main()
