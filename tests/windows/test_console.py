"""nemta.exe under wine: the command words and their console texts are the
same bytes as on Linux; sign-in and sign-out through WinHTTP against the
service stand-in write and remove the session file under AppData; and the
chat screen in a terminal lists chats, goes online over the live socket,
opens a chat and sends a Cyrillic message."""

import json
import os
import subprocess
import sys
import time
from pathlib import Path

import pexpect
import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from conftest import VERSION, Standin  # noqa: E402
from test_cli import USAGE  # noqa: E402  (the Linux texts, byte for byte)


def run(*args, env=None):
    full = dict(os.environ)
    full.update(env or {})
    return subprocess.run([str(ROOT / "scripts" / "wine-run"), os.environ["NEMTA_EXE"], *args],
                          env=full, capture_output=True, stdin=subprocess.DEVNULL, timeout=60)


def test_version():
    r = run("version")
    assert (r.returncode, r.stdout) == (0, f"nemta {VERSION}\n".encode())


@pytest.mark.parametrize("word", ["help", "--help", "/?"])
def test_usage_byte_for_byte(word):
    r = run(word)
    assert r.returncode == 0
    assert r.stdout == USAGE.format(host=os.environ["NEMTA_DEFAULT_HOST"]).encode()


def test_unknown_word_exits_2():
    r = run("bogus")
    assert r.returncode == 2
    assert r.stdout == USAGE.format(host=os.environ["NEMTA_DEFAULT_HOST"]).encode()


@pytest.mark.parametrize("word", [[], ["login"]])
def test_unreachable_service_fails_after_the_banner_without_colour(word):
    r = run(*word, env={"NO_COLOR": "1", "NEMTA_HOST": "http://127.0.0.1:9"})
    assert r.returncode == 1
    assert r.stdout == f"\n  Nemta для терминала {VERSION}\n\n".encode()
    assert r.stderr.decode() == "\n  ✗ не удалось начать вход: нет связи с 127.0.0.1:9\n\n"


@pytest.fixture
def standin():
    proc = subprocess.Popen(["/usr/bin/python3", str(ROOT / "demo" / "server.py"), "--quiet",
                             "--auto-approve", "0"], stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    assert line.startswith("listening "), line
    yield line.split()[1]
    proc.terminate()
    proc.wait(timeout=10)


def session_files():
    users = Path(os.environ.get("WINEPREFIX", ROOT / "build-windows" / "wine")) / "drive_c" / "users"
    return list(users.glob("*/AppData/Roaming/nemta/session.json"))


def test_sign_in_and_out_through_winhttp(standin):
    for f in session_files():
        f.unlink()
    r = run("login", env={"NO_COLOR": "1", "NEMTA_HOST": standin})
    # Signed in; the chat screen then needs a console, which a pipe is not.
    assert "✓ Вошёл как Ваня Петров (@vanya)" in r.stdout.decode()
    # (The socket worker is still connecting when the program ends; wine
    # may then say so itself on the same stream.)
    ours = [line for line in r.stderr.decode().splitlines(keepends=True)
            if not line.startswith("wine client error:")]
    assert "".join(ours) == "\n  ✗ экрану чатов нужна консоль\n\n"
    files = session_files()
    assert len(files) == 1
    saved = json.loads(files[0].read_text())
    assert saved["host"] == standin and saved["cookies"]
    assert saved["user"]["username"] == "vanya"

    r = run("logout", env={"NO_COLOR": "1"})
    assert r.returncode == 0
    assert r.stdout.decode() == "  Вышел. Сессия на этом компьютере удалена.\n"
    assert session_files() == []


class Screen:
    """nemta.exe in a pseudo-terminal, as a user runs it. Wine's console
    redraws the program's escape sequences on its own terms and skews the
    picture (it counts their bytes as cells), so what the program did is read
    from the service's side; the output is only drained."""

    def __init__(self, env):
        full = dict(os.environ, TERM="xterm-256color", **env)
        self.child = pexpect.spawn(str(ROOT / "scripts" / "wine-run"),
                                   [os.environ["NEMTA_EXE"]], env=full, encoding="utf-8",
                                   dimensions=(35, 120))

    def drain(self):
        try:
            self.child.read_nonblocking(1 << 16, timeout=0.2)
        except pexpect.TIMEOUT:
            pass

    def send(self, data):
        self.child.send(data)

    def finish(self, timeout=30):
        self.child.expect(pexpect.EOF, timeout=timeout)
        self.child.close()
        return self.child.exitstatus


def wait_for_request(screen, service, check, what, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        screen.drain()
        found = [q for q in service.requests() if check(q)]
        if found:
            return found[-1]
    raise AssertionError(f"no {what}: {service.paths()}")


def test_chat_screen_in_a_terminal(standin):
    for f in session_files():
        f.unlink()
    r = run("login", env={"NO_COLOR": "1", "NEMTA_HOST": standin})
    assert "✓ Вошёл как" in r.stdout.decode()

    service = Standin(standin, None)
    screen = Screen({"NO_COLOR": "1"})
    wait_for_request(screen, service, lambda q: q["path"].startswith("/api/v1/chats"),
                     "chat list")
    wait_for_request(screen, service, lambda q: q["path"].startswith("/ws?t="), "socket")
    # An event through the socket makes the screen load the list again,
    # long before its 20-second reload.
    time.sleep(1)
    service.control("requests", method="DELETE")
    service.control("event", {"type": "message", "cid": "c_mama", "uid": "u_mama",
                              "name": "Мама"})
    wait_for_request(screen, service, lambda q: q["path"].startswith("/api/v1/chats"),
                     "reload after the event", timeout=10)

    screen.send("\r")  # the first chat
    wait_for_request(screen, service, lambda q: q["path"] == "/api/v1/read", "read mark")
    # The text and Enter as a person types them: written at once, the
    # console would hand them over as one paste, Enter in it a line break.
    screen.send("Привет из Windows")
    time.sleep(0.5)
    screen.drain()
    screen.send("\r")
    sent = wait_for_request(screen, service, lambda q: q["path"] == "/api/v1/send", "send")
    assert "text=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82+%D0%B8%D0%B7+Windows" in sent["body"]
    assert sent["body"].startswith("_csrf=")
    screen.send("\x03")
    assert screen.finish() == 0

    r = run("logout", env={"NO_COLOR": "1"})
    assert r.returncode == 0
    assert session_files() == []


def test_executable_has_manifest_version_and_only_system_imports():
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", os.environ["NEMTA_EXE"]],
                          capture_output=True, text=True, check=True).stdout
    imports = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines()
               if line.strip().startswith("DLL Name:")}
    # Known system libraries, always taken from System32; WinHTTP is loaded
    # when first called, from there only.
    assert imports <= {"kernel32.dll", "advapi32.dll", "msvcrt.dll"}, imports
    resources = dump[dump.index("The .rsrc Resource Directory section"):]
    assert "Entry: ID: 0x000010" in resources  # version information
    assert "Entry: ID: 0x000018" in resources  # the manifest
    exe = Path(os.environ["NEMTA_EXE"]).read_bytes()
    assert "Nemta для терминала".encode("utf-16-le") in exe
    assert b"<activeCodePage" in exe and b"8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a" in exe
