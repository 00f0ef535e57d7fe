"""nemta.exe under wine: the command words and their console texts are the
same bytes as on Linux, and without requests on Windows yet, sign-in ends
with a clear error and status 1."""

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
def test_sign_in_ends_with_the_error_and_no_colour(tmp_path, word):
    r = run(*word, env={"NO_COLOR": "1", "NEMTA_HOST": "http://127.0.0.1:9",
                        "AppData": str(tmp_path)})
    assert r.returncode == 1
    assert r.stdout == "\n  Nemta для терминала 0.1.1\n\n".encode()
    assert r.stderr.decode() == ("\n  ✗ не удалось начать вход: "
                                 "запросы к сервису в сборке для Windows пока не работают\n\n")
