"""Shared pieces of the end-to-end tests: where the built program is and a
private, empty configuration folder for each test."""

import os
import subprocess

import pytest


@pytest.fixture
def nemta(tmp_path):
    """Runs the built program with a clean environment and its own config folder."""
    binary = os.environ["NEMTA_BIN"]

    def run(*args, env=None):
        base = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(tmp_path / "home"),
            "XDG_CONFIG_HOME": str(tmp_path / "config"),
            "NO_COLOR": "1",
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                base[name] = os.environ[name]
        base.update(env or {})
        return subprocess.run([binary, *args], env=base, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=30)

    return run


@pytest.fixture
def default_host():
    return os.environ["NEMTA_DEFAULT_HOST"]
