"""nemta.exe under wine: the command words and their console texts are the
same bytes as on Linux, and sign-in and sign-out through WinHTTP against the
service stand-in write and remove the session file under AppData."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from test_cli import USAGE  # noqa: E402  (the Linux texts, byte for byte)


def run(*args, env=None):
    full = dict(os.environ)
    full.update(env or {})
    return subprocess.run([str(ROOT / "scripts" / "wine-run"), os.environ["NEMTA_EXE"], *args],
                          env=full, capture_output=True, stdin=subprocess.DEVNULL, timeout=60)


def test_version():
    r = run("version")
    assert (r.returncode, r.stdout) == (0, b"nemta 0.1.1\n")


@pytest.mark.parametrize("word", ["help", "--help"])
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
    assert r.stdout == "\n  Nemta для терминала 0.1.1\n\n".encode()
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
    assert r.stderr.decode() == "\n  ✗ экрану чатов нужна консоль\n\n"
    files = session_files()
    assert len(files) == 1
    saved = json.loads(files[0].read_text())
    assert saved["host"] == standin and saved["cookies"]
    assert saved["user"]["username"] == "vanya"

    r = run("logout", env={"NO_COLOR": "1"})
    assert r.returncode == 0
    assert r.stdout.decode() == "  Вышел. Сессия на этом компьютере удалена.\n"
    assert session_files() == []
