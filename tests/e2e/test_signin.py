"""Browser sign-in, resume and sign-out of the real program against the
service stand-in, in a pseudo-terminal."""

import json
import os
import re
import stat

from conftest import VERSION, Tmux, base_env

BANNER = f"\n  Nemta для терминала {VERSION}\n\n"
TIMED_OUT = "✗ время на подтверждение вышло — запусти nemta login ещё раз"


def host(standin):
    return {"NEMTA_HOST": standin.url}


def test_approved_sign_in_saves_the_session(standin, console, browser, session_file):
    standin.control("login", {"auto_approve": 0})
    c = console("login", env=host(standin) | {"PATH": browser.path})
    c.expect("Открыть чаты")
    assert "  Открыл браузер. Подтверди вход на странице Nemta." in c.text
    assert "✓ Вошёл как Ваня Петров (@vanya)" in c.text
    opened = browser.opened()
    assert len(opened) == 1 and opened[0].startswith(f"{standin.url}/login/app/confirm?code=")

    saved = json.loads(session_file.read_text())
    assert saved["host"] == standin.url
    assert [c["name"] for c in saved["cookies"]] == ["nemta_session", "nemta_lang"]
    assert saved["user"] == {"id": "u_me", "username": "vanya", "name": "Ваня Петров"}
    assert "notify" not in saved
    assert stat.S_IMODE(os.stat(session_file).st_mode) == 0o600
    assert stat.S_IMODE(os.stat(session_file.parent).st_mode) == 0o700
    c.child.sendline("")
    c.expect("Аня Смирнова")  # the chat screen
    c.child.sendcontrol("c")
    assert c.finish() == 0


def test_into_a_pipe_no_spinner_frames_and_no_colours(standin, nemta):
    standin.control("login", {"auto_approve": 0})
    r = nemta(env=host(standin) | {"NO_COLOR": ""})
    out = r.stdout.decode()
    assert out.startswith(BANNER + "  Открой ссылку в браузере, где ты вошёл в Nemta, и подтверди вход:\n"
                          f"\n  {standin.url}/login/app/confirm?code=")
    assert "\n\n  Жду подтверждения… (Ctrl+C — отмена)\n\r  ✓ Вошёл как Ваня Петров (@vanya)\n\n" in out
    assert "\x1b" not in out


def test_no_color_spinner_bytes_on_a_terminal(standin, console):
    standin.control("login", {"auto_approve": 1})
    c = console("login", env=host(standin))
    c.expect("Открыть чаты")
    c.text = c.text.replace("\r\n", "\n")
    assert "  Жду подтверждения… (Ctrl+C — отмена)\n\r  ⠋ \r  ✓ Вошёл как Ваня Петров (@vanya)\n\n" in c.text
    assert "\x1b" not in c.text
    c.child.terminate(force=True)


def test_no_spinner_frame_stays_after_an_outcome_or_ctrl_c(standin, tmp_path):
    """What the user sees: neither the refusal nor the shell prompt after
    Ctrl+C has a spinner frame left on a line of its own."""
    env = base_env(tmp_path) | host(standin)
    tmux = Tmux(env, tmp_path, cols=100, rows=30)
    try:
        for poll, end in ((["pending", "pending", "denied"], None), ([], "C-c")):
            standin.control("login", {"auto_approve": None, "expires_in": 300, "poll": poll})
            tmux.keys("clear", "Enter")
            tmux.run(os.environ["NEMTA_BIN"])
            tmux.wait_for("⠙", timeout=20)
            if end:
                tmux.keys(end)
            # sh leaves out the rest of the line after an interrupt: the
            # prompt below the waiting line says the program has ended.
            tmux.wait_until(lambda: "#" in tmux.text().split("Ctrl+C — отмена")[-1],
                            "no prompt after the program", timeout=20)
            tmux.type("echo done$((1+1))")
            tmux.keys("Enter")
            tmux.wait_for("done2", timeout=20)
            assert not any(ch in tmux.text() for ch in "⠋⠙⠹⠸⠼⠴⠦⠧⠇⠏^"), tmux.text()
    finally:
        tmux.tmux("kill-server")


def test_sign_in_failures(standin, console, session_file):
    cases = [
        ({"poll": ["pending", "denied"]}, "✗ вход отклонён на сайте"),
        ({"poll": ["expired"]}, TIMED_OUT),
        ({"poll": ["missing"]}, TIMED_OUT),
        ({"expires_in": 0}, TIMED_OUT),
        ({"expires_in": 3, "poll": ["fail", "fail", "fail"]}, TIMED_OUT),
        ({"expires_in": 3, "poll": ["approved-no-claim"] * 3}, TIMED_OUT),
    ]
    for setup, want in cases:
        standin.control("login", {"expires_in": 300, "poll": []} | setup)
        standin.control("requests", method="DELETE")
        c = console(env=host(standin))
        status = c.finish()
        assert status == 1, setup
        assert c.text.startswith(BANNER), setup
        assert want in c.text, (setup, c.text)
        if setup.get("expires_in") == 0:
            assert "⠋" not in c.text
            assert "GET /login/app/poll" not in standin.paths()
        assert not session_file.exists()


