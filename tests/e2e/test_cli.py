"""Command words, exit statuses and the console texts of the entry."""

import pytest

USAGE = (
    "Nemta для терминала 0.1.1\n\n"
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
    assert r.stdout == b"nemta 0.1.1\n"
    assert r.stderr == b""


@pytest.mark.parametrize("args", [["help"], ["--help"], ["-h"], ["h"]])
def test_usage_on_request(nemta, default_host, args):
    r = nemta(*args)
    assert r.returncode == 0
    assert r.stdout.decode() == USAGE.format(host=default_host)


@pytest.mark.parametrize("word", ["x", "Help", "vv", "logins", "-x", "--Version"])
def test_unknown_word_prints_usage_and_exits_2(nemta, default_host, word):
    r = nemta(word)
    assert r.returncode == 2
    assert r.stdout.decode() == USAGE.format(host=default_host)
    assert r.stderr == b""


def test_usage_names_built_in_address_even_with_nemta_host(nemta, default_host):
    r = nemta("help", env={"NEMTA_HOST": "http://127.0.0.1:9"})
    assert r.stdout.decode() == USAGE.format(host=default_host)


@pytest.mark.parametrize("args", [[], [""], ["-"], ["--"], ["login"], ["logout"]])
def test_words_not_built_yet_fail_clearly(nemta, args):
    r = nemta(*args)
    assert r.returncode == 1
    assert r.stdout == b""
    err = r.stderr.decode()
    assert err.startswith("\n  ✗ ") and err.endswith("\n\n")
    assert "\x1b" not in err


def test_fail_is_coloured_unless_no_color(nemta):
    r = nemta("login", env={"NO_COLOR": ""})
    assert r.stderr.startswith(b"\n  \x1b[38;5;203m\xe2\x9c\x97\x1b[0m ")
