"""The service: sessions and CSRF tokens, the sign-in requests, the chat
API, the live socket, the bots and the control interface for tests."""

import asyncio
import gc
import html
import json
import os
import random
import secrets
import time

from aiohttp import WSMsgType, web

from . import data

SESSION_COOKIE = "nemta_session"

BOT_REPLIES = [
    "Понял, спасибо!",
    "Хорошо, договорились 👍",
    "Сейчас посмотрю",
    "Ага, завтра обсудим",
    "Отличная мысль!",
]
BOT_OPENERS = [
    "Ты тут?",
    "Глянь, пожалуйста, когда будет минутка",
    "Кстати, встреча переносится на час",
    "😂",
]


class Service:
    def __init__(self, auto_approve=None, quiet=False, expires_in=300, extra_chats=0,
                 sessions_file=None):
        self.auto_approve = auto_approve  # seconds, or None
        self.quiet = quiet  # no unprompted bot activity
        self.expires_in = expires_in
        self.me = dict(data.ME)
        self.chats = data.build_chats() + data.extra_chats(extra_chats)
        self.chat_list = None  # the encoded list, until a chat changes
        if extra_chats:
            self.encoded_list()
            # The many objects made are there to stay: no collection of them
            # in the middle of a measured request.
            gc.collect()
            gc.freeze()
        self.sessions = {}  # sid -> {"user": uid or None, "csrf": str, "ws": str}
        # Signed-in sessions kept across runs, so that a second demo run
        # goes straight to the chats.
        self.sessions_file = sessions_file
        if sessions_file:
            try:
                with open(sessions_file, encoding="utf-8") as f:
                    self.sessions = {sid: s for sid, s in json.load(f).items()
                                     if isinstance(s, dict) and s.get("user")}
            except (OSError, ValueError, AttributeError):
                self.sessions = {}
        self.logins = {}  # code -> sign-in request
        self.claims = {}  # claim token -> code
        self.sockets = set()
        self.requests = []  # what clients sent, for tests
        self.failures = []  # pending injected failures
        self.poll_script = []  # statuses the next polls give, for tests
        self.confirm_url = None  # overrides the confirmation address, for tests
        self.tasks = set()

    # --- helpers -----------------------------------------------------------

    def spawn(self, coro):
        task = asyncio.ensure_future(coro)
        self.tasks.add(task)
        task.add_done_callback(self.tasks.discard)

    def session_of(self, request):
        return self.sessions.get(request.cookies.get(SESSION_COOKIE, ""))

    def new_session(self, user=None):
        sid = secrets.token_urlsafe(18)
        self.sessions[sid] = {"user": user, "csrf": secrets.token_urlsafe(12),
                              "ws": secrets.token_urlsafe(12) + "+/="}
        if user:
            self.keep_sessions()
        return sid

    def keep_sessions(self):
        if not self.sessions_file:
            return
        kept = {sid: s for sid, s in self.sessions.items() if s["user"]}
        tmp = self.sessions_file + ".tmp"
        with open(os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w",
                  encoding="utf-8") as f:
            json.dump(kept, f)
        os.replace(tmp, self.sessions_file)

    def answer(self, request, payload, status=200):
        sess = self.session_of(request)
        if sess is not None:
            payload = dict(payload, csrf=sess["csrf"])
        return web.json_response(payload, status=status,
                                 dumps=lambda v: json.dumps(v, ensure_ascii=False))

    def auth_error(self, request):
        return self.answer(request, {"ok": False, "error": "auth",
                                     "message": "Нужно войти заново"})

    def signed_in(self, request):
        sess = self.session_of(request)
        return sess is not None and sess["user"] is not None

    async def form(self, request):
        """The form of a POST, or None when its CSRF token is wrong."""
        form = await request.post()
        sess = self.session_of(request)
        if sess is None:
            return None
        if form.get("_csrf") != sess["csrf"] or request.headers.get("X-CSRF-Token") != sess["csrf"]:
            return None
        return form

    def csrf_error(self, request):
        return self.answer(request, {"ok": False, "error": "csrf",
                                     "message": "Страница устарела, обновите её"}, status=403)

    def chat(self, cid):
        return next((c for c in self.chats if c["id"] == cid), None)

    def chat_entry(self, c):
        last = c["messages"][-1] if c["messages"] else None
        preview = ""
        if last:
            preview = last["text"] or {
                "voice": "Голосовое сообщение", "image": "Фото", "video": "Видео",
                "gif": "GIF", "circle": "Видеосообщение", "sticker": "Стикер",
            }.get(last["media"][0]["type"] if last["media"] else "", "")
        return {
            "id": c["id"], "title": c["title"], "kind": c["kind"], "is_group": c["is_group"],
            "peer": c["peer"], "preview": preview, "last_id": last["id"] if last else "",
            "last_mine": bool(last and last["sender_id"] == self.me["id"]),
            "last_ts": last["ts"] if last else 0, "unread": c["unread"], "muted": c["muted"],
            "pinned": c["pinned"], "draft": c["draft"], "can_send": c["can_send"],
        }

    async def push(self, event):
        text = json.dumps(event, ensure_ascii=False)
        for ws in list(self.sockets):
            try:
                await ws.send_str(text)
            except Exception:  # a socket that went away
                self.sockets.discard(ws)

    # --- sign-in -----------------------------------------------------------

    async def session_probe(self, request):
        response_session = self.session_of(request)
        if response_session is None:
            sid = self.new_session()
            resp = web.json_response({"signed_in": False,
                                      "csrf": self.sessions[sid]["csrf"]})
            resp.set_cookie(SESSION_COOKIE, sid, path="/", httponly=True)
            return resp
        return self.answer(request, {"signed_in": response_session["user"] is not None})

    async def login_start(self, request):
        if await self.form(request) is None:
            return self.csrf_error(request)
        code = secrets.token_hex(4).upper()
        req = {"code": code, "secret": secrets.token_urlsafe(16), "status": "pending",
               "claim": "", "deadline": time.time() + self.expires_in,
               "agent": request.headers.get("User-Agent", "")}
        self.logins[code] = req
        base = f"{request.scheme}://{request.host}"
        confirm = self.confirm_url or f"{base}/login/app/confirm?code={code}"
        if self.auto_approve is not None:
            self.spawn(self.approve_later(code, self.auto_approve))
        return self.answer(request, {"code": code, "poll_secret": req["secret"],
                                     "confirm_url": confirm, "expires_in": self.expires_in})

    async def approve_later(self, code, seconds):
        await asyncio.sleep(seconds)
        self.decide(code, "approved")

    def decide(self, code, status):
        req = self.logins.get(code)
        if req is None or req["status"] != "pending":
            return False
        req["status"] = status
        if status == "approved":
            req["claim"] = secrets.token_urlsafe(18) + "+/"
            self.claims[req["claim"]] = code
        return True

    async def login_poll(self, request):
        code = request.query.get("code", "")
        secret = request.query.get("secret", "")
        if self.poll_script:
            scripted = self.poll_script.pop(0)
            if scripted == "fail":
                return web.Response(status=500, text="<html>Ошибка</html>",
                                    content_type="text/html")
            if scripted == "approved-no-claim":
                return self.answer(request, {"status": "approved", "claim": ""})
            if scripted == "approved":
                self.decide(code, "approved")
            elif scripted != "pending":
                return self.answer(request, {"status": scripted})
        req = self.logins.get(code)
        if req is None or req["secret"] != secret:
            return self.answer(request, {"status": "missing"})
        if req["status"] == "pending" and time.time() > req["deadline"]:
            req["status"] = "expired"
        return self.answer(request, {"status": req["status"], "claim": req["claim"]})

    async def login_claim(self, request):
        code = self.claims.pop(request.query.get("token", ""), None)
        if code is None:
            return web.Response(status=400, text="<html>Неверный токен</html>",
                                content_type="text/html")
        sid = self.new_session(user=self.me["id"])
        resp = web.Response(status=302, text="<html>Готово</html>", content_type="text/html",
                            headers={"Location": "/"})
        resp.set_cookie(SESSION_COOKIE, sid, path="/", httponly=True)
        resp.set_cookie("nemta_lang", "ru", path="/")
        return resp

    async def confirm_page(self, request):
        code = request.query.get("code", "")
        req = self.logins.get(code)
        if req is None:
            body = "<p>Запрос на вход не найден или устарел.</p>"
        elif req["status"] != "pending":
            body = "<p>Этот запрос уже обработан. Можно вернуться в терминал.</p>"
        else:
            body = f"""
<p>Терминальный клиент просит войти в ваш аккаунт
<b>{html.escape(self.me['name'])}</b> (@{html.escape(self.me['username'])}).</p>
<p>Код запроса: <b>{html.escape(code)}</b><br>
Программа: <code>{html.escape(req['agent'])}</code></p>
<form method="post" action="/login/app/confirm">
<input type="hidden" name="code" value="{html.escape(code)}">
<button name="action" value="approve">Разрешить вход</button>
<button name="action" value="deny">Отклонить</button>
</form>"""
        return web.Response(text=PAGE.format(body=body), content_type="text/html")

    async def confirm_post(self, request):
        form = await request.post()
        status = "approved" if form.get("action") == "approve" else "denied"
        ok = self.decide(form.get("code", ""), status)
        if not ok:
            text = "<p>Запрос уже обработан или устарел.</p>"
        elif status == "approved":
            text = "<p>Вход разрешён. Вернитесь в терминал.</p>"
        else:
            text = "<p>Вход отклонён.</p>"
        return web.Response(text=PAGE.format(body=text), content_type="text/html")

    async def logout(self, request):
        if await self.form(request) is None:
            return self.csrf_error(request)
        sess = self.session_of(request)
        if sess is not None:
            sess["user"] = None
            self.keep_sessions()
        return web.Response(status=302, headers={"Location": "/"}, text="")

    # --- the chat API ------------------------------------------------------

    async def me_view(self, request):
        if not self.signed_in(request):
            return self.auth_error(request)
        sess = self.session_of(request)
        ws_url = f"ws://{request.host}/ws"
        return self.answer(request, {"user": self.me, "ws_token": sess["ws"], "ws_url": ws_url})

    async def chats_view(self, request):
        if not self.signed_in(request):
            return self.auth_error(request)
        # Encoded once until a chat changes, so that a long list costs the
        # stand-in little of the client's measured start-up.
        csrf = json.dumps(self.session_of(request)["csrf"]).encode()
        parts = (b'{"chats": ', self.encoded_list(), b', "csrf": ' + csrf + b"}")
        # What this answer said of the demo's own chats, for tests to check
        # the client against.
        if "record" in request:
            request["record"]["unread"] = {c["id"]: c["unread"] for c in self.chats
                                           if not c["id"].startswith("c_x")}
        # Written in parts: joining them would copy the whole list again.
        response = web.StreamResponse(headers={"Content-Type": "application/json; charset=utf-8"})
        response.content_length = sum(len(p) for p in parts)
        await response.prepare(request)
        for part in parts:
            await response.write(part)
        await response.write_eof()
        return response

    def encoded_list(self):
        if self.chat_list is None:
            entries = [self.chat_entry(c) for c in self.chats]
            entries.sort(key=lambda e: (not e["pinned"], -e["last_ts"]))
            self.chat_list = json.dumps(entries, ensure_ascii=False).encode()
        return self.chat_list

    async def messages_view(self, request):
        if not self.signed_in(request):
            return self.auth_error(request)
        c = self.chat(request.query.get("cid", ""))
        if c is None:
            return self.answer(request, {"ok": False, "error": "not_found",
                                         "message": "Чат не найден"})
        limit = int(request.query.get("limit", "60") or 60)
        msgs = c["messages"]
        before = request.query.get("before", "")
        if before:
            idx = next((i for i, m in enumerate(msgs) if m["id"] == before), len(msgs))
            msgs = msgs[:idx]
        page = msgs[-limit:]
        senders = {m["sender_id"] for m in page}
        senders |= {m["reply"]["sender_id"] for m in page if m.get("reply")}
        peer = None
        if c["peer"]:
            peer = {"online": c["peer"]["online"], "presence": c["presence"]}
        head = {"id": c["id"], "title": c["title"], "is_group": c["is_group"],
                "members": c["members"], "can_send": c["can_send"], "peer": peer}
        return self.answer(request, {
            "chat": head, "messages": page,
            "users": {u: data.USERS.get(u, {"id": u, "username": "", "name": ""})
                      | ({"name": self.me["name"], "username": self.me["username"]}
                         if u == self.me["id"] else {})
                      for u in senders},
            "peer_read_ts": int(time.time()) - 60, "has_more": len(msgs) > limit,
        })

    async def signed_form(self, request):
        """The form of a signed-in POST, or the error answer to give."""
        if not self.signed_in(request):
            return None, self.auth_error(request)
        form = await self.form(request)
        if form is None:
            return None, self.csrf_error(request)
        return form, None

    async def send_view(self, request):
        form, error = await self.signed_form(request)
        if error is not None:
            return error
        c = self.chat(form.get("cid", ""))
        if c is None:
            return self.answer(request, {"ok": False, "message": "Чат не найден"})
        if not c["can_send"]:
            return self.answer(request, {"ok": False, "message": "В этот чат нельзя писать"})
        text = form.get("text", "")
        if not text.strip():
            return self.answer(request, {"ok": False, "message": "Пустое сообщение"})
        extra = {}
        reply_to = form.get("reply_to", "")
        if reply_to:
            orig = next((m for m in c["messages"] if m["id"] == reply_to), None)
            if orig is not None:
                extra["reply"] = {"id": orig["id"], "sender_id": orig["sender_id"],
                                  "text": orig["text"], "kind": orig["kind"]}
        c["messages"].append(data.message(self.me["id"], text, **extra))
        c["draft"] = ""
        self.chat_list = None
        if c["bot"]:
            self.spawn(self.bot_answers(c))
        return self.answer(request, {"ok": True, "id": c["messages"][-1]["id"]})

    async def read_view(self, request):
        form, error = await self.signed_form(request)
        if error is not None:
            return error
        c = self.chat(form.get("cid", ""))
        if c is not None:
            c["unread"] = 0
            self.chat_list = None
        return self.answer(request, {"ok": True})

    # --- the live socket ---------------------------------------------------

    async def socket(self, request):
        # The client sends the token as it is, unescaped: compare it raw.
        raw = request.rel_url.raw_query_string
        token = raw[2:] if raw.startswith("t=") else ""
        if not any(s["ws"] == token and s["user"] for s in self.sessions.values()):
            return web.Response(status=401, text="bad token")
        ws = web.WebSocketResponse(heartbeat=30)
        await ws.prepare(request)
        self.sockets.add(ws)
        try:
            async for msg in ws:
                if msg.type in (WSMsgType.ERROR, WSMsgType.CLOSE):
                    break
        finally:
            self.sockets.discard(ws)
        return ws

    # --- bots --------------------------------------------------------------

    async def bot_answers(self, c):
        bot = c["bot"]
        user = data.USERS[bot]
        await asyncio.sleep(0.6)
        await self.push({"type": "typing", "cid": c["id"], "uid": bot, "name": user["name"]})
        await asyncio.sleep(2.0)
        self.bot_writes(c, bot, random.choice(BOT_REPLIES))
        await self.push({"type": "message", "cid": c["id"], "uid": bot, "name": user["name"]})

    def bot_writes(self, c, bot, text):
        c["messages"].append(data.message(bot, text))
        c["unread"] += 1
        self.chat_list = None

    async def idle_bots(self):
        while True:
            await asyncio.sleep(random.uniform(25, 50))
            c = random.choice([c for c in self.chats if c["bot"]])
            user = data.USERS[c["bot"]]
            if random.random() < 0.2:
                await self.push({"type": "call", "cid": c["id"], "uid": c["bot"],
                                 "name": user["name"]})
                continue
            await self.push({"type": "typing", "cid": c["id"], "uid": c["bot"],
                             "name": user["name"]})
            await asyncio.sleep(2.5)
            self.bot_writes(c, c["bot"], random.choice(BOT_OPENERS))
            await self.push({"type": "message", "cid": c["id"], "uid": c["bot"],
                             "name": user["name"]})

    async def stream(self, rate, seconds, cids):
        """A steady stream of events for a while, as a busy account sees:
        of every ten, six new messages (in turn in each of `cids`), three
        typing and one call."""
        start = loop_time = time.monotonic()
        n = 0
        while loop_time - start < seconds:
            c = self.chat(cids[n % len(cids)])
            uid = c["bot"] or "u_anya"
            name = data.USERS.get(uid, {}).get("name", "Кто-то")
            kind = n % 10
            if kind < 6:
                self.bot_writes(c, uid, f"Поток {n}")
                await self.push({"type": "message", "cid": c["id"], "uid": uid, "name": name})
            elif kind < 9:
                await self.push({"type": "typing", "cid": c["id"], "uid": uid, "name": name})
            else:
                await self.push({"type": "call", "cid": c["id"], "uid": uid, "name": name})
            n += 1
            loop_time = start + n / rate
            await asyncio.sleep(max(0.0, loop_time - time.monotonic()))

    # --- recording and injected failures -----------------------------------

    @web.middleware
    async def middleware(self, request, handler):
        if request.path.startswith("/_control/"):
            return await handler(request)
        body = await request.text() if request.can_read_body else ""
        record = {
            "method": request.method, "path": request.path_qs,
            "headers": dict(request.headers), "body": body,
            "start": time.monotonic(), "end": None,
        }
        self.requests.append(record)
        request["record"] = record
        try:
            for f in self.failures:
                if f["count"] > 0 and (not f.get("path") or f["path"] == request.path):
                    f["count"] -= 1
                    return await self.fail(request, f)
            return await handler(request)
        finally:
            record["end"] = time.monotonic()

    async def fail(self, request, f):
        mode = f["mode"]
        # A wait before any failure: a send held up while more are typed.
        if f.get("delay"):
            await asyncio.sleep(float(f["delay"]))
        if mode == "401":
            return web.Response(status=401, text="")
        if mode == "302":
            return web.Response(status=302, headers={"Location": "/login"},
                                text="<html><body>Войдите</body></html>",
                                content_type="text/html")
        if mode == "500":
            return web.Response(status=500, text="<html>Внутренняя ошибка</html>",
                                content_type="text/html")
        if mode == "drop":
            request.transport.close()
            raise asyncio.CancelledError()
        if mode == "slow":
            await asyncio.sleep(float(f.get("seconds", 30)))
        if mode == "lost":
            # Done, and the connection closed before the answer.
            await self.dispatch_after_failure(request)
            request.transport.close()
            raise asyncio.CancelledError()
        if mode == "done-slow":
            # Done, and the answer held back (past the client's time-out).
            answer = await self.dispatch_after_failure(request)
            await asyncio.sleep(float(f.get("seconds", 30)))
            return answer
        return await self.dispatch_after_failure(request)

    async def dispatch_after_failure(self, request):
        match = await request.app.router.resolve(request)
        return await match.handler(request)

    # --- control interface -------------------------------------------------

    async def control(self, request):
        what = request.match_info["what"]
        body = await request.json() if request.can_read_body else {}
        if what == "requests":
            if request.method == "DELETE":
                self.requests.clear()
            return web.json_response(self.requests)
        if what == "event":
            await self.push(body)
        elif what == "stream":
            self.streaming = asyncio.create_task(self.stream(
                float(body.get("rate", 50)), float(body.get("seconds", 60)),
                body.get("cids", ["c_anya", "c_mama", "c_team"])))
            return web.json_response({"ok": True, "clock": time.monotonic()})
        elif what == "fail":
            self.failures.append({"mode": str(body["mode"]), "count": int(body.get("count", 1)),
                                  "path": body.get("path"), "seconds": body.get("seconds", 30),
                                  "delay": body.get("delay", 0)})
        elif what == "login":
            self.poll_script = list(body.get("poll", []))
            if "expires_in" in body:
                self.expires_in = int(body["expires_in"])
            if "confirm_url" in body:
                self.confirm_url = body["confirm_url"]
            if "auto_approve" in body:
                self.auto_approve = body["auto_approve"]
        elif what == "decide":
            code = body.get("code") or next(reversed(self.logins), "")
            self.decide(code, body.get("status", "approved"))
        elif what == "user":
            self.me.update({k: v for k, v in body.items() if k in ("name", "username")})
        elif what == "drop-sockets":
            for ws in list(self.sockets):
                await ws.close()
        elif what == "signout":
            for s in self.sessions.values():
                s["user"] = None
        elif what == "stored":
            # The texts a chat holds, in the order they were stored.
            return web.json_response([m["text"] for m in self.chat(body["cid"])["messages"]])
        elif what == "chat":
            c = self.chat(body["cid"])
            if "message" in body:
                self.bot_writes(c, body.get("uid", c["bot"]), body["message"])
            for key in ("unread", "muted", "title", "draft", "can_send"):
                if key in body:
                    c[key] = body[key]
            self.chat_list = None
        else:
            raise web.HTTPNotFound()
        return web.json_response({"ok": True})

    async def root(self, request):
        return web.Response(text=PAGE.format(body="<p>Nemta — демонстрационный сервер.</p>"),
                            content_type="text/html")

    def app(self):
        app = web.Application(middlewares=[self.middleware])
        app.router.add_get("/", self.root)
        app.router.add_get("/api/v1/session", self.session_probe)
        app.router.add_post("/login/app/start", self.login_start)
        app.router.add_get("/login/app/poll", self.login_poll)
        app.router.add_get("/login/app/claim", self.login_claim)
        app.router.add_get("/login/app/confirm", self.confirm_page)
        app.router.add_post("/login/app/confirm", self.confirm_post)
        app.router.add_post("/logout", self.logout)
        app.router.add_get("/api/v1/me", self.me_view)
        app.router.add_get("/api/v1/chats", self.chats_view)
        app.router.add_get("/api/v1/messages", self.messages_view)
        app.router.add_post("/api/v1/send", self.send_view)
        app.router.add_post("/api/v1/read", self.read_view)
        app.router.add_get("/ws", self.socket)
        app.router.add_route("*", "/_control/{what}", self.control)

        async def start_bots(app):
            if not self.quiet:
                self.spawn(self.idle_bots())

        async def stop(app):
            for task in list(self.tasks):
                task.cancel()
            for ws in list(self.sockets):
                await ws.close()

        app.on_startup.append(start_bots)
        app.on_shutdown.append(stop)
        return app


PAGE = """<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>Nemta — вход</title>
<style>body{{font-family:sans-serif;max-width:36em;margin:4em auto;line-height:1.5}}
button{{font-size:1.1em;margin-right:1em;padding:.4em 1em}}</style></head>
<body><h1>Nemta</h1>{body}</body></html>
"""