def test_failed_claim(standin, console, session_file):
    standin.control("login", {"auto_approve": 0})
    standin.control("fail", {"mode": "500", "path": "/login/app/claim"})
    c = console(env=host(standin))
    assert c.finish() == 1
    assert "✗ не удалось завершить вход: ошибка сервера 500" in c.text
    assert not session_file.exists()


def test_login_word_with_input_at_its_end_goes_on(standin, nemta):
    standin.control("login", {"auto_approve": 0})
    r = nemta("login", env=host(standin))
    out = r.stdout.decode()
    assert "(@vanya)\n\n  Открыть чаты? [Enter] " in out
    # The chat run starts with a resume: one more me() after the sign-in's.
    assert standin.paths().count("GET /api/v1/me") == 2


def test_login_word_does_not_send_the_old_session(standin, nemta):
    standin.control("login", {"auto_approve": 0})
    nemta("login", env=host(standin))
    standin.control("requests", method="DELETE")
    nemta("login", env=host(standin))
    first = standin.requests()[0]
    assert first["path"] == "/api/v1/session"
    assert "nemta_session" not in first["headers"].get("Cookie", "")


def test_resume_after_the_session_ended_signs_in_again(standin, nemta, console):
    standin.control("login", {"auto_approve": 0})
    nemta("login", env=host(standin))
    standin.control("signout")
    c = console(env=host(standin))
    c.expect("Вошёл как")
    c.expect("Аня Смирнова")
    c.child.sendcontrol("c")
    assert c.finish() == 0
    assert c.text.replace("\r\n", "\n").startswith(
        "  Сессия закончилась — нужно войти заново.\n" + BANNER)


def test_logout_signs_out_only_a_working_session(standin, nemta, session_file):
    standin.control("login", {"auto_approve": 0})
    for case in ("valid", "rejected", "none"):
        if case != "none":
            nemta("login", env=host(standin))
        if case == "rejected":
            standin.control("signout")
        standin.control("requests", method="DELETE")
        r = nemta("logout", env=host(standin))
        assert r.returncode == 0
        assert r.stdout.decode() == "  Вышел. Сессия на этом компьютере удалена.\n"
        assert not session_file.exists()
        sent = standin.paths()
        assert ("POST /logout" in sent) == (case == "valid"), (case, sent)
        assert ("GET /api/v1/me" in sent) == (case != "none"), (case, sent)


def test_only_web_addresses_reach_the_browser(standin, nemta, browser):
    standin.control("login", {"auto_approve": 0, "confirm_url": "file:///etc/passwd"})
    r = nemta(env=host(standin) | {"PATH": browser.path})
    out = r.stdout.decode()
    assert "  Открой ссылку в браузере" in out
    assert "\n  file:///etc/passwd\n" in out
    assert browser.opened() == []


def test_service_texts_print_inert(standin, nemta):
    standin.control("user", {"name": "\x1b]0;pwned\x07Ваня", "username": "\x1b[2J"})
    standin.control("login", {"auto_approve": 0,
                              "confirm_url": "http://x/\x1b]52;c;aGk=\x07"})
    r = nemta(env=host(standin))
    out = r.stdout.decode()
    assert "\x1b" not in out and "\x07" not in out
    assert "Вошёл как \ufffd]0;pwned\ufffdВаня (@\ufffd[2J)" in out


def test_sign_in_address_is_a_link_only_where_a_terminal_takes_one(standin, console, browser):
    """In colour on a terminal the address is an OSC 8 hyperlink around the
    same characters; with TERM=dumb or NO_COLOR it is the bare address."""
    for extra, linked in (({"NO_COLOR": ""}, True), ({"NO_COLOR": "", "TERM": "dumb"}, False),
                          ({"NO_COLOR": "1"}, False)):
        standin.control("login", {"auto_approve": 0})
        c = console("login", env=host(standin) | {"PATH": browser.path} | extra)
        c.expect("Жду подтверждения")
        address = re.search(re.escape(standin.url) + r"/login/app/confirm\?code=[\w-]+",
                            c.text).group(0)
        link = f"\x1b]8;id=signin;{address}\x1b\\{address}\x1b]8;;\x1b\\"
        assert (link in c.text) == linked, extra
        assert address in c.text
        c.child.terminate(force=True)
