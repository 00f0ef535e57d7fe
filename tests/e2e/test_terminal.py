"""The terminal runtime in a real pseudo-terminal: it enters the alternate
screen and leaves the terminal as it found it, also when killed."""

import os
import signal
import subprocess
import time

import pexpect
import pyte

DEMO = os.environ.get("NEMTA_TTY_DEMO", "")


class Term:
    """The demo under a shell that records the terminal's mode before and
    after it, with the screen kept by pyte."""

    def __init__(self, tmp_path, rows=20, cols=60):
        script = (f"stty -g > {tmp_path}/before; {DEMO}; echo status=$?; "
                  f"stty -g > {tmp_path}/after; sleep 0.3")
        self.tmp = tmp_path
        self.child = pexpect.spawn("/bin/sh", ["-c", script], dimensions=(rows, cols),
                                   encoding="utf-8")
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.Stream(self.screen)
        self.raw = ""

    def pump(self):
        try:
            chunk = self.child.read_nonblocking(65536, timeout=0.05)
        except (pexpect.TIMEOUT, pexpect.EOF):
            return
        self.raw += chunk
        self.stream.feed(chunk)

    def wait_for(self, text, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.pump()
            if any(text in line for line in self.screen.display) or text in self.raw:
                return
        raise AssertionError(f"{text!r} not shown; screen: {self.screen.display}")

    def resize(self, rows, cols):
        self.child.setwinsize(rows, cols)
        self.screen.resize(rows, cols)

    def demo_pid(self):
        out = subprocess.run(["pgrep", "-P", str(self.child.pid)], capture_output=True,
                             text=True).stdout.split()
        return int(out[0])

    def finish(self):
        self.child.expect(pexpect.EOF, timeout=10)
        self.raw += self.child.before
        return (self.tmp / "before").read_text() == (self.tmp / "after").read_text()


def test_enters_and_leaves_the_alternate_screen(tmp_path):
    t = Term(tmp_path)
    t.wait_for("ready 60x20")
    for mode in ("\x1b[?1049h", "\x1b[?1002h", "\x1b[?1006h", "\x1b[?1004h", "\x1b[?2004h",
                 "\x1b[?25l"):
        assert mode in t.raw, mode
    t.child.send("x")
    t.wait_for("last: x")
    t.child.send("q")
    t.wait_for("status=0")
    for mode in ("\x1b[?1049l", "\x1b[?1006l", "\x1b[?1004l", "\x1b[?2004l", "\x1b[?25h"):
        assert mode in t.raw, mode
    assert t.finish(), "terminal mode not restored"
    assert "bye" in t.raw


def test_sigterm_restores_the_terminal(tmp_path):
    t = Term(tmp_path)
    t.wait_for("ready")
    os.kill(t.demo_pid(), signal.SIGTERM)
    t.wait_for("status=143")  # the loop ends, then the signal ends the process
    assert "bye" not in t.raw
    assert "\x1b[?1049l" in t.raw
    assert t.finish(), "terminal mode not restored"


def test_resize_keys_and_mouse_reach_the_program(tmp_path):
    t = Term(tmp_path)
    t.wait_for("ready 60x20")
    t.resize(25, 90)
    t.wait_for("ready 90x25")
    t.child.send("\x1b[<0;300;5M")
    t.wait_for("mouse 299,4")
    t.child.send("Ж")
    t.wait_for("last: Ж")
    t.child.send("\x1b")
    t.wait_for("last: esc")
    t.child.send("q")
    assert t.finish()
