"""The local store: the last list and the pages read are drawn at once on
the next start, read without a network until the service answers, and
never kept after a sign-out, a rejected session or for another user."""

import signal
import socket
import sqlite3
import stat
import subprocess
import sys
import time

import pytest

from conftest import ROOT, App, Standin, signed_in


def store_dir(tmp_path):
    # No XDG_CACHE_HOME in the tests' environment: under the home folder.
    return tmp_path / "home" / ".cache" / "nemta"


def store_files(tmp_path):
    d = store_dir(tmp_path)
    return sorted(p.name for p in d.iterdir()) if d.exists() else []


class Restartable:
    """The stand-in on a fixed port with its sessions kept in a file, so
    that it can be stopped and started again under the same address."""

    def __init__(self, tmp_path):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.sessions = tmp_path / "sessions.json"
        self.standin = None
        self.start()

    def start(self):
        proc = subprocess.Popen(
            ["/usr/bin/python3", str(ROOT / "demo" / "server.py"), "--quiet",
             "--port", str(self.port), "--sessions", str(self.sessions)],
            stdout=subprocess.PIPE, stderr=sys.stderr, text=True)
        line = proc.stdout.readline()
        assert line.startswith("listening "), line
        self.standin = Standin(line.split()[1], proc)

    def stop(self):
        self.standin.proc.terminate()
        self.standin.proc.wait(timeout=10)


@pytest.fixture
def service(tmp_path):
    r = Restartable(tmp_path)
    yield r
    r.stop()


def test_offline_the_stored_list_and_chat_show_and_go_live_when_it_answers(tmp_path, service,
                                                                            nemta):
    signed_in(tmp_path, service.standin, nemta)
    app = App(tmp_path, service.standin)
    app.wait_for("Аня Смирнова")
    app.send("\r")
    app.wait_for("И посмотри ещё вот это место")
    app.send("\x03")
    assert app.finish() == 0
    d = store_dir(tmp_path)
    assert stat.S_IMODE(d.stat().st_mode) == 0o700
    for name in store_files(tmp_path):
        assert stat.S_IMODE((d / name).stat().st_mode) == 0o600, name

    service.stop()
    app = App(tmp_path, service.standin)
    app.wait_for("Нет связи — показано сохранённое")
    assert "○ без сокета · копия" in app.line(0)
    assert "Команда разработки" in app.text()
    app.send("\r")
    app.wait_for("И посмотри ещё вот это место")
    app.send("не уйдёт\r")
    app.wait_for("Нет связи — сообщение не отправлено, текст остался в поле")
    assert "› не уйдёт" in app.text()

    service.start()
    app.wait_for("● онлайн", timeout=45)
    app.wait_gone("копия")
    # Live now: the text goes.
    app.send("\r")
    app.wait_until(lambda: "не уйдёт" in service.standin.control("stored", {"cid": "c_anya"}),
                   "the text sent once live")
    app.send("\x03")
    assert app.finish() == 0


def test_without_a_store_an_unreachable_service_is_an_error(tmp_path, service, nemta):
    signed_in(tmp_path, service.standin, nemta)
    service.stop()
    for env in ({"NEMTA_CACHE": "off"}, {}):
        r = nemta(env={"NEMTA_HOST": service.standin.url} | env)
        assert r.returncode == 1
        assert "нет связи" in r.stderr.decode()
    assert store_files(tmp_path) in ([], ["store.db", "store.db-shm", "store.db-wal"])


def test_nemta_cache_off_keeps_nothing(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    for name in store_files(tmp_path):
        (store_dir(tmp_path) / name).unlink()
    app = App(tmp_path, standin, env={"NEMTA_CACHE": "off"})
    app.wait_for("Аня Смирнова")
    app.send("\x03")
    assert app.finish() == 0
    assert store_files(tmp_path) == []


@pytest.mark.parametrize("how", ["sign-out", "logout word", "rejected session"])
def test_what_ends_the_session_removes_the_store(tmp_path, standin, nemta, how):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    app.wait_until(lambda: "store.db" in store_files(tmp_path), "the store written")
    if how == "sign-out":
        app.send("L")
        app.wait_for("Выйти из аккаунта Nemta на этом компьютере?")
        app.send("y")
        assert app.finish() == 0
    elif how == "logout word":
        app.send("\x03")
        assert app.finish() == 0
        assert nemta("logout", env={"NEMTA_HOST": standin.url}).returncode == 0
    else:
        app.send("\x03")
        assert app.finish() == 0
        standin.control("signout")
        # Begun from the copy; the service's refusal ends it.
        app = App(tmp_path, standin)
        assert app.finish() == 0
        assert "Сессия закончилась" in app.raw
    assert store_files(tmp_path) == []


def test_another_users_store_is_never_shown(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    app.send("\x03")
    assert app.finish() == 0
    db = sqlite3.connect(store_dir(tmp_path) / "store.db")
    mine = db.execute("SELECT value FROM meta WHERE key = 'user'").fetchone()[0]
    db.execute("UPDATE meta SET value = 'someone-else'")
    db.execute("UPDATE chats SET title = 'Чужой чат'")
    db.commit()
    db.close()

    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    assert "Чужой чат" not in app.raw
    app.send("\x03")
    assert app.finish() == 0
    db = sqlite3.connect(store_dir(tmp_path) / "store.db")
    assert db.execute("SELECT value FROM meta WHERE key = 'user'").fetchone()[0] == mine
    assert db.execute("SELECT count(*) FROM chats WHERE title = 'Чужой чат'").fetchone()[0] == 0


def test_sigterm_while_writing_leaves_a_usable_store(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    app.send("\r")
    standin.control("stream", {"rate": 200, "seconds": 3})
    time.sleep(1.5)
    app.child.kill(signal.SIGTERM)
    app.finish()
    db = sqlite3.connect(store_dir(tmp_path) / "store.db")
    assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
    assert db.execute("SELECT count(*) FROM chats").fetchone()[0] > 0
    db.close()
    # And the next start draws from it.
    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    app.send("\x03")
    assert app.finish() == 0


def test_older_pages_read_once_are_paged_back_offline(tmp_path, service, nemta):
    from test_history import open_book_club, read_back
    signed_in(tmp_path, service.standin, nemta)
    for offline in (False, True):
        if offline:
            service.stop()
        app = App(tmp_path, service.standin)
        open_book_club(app)
        # Three pages back: from the service, then from the store.
        read_back(app, 840)
        app.send("\x03")
        assert app.finish() == 0
    service.start()
