"""The chat screen of the real program in a pseudo-terminal against the
service stand-in: list, open, send, reply, search, notifications, sign-out,
a lost session, mouse and paste."""

import base64
import json
import re
import time

import pytest

from conftest import App, signed_in


def selected(app):
    """The chat list's selected row."""
    return next(line for line in app.text().splitlines() if "▌" in line)


def test_open_send_and_reply(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    app.wait_for("↑↓ — чаты")
    assert app.line(0).startswith(" Nemta  @vanya")
    assert "○ без сокета" in app.line(0) or "● онлайн" in app.line(0)
    assert "● Аня Смирнова" in app.text()
    assert "Новости Nemta 🔕" in app.text()
    assert "Черновик: Завтра созвонимся?" in app.text()
    assert " 12 " in app.text()  # the muted chat's badge
    app.send("\r")  # the first chat
    app.wait_for("› Сообщение…")
    app.wait_for("И посмотри ещё вот это место")
    # A sender's line with the time, whatever the hour the test runs at.
    assert re.search(r"Аня Смирнова \d\d:\d\d", app.text()), app.text()
    for seen in ("Сегодня", "Вчера", "[голосовое 0:42]", "[фото] Вот макет",
                 "↪ Аня Смирнова: фрагмент 0:12–0:20", "Исправлю 🙂", "· изм."):
        # (The reactions line after it starts with ❤️, after whose U+FE0F
        # pyte drops the rest of a write, so it is not read here.)
        assert seen in app.text(), seen
    assert "👍 1" in app.text()
    assert "POST /api/v1/read" in standin.paths()

    app.send("Привет, Аня!")
    app.wait_for("› Привет, Аня!")
    app.send("\r")
    # In the history, with the field emptied (the page after a send may wait
    # a moment for the one before it).
    def history():
        return "\n".join(line.split("│", 1)[-1] for line in app.text().splitlines())
    app.wait_until(lambda: "› Сообщение…" in history() and "Привет, Аня!" in history(),
                   "the message in the history")
    app.wait_gone("· отправл")  # a page holds it: it can be selected
    sent = [r for r in standin.requests() if r["path"] == "/api/v1/send"][-1]
    assert "text=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82%2C+%D0%90%D0%BD%D1%8F%21" in sent["body"]
    assert sent["body"].startswith("_csrf=")

    app.send("\t")  # message selection, the last message
    app.wait_for("↑↓ — сообщение")
    app.send("r")
    app.wait_for("↪ Ответ Вы: Привет, Аня!")
    app.send("да\r")
    app.wait_gone("↪ Ответ Вы:")
    sent = [r for r in standin.requests() if r["path"] == "/api/v1/send"][-1]
    assert "reply_to=" in sent["body"]
    app.send("\x03")
    assert app.finish() == 0


def test_search_help_notifications_and_quit(tmp_path, standin, nemta, session_file):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Команда разработки")
    app.send("/")
    app.wait_for("Enter — открыть · Esc — сбросить поиск")
    app.send("мам")
    app.wait_gone("Команда разработки")
    assert "Мама" in app.text()
    app.send("\x1b")
    app.wait_for("Команда разработки")
    app.send("?")
    app.wait_for("Клавиши Nemta")
    app.send("q")  # only closes the help
    app.wait_gone("Клавиши Nemta")
    app.send("n")
    app.wait_for("🔕 Уведомления выключены")
    # Written by the writer thread, just after the screen says so.
    app.wait_until(lambda: json.loads(session_file.read_text()).get("notify") is False,
                   "notify off in the session file")
    app.send("n")
    app.wait_for("🔔 Уведомления включены")
    app.wait_until(lambda: json.loads(session_file.read_text()).get("notify") is True,
                   "notify on in the session file")
    app.send("q")
    assert app.finish() == 0
    assert "\x1b[?1049l" in app.raw


def test_sign_out_in_the_screen(tmp_path, standin, nemta, session_file):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    app.send("L")
    app.wait_for("Выйти из аккаунта Nemta на этом компьютере?")
    app.send("y")
    assert app.finish() == 0
    assert "Вышел из аккаунта. Сессия на этом компьютере удалена — nemta, чтобы войти снова." in app.raw
    assert not session_file.exists()
    assert "POST /logout" in standin.paths()


def test_session_lost_while_running(tmp_path, standin, nemta, session_file):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Аня Смирнова")
    standin.control("signout")
    app.send("r")  # refresh: the list load finds the session gone
    assert app.finish() == 0
    assert "Сессия закончилась (выход на сайте или с другого устройства)." in app.raw
    saved = json.loads(session_file.read_text())
    assert saved["cookies"] == []
    assert saved["user"]["username"] == "vanya"


def test_mouse_and_paste(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Команда разработки")
    app.send("\x1b[<0;5;4M\x1b[<0;5;4m")  # row 2 of the list: the second chat
    app.wait_for("Коллеги, релиз в пятницу")
    app.send("\x1b[200~вставка\nв две строки\x1b[201~")
    app.wait_for("  в две строки")  # a paste keeps its line break
    assert "› вставка" in app.text()
    app.send("\x1b[<65;60;10M")  # wheel over the conversation
    app.send("\x03")
    assert app.finish() == 0


def test_long_run_of_esc_bytes(tmp_path, standin, nemta):
    """100 000 ESC bytes in one write (an unbracketed paste, keys piling up)
    once overflowed the input parser's stack; the program reads them all,
    stays alive, and the next key is itself again."""
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Команда разработки")

    assert "Аня Смирнова" in selected(app)
    app.write_all(b"\x1b" * 100_000)
    # The run's end is held for the Esc wait (50 ms) and then read as two
    # Escapes; a key within the wait would be Alt and that key.
    time.sleep(1)
    app.send("j")
    app.wait_until(lambda: "Команда разработки" in selected(app), "j moves down")
    assert app.child.isalive()
    app.send("q")
    assert app.finish() == 0


def test_resize_between_two_panes_and_one(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin, cols=120)
    app.wait_for("Выбери чат слева и нажми Enter")
    app.wait_for("Команда разработки")
    app.child.setwinsize(30, 70)
    app.screen.resize(30, 70)
    app.wait_until(lambda: "│" not in app.text() and "Команда разработки" in app.text(),
                   "one pane at 70 columns")
    app.child.setwinsize(30, 120)
    app.screen.resize(30, 120)
    app.wait_for("Выбери чат слева и нажми Enter")
    app.send("\x03")
    assert app.finish() == 0
    assert app.raw.endswith("\x1b[?1049l") or "\x1b[?1049l" in app.raw[-200:]


def test_narrow_terminal_shows_one_pane(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin, cols=79)
    app.wait_for("Аня Смирнова")
    assert "│" not in app.line(3)
    app.send("\r")
    app.wait_for("› Сообщение…")
    app.send("\x1b")
    app.wait_for("↑↓ — чаты")
    app.wait_for("Команда разработки")
    app.send("q")
    assert app.finish() == 0


def test_error_from_the_screen_keeps_the_session(tmp_path, standin, nemta, session_file):
    signed_in(tmp_path, standin, nemta)
    before = json.loads(session_file.read_text())
    r = nemta(env={"NEMTA_HOST": standin.url})  # standard input is no terminal
    assert r.returncode == 1
    assert r.stderr.decode().startswith("\n  ✗ ")
    after = json.loads(session_file.read_text())
    assert after["cookies"] and after["user"] == before["user"]


def test_live_events(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("● онлайн")
    app.send("\r")  # Аня, whose bot answers
    app.wait_for("› Сообщение…")
    app.send("Ты тут?\r")
    app.wait_for("Аня Смирнова печатает…")
    # The answer arrives through the socket, long before the 20-second poll.
    app.wait_until(lambda: any(r in app.text() for r in ("Понял, спасибо!", "договорились",
                                                          "Сейчас посмотрю", "завтра обсудим",
                                                          "Отличная мысль!")),
                   "the bot's answer", timeout=8)
    standin.control("event", {"type": "call", "cid": "c_mama", "uid": "u_mama", "name": "Мама"})
    app.wait_for("📞 Звонок — ответить можно в приложении или на сайте")
    standin.control("drop-sockets")
    app.wait_for("○ без сокета")
    app.wait_for("● онлайн", timeout=10)  # back after a one-second pause
    app.send("\x03")
    assert app.finish() == 0


def test_what_arrives_in_the_open_chat_is_read(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("● онлайн")
    app.send("\r")  # Аня Смирнова, two unread
    app.wait_for("› Сообщение…")
    app.wait_for("Новые сообщения")
    app.wait_until(lambda: "POST /api/v1/read" in standin.paths(), "the first read mark")
    standin.control("requests", method="DELETE")

    standin.control("chat", {"cid": "c_anya", "message": "Только что написала"})
    sent = time.monotonic()
    standin.control("event", {"type": "message", "cid": "c_anya", "uid": "u_anya",
                              "name": "Аня Смирнова"})
    app.wait_until(lambda: "POST /api/v1/read" in standin.paths(), "a read mark", timeout=1.5)
    assert time.monotonic() - sent < 1.5
    app.wait_for("Только что написала")
    reads = [r for r in standin.requests() if r["path"] == "/api/v1/read"]
    assert all("c_anya" in r["body"] for r in reads), reads

    # The list shows nothing unread, and opened again no unread line.
    app.send("\x1b")
    app.wait_for("↑↓ — чаты")
    app.pump(1.0)  # the list's refresh after the event
    row = next(line for line in app.text().splitlines() if "Только что написала" in line)
    assert not row.split("│")[0].rstrip().endswith(" 1"), app.text()
    app.send("\r")
    app.wait_for("› Сообщение…")
    app.pump(0.5)
    assert "Новые сообщения" not in app.text()
    app.send("\x03")
    assert app.finish() == 0


def test_russian_layout_commands(tmp_path, standin, nemta, session_file):
    """With the Russian layout on: command keys answer to the key on the same
    place, and the fields take every letter as text."""
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    app.wait_for("Команда разработки")

    assert "Аня Смирнова" in selected(app)
    app.send("о")  # j
    app.wait_until(lambda: "Команда разработки" in selected(app), "о moves down")
    app.send("л")  # k
    app.wait_until(lambda: "Аня Смирнова" in selected(app), "л moves up")
    app.send("д")  # l: open
    app.wait_for("› Сообщение…")
    app.send("привет")
    app.wait_for("› привет")
    app.send("\t")  # message selection
    app.wait_for("↑↓ — сообщение")
    app.send("н")  # y: the text
    app.wait_for("Текст: ")
    app.send("к")  # r: reply
    app.wait_for("↪ Ответ")
    app.send("\x1b")  # the reply is cancelled
    app.wait_gone("↪ Ответ")
    app.send("\x1b")  # back to the list
    app.wait_for("↑↓ — чаты")
    app.send("т")  # n: notifications
    app.wait_for("🔕 Уведомления выключены")
    app.wait_until(lambda: json.loads(session_file.read_text()).get("notify") is False,
                   "notify off in the session file")
    app.send(",")  # ?: help
    app.wait_for("Клавиши Nemta")
    app.send("ж")  # any key closes it
    app.wait_gone("Клавиши Nemta")
    app.send(".")  # /: search, where letters are text
    app.wait_for("Enter — открыть · Esc — сбросить поиск")
    app.send("мам")
    app.wait_for("/ мам")
    app.wait_gone("Команда разработки")
    app.send("\x1b")
    app.wait_for("Команда разработки")
    app.send("й")  # q
    assert app.finish() == 0


def test_links_open_and_messages_copy(tmp_path, standin, nemta, browser):
    """A sent address reads as it was typed; o hands it to the opener; y puts
    the text on the clipboard through one OSC 52 sequence."""
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin, env={"PATH": browser.path})
    app.wait_for("Команда разработки")
    app.send("\r")
    app.wait_for("› Сообщение…")
    text = "смотри https://nemta.example/путь?q=1 и всё"
    app.send(text + "\r")
    app.wait_for(text)
    app.wait_gone("· отправл")  # a page holds it: it can be selected
    assert "\x1b]8;id=" in app.raw and ";https://nemta.example/%D0%BF%D1%83%D1%82%D1%8C?q=1\x1b\\" in app.raw
    app.send("\t")  # the last message: ours
    app.wait_for("↑↓ — сообщение")
    app.send("o")
    app.wait_for("Открываю ссылку")
    app.wait_until(lambda: browser.opened() == ["https://nemta.example/путь?q=1"], "the opener")
    before = app.raw
    app.send("y")
    app.wait_for("Текст: " + text)
    copies = re.findall(r"\x1b\]52;c;([A-Za-z0-9+/=]*)\x07", app.raw[len(before):])
    assert [base64.b64decode(p).decode() for p in copies] == [text]
    app.send("й")
    assert app.finish() == 0


@pytest.mark.parametrize("env,start", [
    ({"TERM": "xterm-kitty"}, "\x1b]99;"),
    ({"TERM": "foot"}, "\x1b]777;notify;"),
    ({"TERM": "xterm-256color", "WT_SESSION": "1"}, "\x1b]9;"),
])
def test_notification_through_the_terminal_without_a_session_bus(tmp_path, standin, nemta, env,
                                                                  start):
    """No session bus (as over SSH) on a terminal that shows notifications:
    one sequence per rise in unread count, its texts cut and inert."""
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin, env=env)
    app.wait_for("Команда разработки")
    app.wait_for("● онлайн")
    standin.control("chat", {"cid": "c_mama", "uid": "u_mama",
                             "message": "Ужин\x1b]0;pwn\x07 готов; приходи"})
    standin.control("event", {"type": "message", "cid": "c_mama", "uid": "u_mama",
                              "name": "Мама"})
    app.wait_until(lambda: start in app.raw, "a notification sequence", timeout=10)
    app.pump(0.5)
    seqs = re.findall(r"\x1b\](?:99|777|9);[^\x1b\x07]*(?:\x1b\\|\x07)", app.raw)
    assert len(seqs) == (2 if "99" in start else 1), seqs
    joined = "".join(seqs)
    assert "Мама" in joined and "Ужин" in joined and "готов приходи" in joined
    assert "pwn\x07" not in app.raw and "\x1b]0;" not in app.raw
    app.send("\x03")
    assert app.finish() == 0


def test_behind_a_proxy(tmp_path, standin, nemta):
    """With http_proxy set, the requests and the socket both go through the
    proxy and the header goes online; no_proxy naming the host sends neither
    there; a proxy that refuses the tunnel or closes it leaves the screen on
    its reloads."""
    from proxy import Proxy

    signed_in(tmp_path, standin, nemta)
    service = standin.url.split("://", 1)[1]
    for mode, extra, online in (("tunnel", {}, True),
                                ("tunnel", {"no_proxy": service.split(":")[0]}, True),
                                ("refuse", {}, False), ("close", {}, False)):
        proxy = Proxy(mode)
        try:
            app = App(tmp_path, standin, env={"http_proxy": f"http://{proxy.address}"} | extra)
            app.wait_for("Команда разработки")
            if online:
                app.wait_for("● онлайн")
            else:
                app.pump(2)
                assert "○ без сокета" in app.line(0)
            seen = list(proxy.seen)
            if extra:
                assert seen == [], seen
            elif mode == "tunnel":
                assert f"CONNECT {service}" in seen, seen
                assert any(s.startswith(f"GET {standin.url}/api/v1/chats") for s in seen), seen
            else:
                assert f"CONNECT {service}" in seen, seen  # asked, refused: reloads serve
            app.send("\x03")
            assert app.finish() == 0
        finally:
            proxy.close()


def test_the_list_follows_a_stream_of_events(tmp_path, standin, nemta):
    """While a busy chat keeps talking, another chat's new preview, its
    unread count and its notification still come within 1.5 s."""
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin, env={"TERM": "foot"})
    app.wait_for("● онлайн")
    app.send("\r")  # Аня Смирнова, open
    app.wait_for("› Сообщение…")
    rate = 40
    clock = standin.control("stream", {"rate": rate, "seconds": 8, "cids": ["c_anya"]})["clock"]
    time.sleep(2)
    start = time.monotonic()
    standin.control("chat", {"cid": "c_mama", "uid": "u_mama", "message": "Срочно перезвони"})
    standin.control("event", {"type": "message", "cid": "c_mama", "uid": "u_mama",
                              "name": "Мама"})

    def mama_row():
        lines = app.text().splitlines()
        at = next((i for i, line in enumerate(lines) if " Мама " in line), None)
        return lines[at + 1].split("│")[0] if at is not None else ""
    app.wait_until(lambda: "Срочно перезвони" in mama_row() and
                   mama_row().rstrip().endswith(" 2"), "Мама's new preview and badge", timeout=5)
    assert time.monotonic() - start < 1.5, app.text()
    app.wait_until(lambda: "\x1b]777;notify;Мама;Срочно перезвони" in app.raw,
                   "Мама's notification", timeout=2)
    # The stream's own chat was followed too, and the service was not flooded.
    app.wait_until(lambda: "Поток 30" in app.text(), "the stream in the open chat", timeout=10)
    pages = [r for r in standin.requests() if r["start"] > clock and
             r["path"].startswith("/api/v1/messages?cid=c_anya")]
    assert len(pages) <= 4 * 8 + 2, len(pages)
    app.send("\x03")
    assert app.finish() == 0


def test_a_storm_keeps_the_list_and_its_notifications_exact(tmp_path, nemta, session_file):
    """Under a storm of events in several chats of a long list, each reload
    notifies once for each chat whose count rose since the list before it
    (a muted one never), no more and no fewer; afterwards the list on
    screen is the service's, chat by chat."""
    import subprocess
    import sys
    import urllib.request

    from conftest import ROOT, Standin
    proc = subprocess.Popen(["/usr/bin/python3", str(ROOT / "demo" / "server.py"), "--quiet",
                             "--extra-chats", "30"],
                            stdout=subprocess.PIPE, stderr=sys.stderr, text=True)
    standin = Standin(proc.stdout.readline().split()[1], proc)
    try:
        signed_in(tmp_path, standin, nemta)
        app = App(tmp_path, standin, cols=120, rows=30, env={"TERM": "foot"})
        app.wait_for("● онлайн")
        cids = ["c_mama", "c_team", "c_news", "c_oleg", "c_books"]
        standin.control("stream", {"rate": 50, "seconds": 5, "cids": cids})

        def drain(seconds):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                app.pump(0.1)
        drain(6.5)
        app.send("r")  # one more list, after the last event
        drain(2)

        titles = {"c_mama": "Мама", "c_team": "Команда разработки", "c_news": "Новости Nemta",
                  "c_oleg": "Олег Кузнецов", "c_books": "Книжный клуб"}
        lists = [r["unread"] for r in standin.requests()
                 if r["path"] == "/api/v1/chats" and "unread" in r]
        assert len(lists) >= 5, len(lists)
        want = {cid: sum(1 for before, after in zip(lists, lists[1:])
                         if after[cid] > before[cid]) for cid in cids}
        want["c_news"] = 0  # muted
        shown = re.findall(r"\x1b\]777;notify;([^;\x07]*);", app.raw)
        got = {cid: shown.count(titles[cid]) for cid in cids}
        assert got == want, (got, want)
        assert sum(want.values()) >= 4, want

        # The service's list, and the one on screen page by page.
        saved = json.loads(session_file.read_text())
        cookie = "; ".join(f"{c['name']}={c['value']}" for c in saved["cookies"])
        req = urllib.request.Request(f"{standin.url}/api/v1/chats", headers={"Cookie": cookie})
        with urllib.request.urlopen(req, timeout=10) as resp:
            service = json.loads(resp.read())["chats"]

        def rows():
            lines = [line.split("│")[0] for line in app.text().splitlines()[1:-1]]
            out = []
            for first, second in zip(lines[0::2], lines[1::2]):
                first = first[2:]
                first = first[1:] if first.startswith("📌") else first[2:]
                title = re.split(r"\s{2,}", first.strip())[0].removesuffix(" 🔕")
                badge = re.search(r" (\d+\+?)\s*$", second)
                out.append((title, badge.group(1) if badge else ""))
            return [row for row in out if row[0]]

        seen = []
        for _ in range(len(service) // 4 + 2):
            seen += [row for row in rows() if row not in seen]
            app.send("\x1b[6~")  # PgDn
            drain(0.3)
        expected = [(c["title"], "" if c["unread"] <= 0 else
                     ("99+" if c["unread"] > 99 else str(c["unread"]))) for c in service]
        assert seen == expected, (seen, expected)
        app.send("\x03")
        assert app.finish() == 0
    finally:
        proc.terminate()
        proc.wait(timeout=10)
