"""Shared pieces of the end-to-end tests: the built program, a private
configuration folder for each test, the service stand-in and a fake
browser."""

import fcntl
import json
import os
import re
import select
import stat
import subprocess
import sys
import time
import urllib.request
from pathlib import Path

import pexpect
import pyte
import pytest

ROOT = Path(__file__).resolve().parents[2]
# The version is written once, in CMakeLists.txt.
VERSION = re.search(r"project\(nemta VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text())[1]


def base_env(tmp_path):
    env = {
        "PATH": "/usr/bin:/bin",
        "HOME": str(tmp_path / "home"),
        "XDG_CONFIG_HOME": str(tmp_path / "config"),
        "NO_COLOR": "1",
        "TERM": "xterm-256color",
    }
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


@pytest.fixture
def nemta(tmp_path):
    """Runs the built program on pipes and returns the finished process."""
    binary = os.environ["NEMTA_BIN"]

    def run(*args, env=None, timeout=30):
        full = base_env(tmp_path)
        full.update(env or {})
        return subprocess.run([binary, *args], env=full, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=timeout)

    return run


class Console:
    """The program in a pseudo-terminal: what it printed, normalised to "\\n"
    line ends, and how it ended."""

    def __init__(self, child):
        self.child = child
        self.text = ""

    def expect(self, pattern, timeout=20):
        self.child.expect(pattern, timeout=timeout)
        self.text += self.child.before + self.child.after

    def finish(self, timeout=30):
        self.child.expect(pexpect.EOF, timeout=timeout)
        self.text += self.child.before
        self.child.close()
        self.text = self.text.replace("\r\n", "\n")
        return self.child.exitstatus


@pytest.fixture
def console(tmp_path):
    """Starts the built program in a pseudo-terminal."""
    binary = os.environ["NEMTA_BIN"]
    started = []

    def start(*args, env=None):
        full = base_env(tmp_path)
        full.update(env or {})
        child = pexpect.spawn(binary, list(args), env=full, encoding="utf-8",
                              dimensions=(24, 100))
        started.append(child)
        return Console(child)

    yield start
    for child in started:
        if child.isalive():
            child.terminate(force=True)


class Standin:
    def __init__(self, url, proc):
        self.url = url
        self.proc = proc

    def control(self, what, body=None, method="POST"):
        req = urllib.request.Request(f"{self.url}/_control/{what}", method=method,
                                     data=json.dumps(body or {}).encode(),
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as resp:
            return json.loads(resp.read())

    def requests(self):
        return self.control("requests", method="GET")

    def paths(self):
        return [f"{r['method']} {r['path'].split('?')[0]}" for r in self.requests()]


@pytest.fixture
def standin():
    proc = subprocess.Popen(["/usr/bin/python3", str(ROOT / "demo" / "server.py"), "--quiet"],
                            stdout=subprocess.PIPE, stderr=sys.stderr, text=True)
    line = proc.stdout.readline()
    assert line.startswith("listening "), line
    yield Standin(line.split()[1], proc)
    proc.terminate()
    proc.wait(timeout=10)


@pytest.fixture
def browser(tmp_path):
    """A fake xdg-open on PATH that records every address handed to it."""
    bindir = tmp_path / "bin"
    bindir.mkdir()
    log = tmp_path / "browser.log"
    script = bindir / "xdg-open"
    script.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{log}'\n")
    script.chmod(script.stat().st_mode | stat.S_IXUSR)

    class Browser:
        path = f"{bindir}:/usr/bin:/bin"

        @staticmethod
        def opened():
            return log.read_text().splitlines() if log.exists() else []

    return Browser


@pytest.fixture
def default_host():
    return os.environ["NEMTA_DEFAULT_HOST"]


@pytest.fixture
def session_file(tmp_path):
    return tmp_path / "config" / "nemta" / "session.json"


class App:
    """nemta in a 100x30 pseudo-terminal, its screen kept by pyte."""

    def __init__(self, tmp_path, standin, cols=100, rows=30, env=None):
        full = base_env(tmp_path) | {"NEMTA_HOST": standin.url}
        full.update(env or {})
        self.child = pexpect.spawn(os.environ["NEMTA_BIN"], [], env=full, encoding="utf-8",
                                   dimensions=(rows, cols))
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.Stream(self.screen)
        self.raw = ""

    def pump(self, wait=0.05):
        try:
            chunk = self.child.read_nonblocking(1 << 16, timeout=wait)
        except pexpect.TIMEOUT:
            return True
        except pexpect.EOF:
            return False
        self.raw += chunk
        self.stream.feed(chunk)
        return True

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for(self, text, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.text():
                return
            if not self.pump():
                break
        raise AssertionError(f"{text!r} not on screen:\n{self.text()}")

    def wait_gone(self, text, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.pump()
            if text not in self.text():
                return
        raise AssertionError(f"{text!r} still on screen:\n{self.text()}")

    def wait_until(self, check, what, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.pump()
            if check():
                return
        raise AssertionError(f"{what}; screen:\n{self.text()}")

    def line(self, y):
        return self.screen.display[y]

    def send(self, data):
        self.child.send(data)
        self.pump()

    def write_all(self, data, timeout=30):
        """Writes bytes as few writes as the terminal takes, within a time
        limit, so a program that stops reading fails the test instead of
        hanging it."""
        fd = self.child.child_fd
        deadline = time.time() + timeout
        while data:
            if time.time() > deadline:
                raise AssertionError(f"the program stopped reading, {len(data)} bytes left")
            if not select.select([], [fd], [], 0.1)[1]:
                continue
            flags = fcntl.fcntl(fd, fcntl.F_GETFL)
            fcntl.fcntl(fd, fcntl.F_SETFL, flags | os.O_NONBLOCK)
            try:
                data = data[os.write(fd, data):]
            except BlockingIOError:
                pass
            finally:
                fcntl.fcntl(fd, fcntl.F_SETFL, flags)

    def finish(self, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline and self.pump():
            pass
        self.child.close()
        return self.child.exitstatus


def signed_in(tmp_path, standin, nemta):
    """A saved session, so the screen starts at once."""
    standin.control("login", {"auto_approve": 0})
    nemta("login", env={"NEMTA_HOST": standin.url})


class Tmux:
    """A private tmux server with one window running a shell."""

    def __init__(self, env, cwd, cols=120, rows=35):
        self.socket = f"nemta-{os.getpid()}-{time.monotonic_ns()}"
        self.env = dict(os.environ, **env)
        self.tmux("new-session", "-d", "-x", str(cols), "-y", str(rows), "-c", str(cwd), "sh")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              env=self.env, capture_output=True, text=True, check=True).stdout

    def run(self, command):
        self.tmux("send-keys", "-t", "0", command + '; echo "exit=$?"', "Enter")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "0", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "0", "-l", text)

    def lines(self):
        return self.tmux("capture-pane", "-p", "-t", "0").split("\n")

    def text(self):
        return "\n".join(self.lines())

    def wait_until(self, check, what, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if check():
                return
            time.sleep(0.2)
        raise AssertionError(f"{what}; screen:\n{self.text()}")

    def wait_for(self, text, timeout=60):
        self.wait_until(lambda: text in self.text(), f"{text!r} not on screen", timeout)

    def flag(self, name):
        return self.tmux("display", "-p", "-t", "0", "#{" + name + "}").strip()

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
