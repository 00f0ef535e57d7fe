#!/usr/bin/python3
"""Finding across every chat, whole-program: with 200 000 messages stored
and a service that never answers, the frames written for each key typed
into the find line (target: at most one).

  bench/find.py NEMTA_BINARY STORE_FILL [WORD]     (default word: встреча)

STORE_FILL is build-bench/bench/store_fill.
"""

import os
import subprocess
import sys
import tempfile

import pexpect

from memory import traced
from startup import read_quiet
from store import free_port, silent, stored_once, until_list

GAP = 0.25  # seconds between keys: each is answered before the next


def main():
    binary = os.path.abspath(sys.argv[1])
    fill = os.path.abspath(sys.argv[2])
    word = sys.argv[3] if len(sys.argv) > 3 else "встреча"
    port = free_port()
    with tempfile.TemporaryDirectory() as home:
        # The list stored by a first run; then the messages go in beside it.
        env = stored_once(binary, home, port)
        filled = subprocess.run([fill, os.path.join(home, ".cache", "nemta"), "u_me"],
                                capture_output=True, text=True, timeout=600)
        assert filled.returncode == 0, filled.stderr

        listener = silent(port)
        trace = os.path.join(home, "trace")
        env["NEMTA_TRACE"] = trace
        child = pexpect.spawn(binary, env=env, dimensions=(60, 200))
        until_list(child)
        read_quiet(child, 1.0)
        child.sendcontrol("f")
        read_quiet(child, 0.5)
        per_key = []
        for ch in word:
            before = len(traced(trace))
            child.send(ch)
            read_quiet(child, GAP)
            per_key.append(sum(1 for _, what in traced(trace)[before:] if what == "frame"))
        child.sendcontrol("c")
        child.expect(pexpect.EOF, timeout=10)
        listener.close()
    print(f"200 000 stored messages, a service that never answers, \"{word}\" typed a key "
          f"at a time:")
    print(f"  frames per key: {per_key} (most {max(per_key)}, target ≤ 1)")


if __name__ == "__main__":
    main()
