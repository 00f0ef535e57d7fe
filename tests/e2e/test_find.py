"""Finding across every chat against the stand-in: the messages of two chats,
read once, are found by a word newest first; a result opens its chat at the
message, pages back; Esc gives the list back; the same works offline, and
query syntax is only text."""

import re
import sqlite3

from conftest import App, signed_in
from test_history import open_book_club, read_back, selection
from test_store import service, store_dir  # noqa: F401

CTRL_F = "\x06"
PGDN = "\x1b[6~"
COUNT = re.compile(r"Найдено (\d+) в сохранённом")


def pane(app):
    """The list pane's lines: what is left of the divider."""
    return [line.split("│")[0].rstrip() for line in app.text().splitlines()[1:-1]]


def results(app):
    """The found results' rows, in pairs: the title row, the message row."""
    rows = [r for r in pane(app)[1:] if r.strip()]
    return list(zip(rows[0::2], rows[1::2]))


def read_both_chats(tmp_path, standin):
    """The book club read three pages back, and a message sent to Аня."""
    app = App(tmp_path, standin)
    app.wait_for("● онлайн")
    open_book_club(app)
    read_back(app, 835)
    app.send("\x1b")  # to the field
    app.send("\x1b")  # to the list
    app.send("\x1b")  # the kept search dropped
    app.wait_for("Аня Смирнова")
    app.send("g\r")
    app.wait_for("И посмотри ещё вот это место")
    app.send("Нашёл в бумажном виде, принесу\r")
    app.wait_until(lambda: stored(tmp_path, "c_anya", "бумажном виде"), "the message stored")
    app.send("\x03")
    assert app.finish() == 0


def newest_first(titles):
    """Whether the rows' times ("ср 20:27") go back: within a day the times
    fall, and a day left is not met again."""
    seen, last = [], None
    for title in titles:
        day, hhmm = title.split()[-2:]
        if seen and seen[-1] == day:
            if hhmm >= last:
                return False
        elif day in seen:
            return False
        else:
            seen.append(day)
        last = hhmm
    return True


def stored(tmp_path, cid, text):
    with sqlite3.connect(store_dir(tmp_path) / "store.db") as db:
        return db.execute("select count(*) from messages where chat = ? and body like ?",
                          (cid, f"%{text}%")).fetchone()[0] > 0


def find_all(app, words):
    app.send(CTRL_F)
    app.wait_for("Найти:")
    app.send(words)
    app.wait_until(lambda: COUNT.search(app.text()), "the results counted")
    return int(COUNT.search(app.text()).group(1))


def test_found_in_two_chats_newest_first_and_opened_pages_back(tmp_path, service, nemta):
    signed_in(tmp_path, service.standin, nemta)
    read_both_chats(tmp_path, service.standin)

    app = App(tmp_path, service.standin)
    app.wait_for("Аня Смирнова")
    app.wait_for("● онлайн")
    before = pane(app)
    count = find_all(app, "бумаж")
    # Аня's message, sent last, is first; the book club's follow, newest first.
    found = results(app)
    assert "Аня Смирнова · Вы" in found[0][0], found
    assert "Нашёл в бумажном виде" in found[0][1]
    assert newest_first([title for title, _ in found[1:]]), found
    assert all("Книжный клуб" in title for title, _ in found[1:])
    # One of six of the book club's messages, from 1000 back to 835 or so.
    assert count >= 28

    # Esc: the list as it was.
    app.send("\x1b")
    app.wait_gone("Найти:")
    assert pane(app) == before

    # The oldest result opens its chat at it, several pages back.
    find_all(app, "бумаж")
    for _ in range(count // 8 + 2):
        app.send(PGDN)
    app.wait_until(lambda: results(app) and results(app)[-1][0].startswith("▌"),
                   "the last result selected")
    app.send("\r")
    app.wait_until(lambda: (selection(app)[0] or 1000) < 900, "a message pages back selected")
    assert "в бумажном издании" in app.text().splitlines()[selection(app)[1]]
    app.send("\x03")
    assert app.finish() == 0

    # Offline: the same words find the same.
    service.stop()
    app = App(tmp_path, service.standin)
    app.wait_for("Нет связи — показано сохранённое")
    assert find_all(app, "бумаж") == count
    # Quotes, stars and brackets are text, not query syntax: no error.
    app.send("\x1b")
    app.wait_gone("Найти:")
    app.send(CTRL_F)
    app.send('"*(')
    app.wait_for("Ничего не найдено в сохранённом")
    assert "⚠" not in app.text()
    app.send("\x03")
    assert app.finish() == 0
    service.start()


def test_without_a_store_the_key_says_so(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin, env={"NEMTA_CACHE": "off"})
    app.wait_for("Аня Смирнова")
    before = pane(app)
    app.send(CTRL_F)
    app.wait_for("Поиск по всем чатам выключен: нет сохранённого")
    assert pane(app) == before
    app.send("\x03")
    assert app.finish() == 0
