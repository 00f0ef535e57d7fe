"""Starting the chat screen: the socket's state is never lost however soon
the socket opens, whatever sits at the session file's temporary name
cannot stop, block or redirect the saves, and the screen starts only on a
terminal that can show it."""

import json
import os
import re
import stat
import subprocess

import pytest

from conftest import App, base_env, signed_in


def test_every_start_shows_the_socket_online(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    for attempt in range(5):
        app = App(tmp_path, standin)
        # The socket opens on loopback before the screen runs; without a
        # reconnection its state is reported once, and must not be lost.
        app.wait_for("● онлайн", timeout=5)
        app.send("\x03")
        assert app.finish() == 0, attempt


@pytest.mark.parametrize("planted", ["fifo", "hard link", "symbolic link", "dangling link"])
def test_saves_go_past_whatever_holds_the_temporary_name(tmp_path, standin, nemta, session_file,
                                                         planted):
    signed_in(tmp_path, standin, nemta)
    other = tmp_path / "home" / "notes.txt"
    other.parent.mkdir(parents=True, exist_ok=True)
    other.write_text("keep")
    other.chmod(0o644)
    tmp = session_file.parent / "session.json.tmp"
    if planted == "fifo":
        os.mkfifo(tmp)
    elif planted == "hard link":
        os.link(other, tmp)
    elif planted == "symbolic link":
        tmp.symlink_to(other)
    else:
        tmp.symlink_to(tmp_path / "gone")

    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    app.send("n")  # notifications off: saved at once
    app.wait_for("🔕 Уведомления выключены")
    app.wait_until(lambda: json.loads(session_file.read_text())["notify"] is False,
                   "the setting saved")
    app.send("q")
    assert app.finish() == 0

    saved = json.loads(session_file.read_text())
    assert saved["cookies"] and saved["user"]["username"] == "vanya"
    assert stat.S_IMODE(session_file.stat().st_mode) == 0o600
    assert not session_file.is_symlink()
    assert other.read_text() == "keep"
    assert stat.S_IMODE(other.stat().st_mode) == 0o644
    assert sorted(p.name for p in session_file.parent.iterdir()) == ["session.json"]


def test_the_chat_screen_needs_a_terminal_on_both_ends(tmp_path, standin, nemta):
    """Output into a file would get the screen's sequences and leave the
    terminal blank; input not from a terminal cannot be read as keys; a
    terminal that cannot move its cursor cannot show the screen. Each is
    refused with a Russian text alone, no system words in it."""
    signed_in(tmp_path, standin, nemta)
    env = base_env(tmp_path) | {"NEMTA_HOST": standin.url}
    master, slave = os.openpty()
    try:
        cases = [
            ("output into a file", {"stdin": slave, "stdout": None}, env,
             "экрану чатов нужен терминал: ввод и вывод не перенаправляются"),
            ("input from nowhere", {"stdin": subprocess.DEVNULL, "stdout": slave}, env,
             "экрану чатов нужен терминал: ввод и вывод не перенаправляются"),
            ("TERM=dumb", {"stdin": slave, "stdout": slave}, env | {"TERM": "dumb"},
             "экрану чатов нужен терминал с управлением курсором, а TERM=dumb"),
        ]
        for what, streams, case_env, text in cases:
            out = tmp_path / "out.txt"
            with open(out, "wb") as f:
                stdout = streams["stdout"] if streams["stdout"] is not None else f
                r = subprocess.run([os.environ["NEMTA_BIN"]], env=case_env, stdin=streams["stdin"],
                                   stdout=stdout, stderr=subprocess.PIPE, timeout=30)
            err = r.stderr.decode()
            assert r.returncode == 1, what
            assert text in err, (what, err)
            assert not re.search(r"[A-Za-z]{4,}", err.replace("TERM=dumb", "")), (what, err)
            assert b"\x1b[?1049h" not in out.read_bytes(), what
    finally:
        os.close(master)
        os.close(slave)
