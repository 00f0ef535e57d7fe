"""Command words, exit statuses and the console texts of the entry."""

import socket

import pytest

from conftest import VERSION

USAGE = (
    f"Nemta для терминала {VERSION}\n\n"
    "  nemta            открыть чаты (при первом запуске — вход через сайт)\n"
    "  nemta login      войти заново\n"
    "  nemta logout     выйти на этом компьютере\n"
    "  nemta version    версия\n\n"
    "Переменные: NEMTA_HOST — другой сервер (по умолчанию {host}), NO_COLOR — без цвета.\n"
)


@pytest.mark.parametrize("args", [["version"], ["v"], ["--version"], ["-v"], ["version", "extra"]])
def test_version_line(nemta, args):
    r = nemta(*args)
    assert r.returncode == 0
    assert r.stdout == f"nemta {VERSION}\n".encode()
    assert r.stderr == b""


@pytest.mark.parametrize("args", [["help"], ["--help"], ["-h"], ["h"]])
def test_usage_on_request(nemta, default_host, args):
    r = nemta(*args)
    assert r.returncode == 0
    assert r.stdout.decode() == USAGE.format(host=default_host)


@pytest.mark.parametrize("word", ["x", "Help", "vv", "logins", "-x", "--Version", "/?"])
def test_unknown_word_prints_usage_and_exits_2(nemta, default_host, word):
    r = nemta(word)
    assert r.returncode == 2
    assert r.stdout.decode() == USAGE.format(host=default_host)
    assert r.stderr == b""


def test_usage_names_built_in_address_even_with_nemta_host(nemta, default_host):
    r = nemta("help", env={"NEMTA_HOST": "http://127.0.0.1:9"})
    assert r.stdout.decode() == USAGE.format(host=default_host)


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.mark.parametrize("args", [[], [""], ["-"], ["--"], ["login"]])
def test_unreachable_service_fails_after_the_banner(nemta, args):
    port = closed_port()
    r = nemta(*args, env={"NEMTA_HOST": f"http://127.0.0.1:{port}"})
    assert r.returncode == 1
    assert r.stdout == f"\n  Nemta для терминала {VERSION}\n\n".encode()
    assert r.stderr.decode() == f"\n  ✗ не удалось начать вход: нет связи с 127.0.0.1:{port}\n\n"


def test_logout_without_a_session(nemta):
    r = nemta("logout")
    assert r.returncode == 0
    assert r.stdout.decode() == "  Вышел. Сессия на этом компьютере удалена.\n"


def test_fail_is_coloured_only_on_a_terminal_and_unless_no_color(nemta, console):
    text = "неверный адрес сервера: \"nemta.example\""
    r = nemta(env={"NO_COLOR": "", "NEMTA_HOST": "nemta.example"})
    assert r.returncode == 1
    assert r.stderr.decode() == f"\n  ✗ {text}\n\n"
    for no_color, want in (("", f"\n  \x1b[38;5;203m✗\x1b[0m {text}\n\n"), ("1", f"\n  ✗ {text}\n\n")):
        c = console(env={"NO_COLOR": no_color, "NEMTA_HOST": "nemta.example"})
        assert c.finish() == 1
        assert c.text == want, no_color
