#!/usr/bin/python3
"""Runs a full-screen program in a pseudo-terminal, leaves it idle and
reports the CPU time it used: with nothing to do the loop must sleep in one
blocking wait.

  bench/idle_cpu.py PROGRAM [SECONDS]
"""

import os
import sys
import time

import pexpect


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime


def main():
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30
    child = pexpect.spawn(program, dimensions=(40, 120))
    time.sleep(1.0)  # started and drawn
    start = cpu_seconds(child.pid)
    time.sleep(seconds)
    used = cpu_seconds(child.pid) - start
    child.sendcontrol("c")
    child.send("q")
    child.terminate(force=True)
    print(f"idle {seconds:.0f} s: {used * 1000:.0f} ms CPU ({used / seconds * 100:.3f}%)")


if __name__ == "__main__":
    main()
