"""What was typed is never lost, however nemta ends or pauses: a signal from
outside (the terminal closing, a kill), a second instance on the same
configuration, a paste over the limit, Ctrl+Z and the shell's fg."""

import json
import os
import signal
import termios
import time

import pexpect
import pytest

from conftest import App, base_env, signed_in
from test_drafts import click_row


def drafts_file(tmp_path):
    return tmp_path / "config" / "nemta" / "drafts.json"


def saved_drafts(tmp_path):
    path = drafts_file(tmp_path)
    if not path.exists():
        return {}
    return {cid: d["text"] for cid, d in json.loads(path.read_text())["chats"].items()}


def wait_for_drafts(app, tmp_path, want):
    """The drafts file as wanted: it is written by a thread of its own, just
    after the screen shows the draft."""
    app.wait_until(lambda: sorted(saved_drafts(tmp_path).values()) == sorted(want),
                   f"drafts.json holds {want}, not {saved_drafts(tmp_path)}")


def open_chat(app, title, first_line):
    app.wait_for(title)
    click_row(app, title)
    app.wait_for(first_line)


def reply_with_draft(app, text):
    """In the open chat: a reply to the last message, and text in the field."""
    app.send("\t")
    app.wait_for("↑↓ — сообщение")
    app.send("r")
    app.wait_for("↪ Ответ")
    app.send(text)
    app.wait_for(f"› {text}")


def process_state(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


@pytest.mark.parametrize("sig", [signal.SIGHUP, signal.SIGTERM])
def test_a_signal_from_outside_keeps_the_draft(tmp_path, standin, nemta, sig):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    open_chat(app, "Аня Смирнова", "И посмотри ещё вот это место")
    reply_with_draft(app, "До сигнала")

    seen = len(app.raw)
    started = time.time()
    app.child.kill(sig)
    while app.pump():
        assert time.time() - started < 2, "still running 2 s after the signal"
    after = app.raw[seen:]
    assert "\x1b[?1049l" in after and "\x1b[?1002l" in after and "\x1b[?25h" in after
    app.child.close()
    assert app.child.signalstatus == sig  # it ends by the signal, once the draft is saved

    app = App(tmp_path, standin)
    app.wait_for("Черновик: До сигнала")
    click_row(app, "Аня Смирнова")
    app.wait_for("› До сигнала")
    app.wait_for("↪ Ответ Аня Смирнова")
    app.send("\x03")
    assert app.finish() == 0


def test_two_instances_keep_each_others_drafts(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    a = App(tmp_path, standin)
    b = App(tmp_path, standin)
    open_chat(a, "Мама", "› Сообщение…")
    open_chat(b, "Аня Смирнова", "И посмотри ещё вот это место")

    a.send("A: мама")
    a.wait_for("› A: мама")
    a.send("\x1b")
    a.wait_for("Черновик: A: мама")
    b.send("B: аня")
    b.wait_for("› B: аня")
    b.send("\x1b")
    b.wait_for("Черновик: B: аня")
    wait_for_drafts(b, tmp_path, ["A: мама", "B: аня"])

    # The same chat in both: the later save keeps it, the other chat stays.
    click_row(a, "Аня Смирнова")
    a.wait_for("И посмотри ещё вот это место")
    a.send("A: аня, позже")
    a.wait_for("› A: аня, позже")
    a.send("\x1b")
    a.wait_for("Черновик: A: аня, позже")
    wait_for_drafts(a, tmp_path, ["A: аня, позже", "A: мама"])
    for app in (a, b):
        app.send("\x03")
        assert app.finish() == 0
    assert sorted(saved_drafts(tmp_path).values()) == ["A: аня, позже", "A: мама"]

    c = App(tmp_path, standin)
    c.wait_for("Черновик: A: мама")
    c.wait_for("Черновик: A: аня, позже")
    c.send("\x03")
    assert c.finish() == 0


def test_a_paste_over_the_limit_is_said(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    open_chat(app, "Мама", "› Сообщение…")
    app.write_all(("\x1b[200~" + "я" * 5000 + "\x1b[201~").encode())
    app.wait_for("Не вошло 1000 знаков: в сообщении не больше 4000")
    app.send("ю")
    app.wait_for("Не вошёл 1 знак: в сообщении не больше 4000")
    app.send("\x1b")
    app.wait_for("Черновик: яяя")
    wait_for_drafts(app, tmp_path, ["я" * 4000])
    app.send("\x03")
    assert app.finish() == 0


@pytest.mark.parametrize("how", ["ctrl+z", "SIGTSTP"])
def test_a_stop_gives_the_terminal_back_and_fg_takes_it_again(tmp_path, standin, nemta, how):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    open_chat(app, "Мама", "› Сообщение…")
    app.send("до паузы")
    app.wait_for("› до паузы")
    pid = app.child.pid
    fd = app.child.child_fd

    seen = len(app.raw)
    if how == "ctrl+z":
        app.send("\x1a")
    else:
        os.kill(pid, signal.SIGTSTP)
    app.wait_until(lambda: process_state(pid) == "T", "the process is not stopped")
    app.pump()
    left = app.raw[seen:]
    assert "\x1b[?1049l" in left and "\x1b[?1002l" in left and "\x1b[?2004l" in left
    lflag = termios.tcgetattr(fd)[3]
    assert lflag & termios.ECHO and lflag & termios.ICANON  # the terminal as it was
    assert list(saved_drafts(tmp_path).values()) == ["до паузы"]

    app.screen.reset()
    seen = len(app.raw)
    os.kill(pid, signal.SIGCONT)
    app.wait_until(lambda: process_state(pid) != "T", "the process did not go on")
    app.wait_for("› до паузы")  # drawn whole on a cleared screen
    app.wait_for("Мама")
    assert "\x1b[?1049h" in app.raw[seen:]
    lflag = termios.tcgetattr(fd)[3]
    assert not lflag & termios.ECHO and not lflag & termios.ICANON
    app.send("!")  # at once: no echo, no Enter
    app.wait_for("› до паузы!")
    app.send("\x03")
    assert app.finish() == 0


def test_ctrl_z_under_a_wrapper_stops_the_whole_job(tmp_path, standin, nemta):
    """An interactive shell runs nemta under a script, as scripts/demo does:
    Ctrl+Z stops the script and nemta as one job, the shell prompts again,
    and fg brings both back."""
    signed_in(tmp_path, standin, nemta)
    wrapper = tmp_path / "wrapper.sh"
    wrapper.write_text(f"#!/bin/sh\n'{os.environ['NEMTA_BIN']}'\necho wrapper-went-on\n")
    wrapper.chmod(0o755)
    env = base_env(tmp_path) | {"NEMTA_HOST": standin.url, "PS1": "shell> "}
    shell = pexpect.spawn("/bin/bash", ["--norc", "--noprofile", "-i"], env=env,
                          encoding="utf-8", dimensions=(30, 100))
    try:
        shell.expect("shell> ", timeout=10)
        shell.sendline(str(wrapper))
        shell.expect("Аня Смирнова", timeout=20)
        shell.send("\x1a")
        shell.expect("shell> ", timeout=10)  # the job stopped, the prompt back
        shell.sendline("jobs -l")
        shell.expect("Stopped", timeout=10)
        # Typed before the prompt, a line may be dropped as the shell takes
        # the terminal back.
        shell.expect("shell> ", timeout=10)
        shell.sendline("fg")
        shell.expect("Аня Смирнова", timeout=20)
        shell.send("\x03")
        shell.expect("wrapper-went-on", timeout=20)
        shell.expect("shell> ", timeout=10)
    finally:
        shell.terminate(force=True)
