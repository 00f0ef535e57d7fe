"""Sending against the service stand-in: messages stored once and in the
order typed, shown while on their way, given back when they failed, and a
send whose answer was lost never made twice."""

import time

from conftest import App, signed_in

OURS = ("fast", "медленно", "потом", "раз", "два", "три", "начатое", "дошло", "ещё")


def stored(standin, cid="c_anya"):
    return [t for t in standin.control("stored", {"cid": cid}) if t.startswith(OURS)]


def wait_stored(standin, want, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if stored(standin) == want:
            return
        time.sleep(0.05)
    assert stored(standin) == want


def open_anya(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    app.send("\r")
    app.wait_for("›")
    return app


def test_quick_sends_are_stored_in_order(tmp_path, standin, nemta):
    app = open_anya(tmp_path, standin, nemta)
    app.send("fast 1\rfast 2\rfast 3\r")
    wait_stored(standin, ["fast 1", "fast 2", "fast 3"])
    app.send("\x03")


def test_a_slow_send_holds_the_next_and_shows_both(tmp_path, standin, nemta):
    app = open_anya(tmp_path, standin, nemta)
    standin.control("fail", {"mode": "slow", "seconds": 2, "path": "/api/v1/send"})
    app.send("медленно\r")
    app.wait_for("отправляется…")
    app.send("потом\r")
    # Both on screen while the first is held, the field empty.
    app.wait_until(lambda: app.text().count("отправляется…") == 2, "both pending")
    wait_stored(standin, ["медленно", "потом"])
    app.wait_gone("отправляется…")
    app.wait_gone("· отправлено")
    app.send("\x03")


def test_a_failure_gives_it_and_the_queued_back_before_the_field(tmp_path, standin, nemta):
    app = open_anya(tmp_path, standin, nemta)
    app.send("раз\r")
    wait_stored(standin, ["раз"])
    standin.control("fail", {"mode": "500", "delay": 2, "path": "/api/v1/send"})
    app.send("два\r")
    app.send("три\r")
    app.send("начатое")
    app.wait_for("⚠ не отправлено: ошибка сервера 500 · 2 сообщения")
    rows = app.text()
    assert "› два" in rows and "три" in rows and "начатое" in rows
    assert "отправляется" not in rows
    assert stored(standin) == ["раз"]
    # Sent again by the user: all three lines in one message.
    app.send("\r")
    wait_stored(standin, ["раз", "два\nтри\nначатое"])
    app.send("\x03")


def test_a_lost_answer_is_checked_never_sent_again(tmp_path, standin, nemta):
    app = open_anya(tmp_path, standin, nemta)
    # Stored, and the connection closed before the answer.
    standin.control("fail", {"mode": "lost", "path": "/api/v1/send"})
    app.send("дошло\r")
    app.send("ещё\r")
    wait_stored(standin, ["дошло", "ещё"])
    app.wait_gone("отправля")
    screen = app.text()
    assert "не отправлено" not in screen
    assert screen.count("дошло") == 1
    app.send("\x03")


def test_a_timed_out_send_that_was_stored_is_no_failure(tmp_path, standin, nemta):
    app = open_anya(tmp_path, standin, nemta)
    # Stored at once, the answer held past the client's 25 s.
    standin.control("fail", {"mode": "done-slow", "seconds": 40, "path": "/api/v1/send"})
    app.send("дошло\r")
    app.wait_for("не подтверждено", timeout=40)
    app.wait_gone("не подтверждено", timeout=15)
    assert "не отправлено" not in app.text()
    assert stored(standin) == ["дошло"]
    sends = [r for r in standin.requests() if r["path"] == "/api/v1/send"]
    assert len(sends) == 1
    app.send("\x03")
