#!/usr/bin/python3
"""Runs the Nemta service stand-in.

  python3 demo/server.py [--port N] [--auto-approve SECONDS] [--quiet]
                         [--extra-chats N] [--sessions FILE]

The first line on standard output is "listening http://127.0.0.1:PORT".
It needs aiohttp (Debian's python3-aiohttp); a python3 without it hands
over to /usr/bin/python3.
"""

import argparse
import asyncio
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    from aiohttp import web  # noqa: E402
except ImportError:
    # Another python3 first on PATH (a virtual environment, pyenv): Debian's
    # has python3-aiohttp, which scripts/setup installs.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath(
            "/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    sys.exit("server.py: needs aiohttp: sudo apt install python3-aiohttp (or scripts/setup)")

from standin.service import Service  # noqa: E402


async def main():
    parser = argparse.ArgumentParser(description="Nemta service stand-in")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--auto-approve", type=float, default=None, metavar="SECONDS",
                        help="approve every sign-in request after this many seconds")
    parser.add_argument("--expires-in", type=int, default=300,
                        help="lifetime of a sign-in request in seconds")
    parser.add_argument("--quiet", action="store_true",
                        help="no unprompted bot messages or calls")
    parser.add_argument("--extra-chats", type=int, default=0, metavar="N",
                        help="add N ordinary chats, to try a long chat list")
    parser.add_argument("--sessions", metavar="FILE",
                        help="keep signed-in sessions in FILE across runs")
    args = parser.parse_args()

    service = Service(auto_approve=args.auto_approve, quiet=args.quiet,
                      expires_in=args.expires_in, extra_chats=args.extra_chats,
                      sessions_file=args.sessions)
    runner = web.AppRunner(service.app(), access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, args.host, args.port)
    await site.start()
    port = site._server.sockets[0].getsockname()[1]
    print(f"listening http://{args.host}:{port}", flush=True)

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    await runner.cleanup()


if __name__ == "__main__":
    asyncio.run(main())
