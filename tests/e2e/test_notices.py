"""What notifies, against the stand-in, through the terminal's own
notifications (foot's OSC 777, no session bus): a group at "mentions" only
for the message that names the user, a chat at "none" never, nothing while
quiet and again once the quiet period is over; the levels file and the
quiet period kept across a restart, and gone after sign-out."""

import json
import re
import stat
import time

from conftest import App, signed_in

NOTE = re.compile(r"\x1b\]777;notify;([^;\x07\x1b]*);([^\x07\x1b]*)\x1b\\")
ENV = {"TERM": "foot"}


def notes(app):
    return NOTE.findall(app.raw)


def bells(app):
    """BEL bytes that end no terminal sequence."""
    return re.sub(r"\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)", "", app.raw).count("\x07")


def levels_file(tmp_path):
    return tmp_path / "config" / "nemta" / "levels.json"


def row_of(app, title):
    """The two lines of a chat in the list."""
    lines = app.text().splitlines()
    at = next((i for i, line in enumerate(lines) if f" {title}" in line.split("│")[0]), None)
    if at is None:
        return "", ""
    return lines[at].split("│")[0], lines[at + 1].split("│")[0]


def says(standin, cid, uid, text):
    standin.control("chat", {"cid": cid, "uid": uid, "message": text})
    standin.control("event", {"type": "message", "cid": cid, "uid": uid})


def select(app, title):
    """Moves the selection down the list to the chat."""
    for _ in range(10):
        if row_of(app, title)[0].startswith("▌"):
            return
        app.send("j")
        app.pump(0.1)
    raise AssertionError(f"{title} not selected:\n{app.text()}")


def test_a_group_at_mentions_and_a_chat_at_none(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin, env=ENV)
    app.wait_for("● онлайн")
    select(app, "Команда разработки")
    app.send("m")
    app.wait_for("Уведомления чата: только упоминания")
    app.wait_until(lambda: "Команда разработки @" in row_of(app, "Команда разработки")[0],
                   "the mentions mark after the title")
    select(app, "Мама")
    app.send("mm")
    app.wait_for("Уведомления чата: выключены")

    quiet_bells = bells(app)
    says(standin, "c_team", "u_oleg", "Обед сегодня в час")
    app.wait_until(lambda: "Обед сегодня" in row_of(app, "Команда разработки")[1], "the preview")
    says(standin, "c_team", "u_oleg", "@vanya глянь отчёт, пожалуйста")
    app.wait_until(lambda: notes(app), "the mention's notification", timeout=10)
    app.wait_until(lambda: "@" in row_of(app, "Команда разработки")[1], "@ before the badge")
    assert notes(app) == [("Команда разработки — упоминание", "@vanya глянь отчёт, пожалуйста")]
    assert bells(app) == quiet_bells + 1

    says(standin, "c_mama", "u_mama", "Перезвони, как сможешь")
    app.wait_until(lambda: "Перезвони" in row_of(app, "Мама")[1], "Мама's preview")
    app.pump(1)
    assert len(notes(app)) == 1, notes(app)
    assert bells(app) == quiet_bells + 1

    # The levels, owner-only, by user; a restart keeps them.
    path = levels_file(tmp_path)
    saved = json.loads(path.read_text())
    assert saved == {"user": "u_me", "chats": {"c_mama": "none", "c_team": "mentions"}}, saved
    assert stat.S_IMODE(path.stat().st_mode) == 0o600
    app.send("\x03")
    assert app.finish() == 0
    app = App(tmp_path, standin, env=ENV)
    app.wait_until(lambda: "Команда разработки @" in row_of(app, "Команда разработки")[0],
                   "the level after a restart")
    # Sign-out takes them away.
    app.send("L")
    app.wait_for("Выйти из аккаунта Nemta на этом компьютере?")
    app.send("y")
    assert app.finish() == 0
    assert not path.exists()


def test_quiet_for_an_hour_survives_a_restart_and_ends_by_itself(tmp_path, standin, nemta,
                                                                  session_file):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin, env=ENV)
    app.wait_for("● онлайн")
    app.send("N")
    app.wait_for("Тишина до ")
    until = time.localtime(time.time() + 3600)
    mark = f"🔕 до {until.tm_hour:02d}:{until.tm_min:02d}"
    app.wait_until(lambda: mark in app.line(0) or "🔕 до " in app.line(0), "the quiet mark")
    before = bells(app)
    says(standin, "c_mama", "u_mama", "Ты где?")
    app.wait_until(lambda: "Ты где?" in row_of(app, "Мама")[1], "Мама's preview")
    app.pump(1)
    assert notes(app) == [] and bells(app) == before
    app.wait_until(lambda: json.loads(session_file.read_text()).get("quiet_until"),
                   "the quiet period in the session file")
    app.send("\x03")
    assert app.finish() == 0

    app = App(tmp_path, standin, env=ENV)
    app.wait_for("● онлайн")
    assert "🔕 до " in app.line(0), app.line(0)
    app.send("\x03")
    assert app.finish() == 0

    # A period that ends in two seconds: back by itself, nothing replayed,
    # and the next message notifies.
    saved = json.loads(session_file.read_text())
    saved["quiet_until"] = int(time.time()) + 2
    session_file.write_text(json.dumps(saved))
    app = App(tmp_path, standin, env=ENV)
    app.wait_for("● онлайн")
    assert "🔕 до " in app.line(0)
    app.wait_until(lambda: "🔔" in app.line(0), "notifications back", timeout=10)
    assert notes(app) == []
    says(standin, "c_mama", "u_mama", "Ау!")
    app.wait_until(lambda: notes(app), "a notification after the quiet period", timeout=10)
    assert notes(app) == [("Мама", "Ау!")]
    app.wait_until(lambda: "quiet_until" not in json.loads(session_file.read_text()),
                   "no quiet period in the session file")
    app.send("\x03")
    assert app.finish() == 0
