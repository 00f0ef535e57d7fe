"""Starting the chat screen: the socket's state is never lost however soon
the socket opens, and whatever sits at the session file's temporary name
cannot stop, block or redirect the saves."""

import json
import os
import stat

import pytest

from conftest import App, signed_in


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
