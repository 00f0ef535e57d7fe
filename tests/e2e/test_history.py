"""Reading back through a long conversation against the stand-in: older
pages come as the selection climbs, nothing shows twice, the selection
never jumps, and a message that arrives meanwhile goes to the end."""

import re
import signal

from conftest import App, signed_in

SELECTED = re.compile(r"│▌ (\d+)\. ")


def selection(app):
    """The number of the selected message and the row it is drawn on."""
    for y, line in enumerate(app.text().splitlines()):
        found = SELECTED.search(line)
        if found:
            return int(found.group(1)), y
    return None, None


def open_book_club(app):
    """The book club opened through the list's search, its messages selected."""
    app.wait_for("Книжный клуб")
    app.send("/книж\r")
    app.wait_for("1000. ")
    app.send("\t")
    app.wait_for("↑↓ — сообщение")


def read_back(app, to):
    """The selection moved up to message `to` or above, the older pages
    coming as it climbs."""
    for _ in range(1000 - to + 5):
        app.send("k")
    app.wait_until(lambda: (selection(app)[0] or 1000) <= to, f"message {to} reached")


def test_paging_back_through_a_long_chat(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("● онлайн")
    open_book_club(app)
    number, row = selection(app)
    assert number == 1000

    # Pages are 60 messages: up to the first loaded message in one go, then
    # a step at a time across the top, where the older page comes.
    first_loaded = 941
    event_sent = False
    while number > 1:
        if number > first_loaded:
            app.write_all(b"k" * (number - first_loaded))
            app.wait_until(lambda: selection(app)[0] == first_loaded, f"message {first_loaded}")
            number, row = selection(app)
        if number == 1:
            break
        app.send("k")
        app.wait_until(lambda: selection(app)[0] != number, f"a step up from {number}")
        now, now_row = selection(app)
        # One message up, onto the newest of the page that came, and the
        # selection moves by at most a message's lines: the page arriving
        # above does not throw it elsewhere.
        assert now == number - 1, (number, now)
        assert abs(now_row - row) <= 4, (number, row, now_row, app.text())
        number, row = now, now_row
        first_loaded = max(first_loaded - 60, 1)
        if number < 700 and not event_sent:
            standin.control("chat", {"cid": "c_books", "uid": "u_anya",
                                     "message": "Новое сообщение в клубе"})
            standin.control("event", {"type": "message", "cid": "c_books", "uid": "u_anya",
                                      "name": "Аня Смирнова"})
            event_sent = True
    app.wait_for("Начало переписки")
    assert "Загружаю историю" not in app.text()

    befores = [re.search(r"before=([^&]+)", r["path"]).group(1) for r in standin.requests()
               if r["path"].startswith("/api/v1/messages") and "before=" in r["path"]]
    assert len(befores) == len(set(befores)) == 16, befores  # 60 a page, each asked once
    latest = [r for r in standin.requests()
              if r["path"].startswith("/api/v1/messages?cid=c_books")]
    assert len(latest) >= 2  # the open and the refresh after the event

    # Down to the end: the older pages are still there, the new message last.
    app.send("\x1b")  # back to the field
    app.wait_for("Enter — отправить")
    app.write_all(b"\x1b[6~" * 250)

    def pane():
        return "\n".join(line.split("│", 1)[-1] for line in app.text().splitlines())

    app.wait_until(lambda: "Новое сообщение в клубе" in pane(), "the new message at the end")
    assert pane().index("1000. ") < pane().index("Новое сообщение в клубе"), pane()
    app.write_all(b"\x1b[5~" * 250)
    app.wait_for("Начало переписки")
    assert "1. " in app.text()
    assert len([r for r in standin.requests() if "before=" in r["path"]]) == 16
    app.send("\x03")
    assert app.finish() == 0


def test_resizes_keep_the_view_where_it_was(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin, cols=60, rows=12)  # five of the six chats
    app.wait_for("Олег Кузнецов")

    def resize(cols, rows):
        app.child.setwinsize(rows, cols)
        app.screen.resize(rows, cols)

    # The list after G, made low and back: every row filled again.
    def rows():
        return [line.replace("▌", " ") for line in app.text().splitlines()[1:-1]]
    shown = rows()
    assert shown[-2].strip(), app.text()  # more chats than rows
    app.send("G")
    resize(30, 8)
    app.wait_until(lambda: len(app.text().splitlines()) == 8, "8 rows")
    resize(60, 12)
    app.wait_until(lambda: "Аня Смирнова" not in app.text() and all(r.strip() for r in rows()),
                   "the last five chats filling the list")
    resize(60, 30)
    app.wait_for("Аня Смирнова")

    # The book club at its bottom stays at its bottom.
    app.send("/книж\r")
    app.wait_for("1000. ")
    app.wait_for("участника")
    app.pump(0.5)
    before = app.text()
    resize(70, 20)
    app.wait_until(lambda: "1000. " in app.text() and len(app.text().splitlines()) == 20,
                   "message 1000 at 70x20")
    resize(60, 30)
    app.wait_until(lambda: app.text() == before, "the same screen as before the resizes")

    # At 30x8 what is typed stays in sight.
    app.send("проба")
    resize(30, 8)
    app.wait_until(lambda: "проба" in app.text() and len(app.text().splitlines()) == 8,
                   "the field at 30x8")
    app.send("\x03")
    assert app.finish() == 0


def test_a_resize_signal_redraws_even_at_the_same_size(tmp_path, standin, nemta):
    """A window made smaller and back between two looks at its size has
    lost what it cut off; the signal alone brings the screen back whole."""
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin, cols=60, rows=12)
    app.wait_for("Олег Кузнецов")
    app.pump(0.5)
    whole = app.text()
    app.stream.feed("\x1b[2J")  # what the terminal showed is gone
    assert "Олег Кузнецов" not in app.text()
    app.child.kill(signal.SIGWINCH)
    app.wait_until(lambda: app.text() == whole, "the screen drawn whole again")
    app.send("\x03")
    assert app.finish() == 0


def test_find_pages_back_as_far_as_needed(tmp_path, standin, nemta):
    """A query only four pages back is found by loading exactly those pages,
    each once, and shown selected; a query found nowhere says so."""
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Книжный клуб")
    app.send("/книж\r")
    app.wait_for("1000. ")

    def older_pages():
        return [r["path"] for r in standin.requests()
                if "/messages" in r["path"] and "before=" in r["path"]]

    assert older_pages() == []
    app.send("\x06")  # Ctrl+F
    app.wait_for("Найти:")
    app.send("705. ")
    app.send("\r")
    app.wait_until(lambda: selection(app)[0] == 705, "message 705 selected")
    pages = older_pages()
    assert len(pages) == 4, pages
    assert len(set(pages)) == 4, pages
    assert "n — дальше · N — ближе" in app.text()

    app.send("/")
    app.wait_for("Найти: 705.")
    app.send("\x15нет такого текста\r")  # Ctrl+U empties the line first
    app.wait_for("Не найдено: нет такого текста", timeout=60)
    assert selection(app)[0] == 705
    app.send("\x03")
    assert app.finish() == 0
