"""Writing in the real program against the service stand-in: messages of
several lines from the keys and from a paste, and the user's editor."""

import json
import os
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


EDITOR = r'''
import json, os, stat, subprocess, sys, urllib.request

path = sys.argv[-1]
log, url = os.environ["EDITOR_LOG"], os.environ["EDITOR_STANDIN"]
runs = json.load(open(log)) if os.path.exists(log) else []
st, folder = os.stat(path), os.stat(os.path.dirname(path))
runs.append({
    "argv": sys.argv[1:], "path": path, "text": open(path, encoding="utf-8").read(),
    "mode": stat.S_IMODE(st.st_mode), "folder": stat.S_IMODE(folder.st_mode),
    "stty": subprocess.run(["stty", "-a"], capture_output=True, text=True).stdout,
})
json.dump(runs, open(log, "w"))
if len(runs) == 1:
    # A message while the editor has the terminal: it must not be lost.
    for what, body in (("chat", {"cid": "c_mama", "uid": "u_mama", "message": "Пока ты писал"}),
                       ("event", {"type": "message", "cid": "c_mama", "uid": "u_mama",
                                  "name": "Мама"})):
        urllib.request.urlopen(urllib.request.Request(
            f"{url}/_control/{what}", data=json.dumps(body).encode(), method="POST",
            headers={"Content-Type": "application/json"}), timeout=10).read()
    with open(path, "w", encoding="utf-8") as f:
        f.write("из редактора\nвторая строка\n")
    sys.exit(0)
sys.exit(3)
'''


def test_the_users_editor(tmp_path, standin, nemta):
    """The field's text goes to $VISUAL (not $EDITOR) in a private file, on a
    terminal in its normal mode; what it writes comes back into the field and
    is sent with Enter; a message that arrives meanwhile is there afterwards;
    an editor that fails leaves the field and says so."""
    signed_in(tmp_path, standin, nemta)
    script = tmp_path / "editor.py"
    script.write_text(EDITOR)
    log = tmp_path / "editor.json"
    marker = tmp_path / "wrong-editor"
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    app = App(tmp_path, standin, env={
        "VISUAL": f"/usr/bin/python3 {script} --wait",
        "EDITOR": f"touch {marker}",
        "EDITOR_LOG": str(log), "EDITOR_STANDIN": standin.url,
        "XDG_RUNTIME_DIR": str(runtime),
    })
    app.wait_for("Аня Смирнова")
    app.wait_for("● онлайн")
    app.send("\r")
    app.wait_for("› Сообщение…")
    app.send("старый текст")
    app.wait_for("› старый текст")
    app.send("\x1be")  # Alt+E
    app.wait_for("  вторая строка")
    assert [r.strip() for r in field_rows(app)] == ["› из редактора", "вторая строка"]
    app.wait_for("Пока ты писал")  # the list caught the message that came meanwhile

    [run] = json.loads(log.read_text())
    assert run["argv"] == ["--wait", run["path"]]
    assert run["path"].startswith(str(runtime) + "/nemta-")
    assert run["path"].endswith("/nemta-message.txt")
    assert run["text"] == "старый текст\n"  # its line ended, as editors write it
    assert (run["mode"], run["folder"]) == (0o600, 0o700)
    flags = run["stty"].split()
    assert "icanon" in flags and "echo" in flags, run["stty"]
    assert not os.path.exists(run["path"]) and list(runtime.iterdir()) == []
    assert not marker.exists()
    assert "из редактора\nвторая строка" not in sent_texts(standin)  # not sent by itself

    app.send("\r")
    app.wait_until(lambda: "из редактора\nвторая строка" in sent_texts(standin), "the text sent")
    app.wait_until(lambda: len(field_rows(app)) == 1, "the field back to one row")

    app.send("снова")
    app.send("\x18\x05")  # Ctrl+X Ctrl+E
    app.wait_for("Редактор завершился с ошибкой (код 3)")
    assert [r.strip() for r in field_rows(app)] == ["› снова"]
    assert len(json.loads(log.read_text())) == 2 and list(runtime.iterdir()) == []
    app.send("\x03")
    assert app.finish() == 0
