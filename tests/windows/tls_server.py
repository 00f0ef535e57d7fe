"""Runs a Windows test program under wine beside a TLS server with a
throwaway certificate for localhost (wine's
WinHTTP matches names, not IP addresses) listening on 127.0.0.1: GET /api/v1/me answers a user, a
WebSocket upgrade is accepted and sends one message. The program learns the
port from NEMTA_TLS_PORT and runs twice: once as the system is, with the
certificate untrusted, and once with it among the trusted roots. Wine
builds its root store from the host's bundle, so that second run sees a
bundle with the certificate added, bind-mounted over the host's in a
private mount namespace; where no namespace can be made, that run is
skipped and says so."""

import base64
import hashlib
import os
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HOST_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        try:
            head = {}
            request_line = self.rfile.readline().decode()
            while True:
                line = self.rfile.readline().decode()
                if line in ("\r\n", "\n", ""):
                    break
                name, _, value = line.partition(":")
                head[name.strip().lower()] = value.strip()
            if head.get("upgrade", "").lower() == "websocket":
                accept = base64.b64encode(
                    hashlib.sha1((head["sec-websocket-key"] + GUID).encode()).digest()).decode()
                self.wfile.write(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                  "Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept +
                                  "\r\n\r\n").encode())
                message = b'{"type":"message","cid":"c"}'
                self.wfile.write(bytes([0x81, len(message)]) + message)
                self.wfile.flush()
                return  # closes the connection: the client reads on and ends
            body = b'{"user":{"id":"u1"}}' if request_line.startswith("GET /api/v1/me") else b"{}"
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                             b"Connection: close\r\nContent-Length: " +
                             str(len(body)).encode() + b"\r\n\r\n" + body)
        except (OSError, KeyError, ssl.SSLError):
            pass  # a client that refused our certificate


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True

    def __init__(self, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context

    def get_request(self):
        sock, addr = super().get_request()
        sock.settimeout(10)
        try:
            return self.context.wrap_socket(sock, server_side=True), addr
        except (OSError, ssl.SSLError):
            sock.close()
            raise


def main():
    with tempfile.TemporaryDirectory(prefix="nemta-tls-") as tmp:
        cert, key = Path(tmp) / "cert.pem", Path(tmp) / "key.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
                        str(key), "-out", str(cert)], check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server = Server(context)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        env = dict(os.environ, NEMTA_TLS_PORT=str(server.server_address[1]))
        wine_run = [str(ROOT / "scripts" / "wine-run"), *sys.argv[1:]]
        status = subprocess.run([*wine_run, "--gtest_filter=*Untrusted*"], env=env).returncode
        bundle = Path(tmp) / "bundle.crt"
        bundle.write_text(Path(HOST_BUNDLE).read_text() + cert.read_text())
        mount = f"mount --bind {bundle} {HOST_BUNDLE} && exec \"$@\""
        if subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                          capture_output=True).returncode == 0:
            env["NEMTA_TLS_TRUSTED"] = "1"
            status |= subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c",
                                      mount, "sh", *wine_run, "--gtest_filter=*Trusted*"],
                                     env=env).returncode
        else:
            print("no private mount namespace here: the trusted case is skipped")
        server.shutdown()
        return status


if __name__ == "__main__":
    sys.exit(main())
