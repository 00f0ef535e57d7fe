"""Drafts against the stand-in: what is being written in a chat, and the
reply, stay with it when another chat is opened by mouse, come back, survive
a restart, and go with the sign-out."""

import stat

from conftest import App, signed_in


def click_row(app, title):
    """A left press on the chat list's row with that title."""
    y = next(y for y, line in enumerate(app.text().splitlines())
             if title in line.split("│")[0])
    app.send(f"\x1b[<0;6;{y + 1}M\x1b[<0;6;{y + 1}m")


def test_drafts_stay_with_their_chat(tmp_path, standin, nemta):
    drafts = tmp_path / "config" / "nemta" / "drafts.json"
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    app.send("\r")
    app.wait_for("И посмотри ещё вот это место")
    app.send("\t")
    app.wait_for("↑↓ — сообщение")
    app.send("r")
    app.wait_for("↪ Ответ Аня Смирнова")
    app.send("Черновик для Ани")
    app.wait_for("› Черновик для Ани")

    click_row(app, "Мама")
    app.wait_for("› Сообщение…")
    app.wait_for("Черновик: Черновик для Ани")
    assert "↪ Ответ" not in app.text()
    click_row(app, "Аня Смирнова")
    app.wait_for("› Черновик для Ани")
    app.wait_for("↪ Ответ Аня Смирнова")

    app.send("\x03")
    assert app.finish() == 0
    assert drafts.exists()
    assert stat.S_IMODE(drafts.stat().st_mode) == 0o600

    app = App(tmp_path, standin)
    app.wait_for("Черновик: Черновик для Ани")
    app.send("\r")
    app.wait_for("› Черновик для Ани")
    app.wait_for("↪ Ответ Аня Смирнова")
    app.send("\x1b")  # the reply goes
    app.wait_gone("↪ Ответ")
    app.send("\x1b")  # back to the list: the text stays
    app.wait_for("↑↓ — чаты")
    app.send("L")
    app.wait_for("Выйти из аккаунта Nemta на этом компьютере?")
    app.send("y")
    assert app.finish() == 0
    assert not drafts.exists()
