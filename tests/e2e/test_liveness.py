"""The header's connection state against a service that stops answering:
the stand-in paused with SIGSTOP (its kernel keeps every connection open)
turns "● онлайн" into "○ без сокета" within the socket's quiet check, and
it comes back once the stand-in goes on."""

import os
import signal

from conftest import App, signed_in


def test_a_paused_service_flips_the_header_and_comes_back(tmp_path, standin, nemta):
    signed_in(tmp_path, standin, nemta)
    app = App(tmp_path, standin)
    # As long as the later waits: on a loaded machine the first connection
    # can take longer than the default, and it is not what is tested here.
    app.wait_for("● онлайн", timeout=60)
    os.kill(standin.proc.pid, signal.SIGSTOP)
    try:
        # 30 s without a frame, then 10 s for the ping's answer.
        app.wait_for("○ без сокета", timeout=45)
    finally:
        os.kill(standin.proc.pid, signal.SIGCONT)
    app.wait_for("● онлайн", timeout=60)
    app.send("\x03")
