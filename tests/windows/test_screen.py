"""nemta.exe under wine in tmux at 120x35, as a person at a Windows prompt
uses it: readable sign-in texts, then the chat screen drawn cell by cell
(wine's console shows escape sequences as text), a chat opened, a message
sent, the field's text in an editor of the user's (a batch file on the
console given back to it), the key help, and the terminal given back after
q. Programs and
libraries planted beside nemta.exe and in the current folder are never
started or loaded."""

import os
import re
import shutil
import subprocess
import sys
import time
import unicodedata
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from conftest import VERSION, Standin, Tmux  # noqa: E402
from test_console import standin  # noqa: E402,F401  (the fixture)

WINE_RUN = ROOT / "scripts" / "wine-run"


def columns(text):
    """The terminal columns a text takes: two for a wide character, none
    for a zero-width one."""
    width = 0
    for ch in text:
        if ch == "\u200b" or unicodedata.combining(ch) or ch == "\ufe0f":
            continue
        width += 2 if unicodedata.east_asian_width(ch) in "WF" else 1
    return width


def fakes(folder):
    """A powershell.exe, rundll32.exe and winhttp.dll that leave a mark."""
    for name in ("powershell.exe", "rundll32.exe"):
        shutil.copy(os.environ["NEMTA_FAKE_PROGRAM"], folder / name)
    shutil.copy(os.environ["NEMTA_FAKE_LIBRARY"], folder / "winhttp.dll")


EDITOR = """@echo off\r
echo %1> "%~dp0editor.log"\r
set /p LINE=Line: \r
>> %1 echo %LINE%\r
>> %1 echo second line\r
"""


def windows_path(path):
    """The path as wine's programs see it: Z: is the root folder."""
    return "Z:" + str(path).replace("/", "\\")


def forget_levels():
    """The chats' levels an earlier run of the same user left in the prefix."""
    prefix = Path(os.environ.get("WINEPREFIX", ROOT / "build-windows" / "wine"))
    for path in prefix.glob("drive_c/users/*/AppData/Roaming/nemta/levels.json"):
        path.unlink()


def test_sign_in_and_chat_screen(standin, tmp_path):
    forget_levels()
    service = Standin(standin, None)
    app, cwd = tmp_path / "app", tmp_path / "cwd"
    app.mkdir()
    cwd.mkdir()
    exe = app / "nemta.exe"
    shutil.copy(os.environ["NEMTA_EXE"], exe)
    fakes(app)
    fakes(cwd)
    (cwd / "powershell").mkdir()  # (a folder named like the bare command, too)
    (tmp_path / "editor.cmd").write_text(EDITOR, newline="")
    env = {"NEMTA_HOST": standin, "NEMTA_FAKE_MARKS": str(tmp_path / "marks"),
           "WINEDEBUG": "-all",
           # VISUAL wins: the planted program named by EDITOR never runs.
           "VISUAL": f"cmd /c {windows_path(tmp_path / 'editor.cmd')}",
           "EDITOR": windows_path(app / "powershell.exe")}
    screen = Tmux(env, cwd)
    try:
        screen.run(f"'{WINE_RUN}' '{exe}' login")
        screen.wait_for("Открыть чаты? [Enter]")
        text = screen.text()
        assert f"Nemta для терминала {VERSION}" in text
        assert "Вошёл как Ваня Петров (@vanya)" in text
        assert "\x1b" not in text and "[0m" not in text and "]8;" not in text and "←" not in text
        assert text.count("/login/app/confirm?code=") == 1, text
        screen.keys("Enter")

        screen.wait_until(lambda: "Аня Смирнова" in screen.text() and
                          "Nemta" in screen.lines()[0], "the chat screen")
        lines = screen.lines()
        assert lines[0].startswith(" Nemta  @vanya"), lines[0]
        assert "Выбери чат слева и нажми Enter" in screen.text()
        assert "↑↓ — чаты" in lines[34], lines[34]
        assert lines[1].startswith("▌ ● Аня Смирнова"), lines[1]
        assert "│" in lines[5]  # the divider between the two panes

        # A new message in a chat that is not open: a toast through PowerShell.
        service.control("chat", {"cid": "c_mama", "uid": "u_mama", "message": "Ужин готов"})
        service.control("event", {"type": "message", "cid": "c_mama", "uid": "u_mama",
                                  "name": "Мама"})
        screen.wait_for("Ужин готов")

        screen.keys("Enter")
        screen.wait_for("› Сообщение…")
        screen.type("Привет из Windows")
        screen.wait_for("› Привет из Windows")
        screen.keys("Enter")
        screen.wait_until(lambda: any(q["path"] == "/api/v1/send" for q in service.requests()),
                          "the message sent")
        screen.wait_for("› Сообщение…")

        # The user's editor has the console, with the user's buffer shown and
        # a line read as a prompt reads it; its text comes back. The file's
        # text ends its line, so lines the batch file appends are lines.
        screen.type("before")
        screen.wait_for("› before")
        screen.keys("M-e")
        screen.wait_for("Line:")
        assert "Аня Смирнова" not in screen.text()
        screen.type("from cmd")
        screen.keys("Enter")
        screen.wait_for("› before")
        screen.wait_for("  from cmd")
        screen.wait_for("  second line")
        given = (tmp_path / "editor.log").read_text().strip().strip('"')
        assert given.endswith("\\nemta-message.txt"), given
        prefix = Path(os.environ.get("WINEPREFIX", ROOT / "build-windows" / "wine"))
        folder = prefix / "drive_c" / given[3:].replace("\\", "/")
        assert folder.parent.name.startswith("nemta-") and not folder.parent.exists(), folder
        screen.keys("Enter")
        screen.wait_until(lambda: sum(q["path"] == "/api/v1/send" for q in service.requests()) == 2,
                          "the editor's text sent")
        screen.wait_for("› Сообщение…")

        # Wide characters and emoji take their two columns once, so the
        # row and every later change to it stay in place.
        service.control("chat", {"cid": "c_anya", "message": "✅ 日本語 ❤️ конец"})
        service.control("event", {"type": "message", "cid": "c_anya", "uid": "u_anya",
                                  "name": "Аня Смирнова"})
        screen.wait_for("конец")
        screen.type("日本")
        screen.wait_until(lambda: "› 日本" in screen.text().replace("\u200b", ""), "typed 日本")
        for line in screen.lines()[1:34]:
            assert columns(line[:line.index("│")]) == 38, screen.text()
        # (The list's preview may show it too, on the left of the divider.)
        row = next(line for line in screen.lines() if "конец" in line.split("│", 1)[-1])
        assert columns(row[:row.rindex("конец")]) == 38 + 3 + 13, row
        field = next(line for line in screen.lines() if "› 日" in line)
        assert columns(field[:field.index("› 日")]) == 38 + 2, field
        screen.keys("BSpace", "BSpace")
        screen.wait_for("› Сообщение…")

        screen.keys("Escape")
        screen.wait_for("↑↓ — чаты")
        # The notification mark, on and off, in one console cell; the
        # selected chat's level; a quiet hour, then until 9:00, in the header.
        def header_after(keys, pattern, what):
            if keys:
                screen.type(keys)
            screen.wait_until(lambda: re.search(pattern + "$", screen.lines()[0].rstrip()), what)
        header_after("", "онлайн  ♪", "the mark for notifications on")
        header_after("n", "онлайн  ×", "the mark for notifications off")
        header_after("n", "онлайн  ♪", "the mark for notifications on")
        screen.type("m")
        screen.wait_for("Уведомления чата: только упоминания")
        screen.wait_until(lambda: "Аня Смирнова @" in screen.lines()[1], "the level's mark")
        header_after("N", r"онлайн  × до \d\d:\d\d", "the quiet mark")
        header_after("N", "онлайн  × до 09:00", "quiet until 9:00")
        header_after("N", "онлайн  ♪", "notifications back on")
        screen.type("?")
        screen.wait_for("Клавиши Nemta")
        screen.keys("Escape")
        screen.wait_until(lambda: "Клавиши Nemta" not in screen.text(), "the help closed")
        screen.type("q")
        screen.wait_until(lambda: "exit=" in "".join(screen.lines()), "the end")
        assert "exit=0" in "".join(screen.lines())
        assert "Аня Смирнова" not in screen.text()  # the last frame is gone
        assert screen.flag("alternate_on") == "0"
        assert screen.flag("mouse_any_flag") == "0"
    finally:
        screen.close()
    sent = [q["body"] for q in service.requests() if q["path"] == "/api/v1/send"]
    assert "text=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82+%D0%B8%D0%B7+Windows" in sent[0]
    assert "text=before%0Afrom+cmd%0Asecond+line&" in sent[1] + "&", sent[1]
    # The sign-in opened the browser through rundll32, a toast went through
    # PowerShell and WinHTTP carried every request: the system's, never the
    # planted ones.
    assert not (tmp_path / "marks").exists(), (tmp_path / "marks").read_text()


