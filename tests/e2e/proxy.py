"""A small HTTP proxy for the end-to-end tests: CONNECT tunnels and
absolute-form requests, each recorded; in the modes "refuse" and "close"
tunnels are answered with 407 or the connection is closed, while plain
requests still go through (a proxy that allows no tunnels)."""

import socket
import socketserver
import threading


class Proxy:
    def __init__(self, mode="tunnel"):
        self.mode = mode
        self.seen = []  # request lines, in order
        proxy = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                proxy.handle(self.request)

        class Server(socketserver.ThreadingTCPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.address = f"127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def handle(self, client):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = client.recv(65536)
            if not chunk:
                return
            head += chunk
        head, rest = head.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        method, target, version = lines[0].split(" ", 2)
        self.seen.append(f"{method} {target}")
        if self.mode == "refuse" and method == "CONNECT":
            client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                           b"Proxy-Authenticate: Basic\r\nContent-Length: 0\r\n\r\n")
            return
        if self.mode == "close" and method == "CONNECT":
            return
        if method == "CONNECT":
            host, port = target.rsplit(":", 1)
            upstream = socket.create_connection((host, int(port)))
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        else:  # "GET http://host:port/path": sent on as "GET /path"
            rest_of_url = target.split("://", 1)[1]
            hostport, _, path = rest_of_url.partition("/")
            host, _, port = hostport.rpartition(":")
            upstream = socket.create_connection((host, int(port or 80)))
            kept = [line for line in lines[1:] if not line.lower().startswith("proxy-")]
            upstream.sendall("\r\n".join([f"{method} /{path} {version}", *kept,
                                          "Connection: close"]).encode("latin-1") +
                             b"\r\n\r\n" + rest)
        self.pump(client, upstream)

    @staticmethod
    def pump(a, b):
        def one_way(src, dst):
            try:
                while data := src.recv(65536):
                    dst.sendall(data)
            except OSError:
                pass
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        t = threading.Thread(target=one_way, args=(b, a), daemon=True)
        t.start()
        one_way(a, b)
        t.join(5)
