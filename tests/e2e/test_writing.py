"""Writing in the real program against the service stand-in: messages of
several lines from the keys and from a paste."""

import urllib.parse

from conftest import App, signed_in


def sent_texts(standin):
    out = []
    for r in standin.requests():
        if r["path"] == "/api/v1/send":
            out.append(urllib.parse.parse_qs(r["body"])["text"][0])
    return out


def field_rows(app):
    """The rows of the message field: from "›" down to the bottom line."""
    lines = app.text().splitlines()
    start = next(i for i, line in enumerate(lines) if "›" in line)
    return [line.split("│", 1)[-1] for line in lines[start:-1]]


def test_three_lines_from_the_keys_and_two_from_a_paste(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    app.send("\r")
    app.wait_for("› Сообщение…")
    app.wait_for("И посмотри ещё вот это место")
    assert len(field_rows(app)) == 1
    app.send("раз")
    app.send("\x1b\r")  # Alt+Enter
    app.send("два")
    app.send("\n")  # Ctrl+J
    app.send("три")
    app.wait_for("  три")
    rows = field_rows(app)
    assert [r.strip() for r in rows] == ["› раз", "два", "три"], rows
    app.send("\r")
    app.wait_until(lambda: "раз\nдва\nтри" in sent_texts(standin), "the message with LF")
    app.wait_until(lambda: len(field_rows(app)) == 1, "the field back to one row")

    app.send("\x1b[200~вставка\r\nв две строки\x1b[201~")
    app.wait_for("  в две строки")
    assert len(field_rows(app)) == 2
    app.send("\r")
    app.wait_until(lambda: "вставка\nв две строки" in sent_texts(standin), "the paste as two lines")
    app.wait_until(lambda: len(field_rows(app)) == 1, "the field back to one row")
    app.send("\x03")
    assert app.finish() == 0