def test_an_offline_start_shows_the_stored_list(tmp_path):
    """Signed in and the list and a chat seen once, then with the service
    gone: the stored list at once, marked as this computer's copy, and
    Ctrl+F in the list finds the stored chat's message."""
    proc = subprocess.Popen(["/usr/bin/python3", str(ROOT / "demo" / "server.py"), "--quiet",
                             "--auto-approve", "0"], stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    assert line.startswith("listening "), line
    screen = Tmux({"NEMTA_HOST": line.split()[1], "WINEDEBUG": "-all"}, tmp_path)
    exe = os.environ["NEMTA_EXE"]
    try:
        screen.run(f"'{WINE_RUN}' '{exe}' login")
        screen.wait_for("Открыть чаты? [Enter]")
        screen.keys("Enter")
        screen.wait_until(lambda: "Аня Смирнова" in screen.text() and
                          "онлайн" in screen.lines()[0], "the chat screen")
        screen.keys("Enter")
        screen.wait_for("И посмотри ещё вот это место")
        screen.keys("Escape")
        screen.wait_for("Enter — открыть")
        screen.type("q")
        screen.wait_until(lambda: "exit=" in "".join(screen.lines()), "the end")
        proc.terminate()
        proc.wait(timeout=10)
        screen.run("clear")
        screen.run(f"'{WINE_RUN}' '{exe}'")
        screen.wait_for("Нет связи — показано сохранённое")
        assert "без сокета · копия" in screen.lines()[0], screen.lines()[0]
        assert "Аня Смирнова" in screen.text()
        # The console gives Ctrl+F; the stored message is found, and opens.
        screen.keys("C-f")
        screen.wait_for("Найти:")
        screen.type("посмотр")
        screen.wait_for("Найдено 1 в сохранённом")
        assert any("Аня Смирнова" in line for line in screen.lines()[2:4]), screen.text()
        assert any("И посмотри ещё" in line for line in screen.lines()[2:4]), screen.text()
        screen.keys("Enter")
        screen.wait_until(lambda: any("│▌ И посмотри ещё вот это место" in line
                                      for line in screen.lines()), "the message selected")
        screen.type("q")
        screen.wait_until(lambda: "exit=0" in "".join(screen.lines()), "the end")
    finally:
        screen.close()
        proc.terminate()
        proc.wait(timeout=10)
