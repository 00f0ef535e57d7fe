"""cmake --install into a temporary prefix: the program, a manual page that
man renders without warnings, and completion of the command words."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import VERSION


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    root = tmp_path_factory.mktemp("prefix")
    build = Path(os.environ["NEMTA_BIN"]).parent
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(root)], check=True,
                   capture_output=True)
    return root


def test_files_in_their_places(prefix):
    assert os.access(prefix / "bin" / "nemta", os.X_OK)
    r = subprocess.run([str(prefix / "bin" / "nemta"), "version"], capture_output=True)
    assert r.stdout == f"nemta {VERSION}\n".encode()
    assert (prefix / "share" / "man" / "man1" / "nemta.1").is_file()
    assert (prefix / "share" / "bash-completion" / "completions" / "nemta").is_file()
    assert (prefix / "share" / "zsh" / "site-functions" / "_nemta").is_file()


def test_manual_page_renders_without_warnings(prefix):
    page = prefix / "share" / "man" / "man1" / "nemta.1"
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    r = subprocess.run(["man", "--warnings", "-l", str(page)], capture_output=True, env=env)
    assert r.returncode == 0
    assert r.stderr == b""
    out = r.stdout.decode()
    for seen in ("nemta login", "nemta logout", "NEMTA_HOST", "NO_COLOR", "session.json",
                 "КОДЫ ВОЗВРАТА", "Ctrl+C"):
        assert seen in out, seen


def test_bash_completes_the_command_words(prefix):
    script = prefix / "share" / "bash-completion" / "completions" / "nemta"
    r = subprocess.run(["bash", "-c", f'source "{script}"; COMP_WORDS=(nemta lo); COMP_CWORD=1; '
                        '_nemta; printf "%s\\n" "${COMPREPLY[@]}"'],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["login", "logout"]


@pytest.mark.skipif(shutil.which("zsh") is None, reason="no zsh here")
def test_zsh_completion_parses(prefix):
    script = prefix / "share" / "zsh" / "site-functions" / "_nemta"
    assert subprocess.run(["zsh", "-n", str(script)]).returncode == 0
