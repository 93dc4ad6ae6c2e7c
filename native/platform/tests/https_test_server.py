#!/usr/bin/env python3
"""The HTTPS server of the Windows build's HTTPS client test, run on the host by ctest.

  start FOLDER  makes a throw-away certificate for "localhost" (FOLDER/cert.pem) and another one
                the server does not use (FOLDER/other.pem), starts the server in the
                background and returns once FOLDER/port names its port
  stop FOLDER   ends that server and removes FOLDER

GET /generate_204 answers 204 and writes the user agent to FOLDER/user_agent first; /ok answers
200 with a 100000-byte body, /moved a 302 to https://localhost/generate_204, /stall 204 after
2.5 s. A server nobody asks for 15 minutes ends by itself, so an aborted run leaves none behind.
"""
import http.server
import os
import signal
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

IDLE_LIMIT_S = 15 * 60


def write_atomically(path, text):
    temp = path + ".tmp"
    with open(temp, "w") as f:
        f.write(text)
    os.replace(temp, path)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = ""
    last_request = time.monotonic()

    def log_message(self, *args):
        pass

    def answer(self, status, headers=(), body=b""):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        Handler.last_request = time.monotonic()
        # A server takes the absolute form too (Wine's client sends it inside the tunnel).
        path = urllib.parse.urlsplit(self.path).path or "/"
        if path == "/generate_204":
            agent = self.headers.get("User-Agent", "")
            write_atomically(os.path.join(self.folder, "user_agent"), agent)
            self.answer(204)
        elif path == "/ok":
            self.answer(200, [("Content-Type", "text/plain")], b"x" * 100000)
        elif path == "/moved":
            self.answer(302, [("Location", "https://localhost/generate_204")])
        elif path == "/stall":
            time.sleep(2.5)
            self.answer(204)
        else:
            self.answer(404)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that time out or hang up are part of the test


def make_certificate(key, cert):
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "1", "-subj", "/CN=localhost",
         "-addext", "subjectAltName=DNS:localhost", "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def serve(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    make_certificate(key, cert)
    make_certificate(os.path.join(folder, "other-key.pem"), os.path.join(folder, "other.pem"))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    Handler.folder = folder
    server = Server(("127.0.0.1", 0), Handler)
    # The handshake happens in each request's thread, so a silent client holds up only itself.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)

    def end_when_idle():
        while time.monotonic() - Handler.last_request < IDLE_LIMIT_S:
            time.sleep(5)
        os._exit(0)

    threading.Thread(target=end_when_idle, daemon=True).start()
    write_atomically(os.path.join(folder, "pid"), str(os.getpid()))
    write_atomically(os.path.join(folder, "port"), str(server.server_address[1]))
    server.serve_forever()


def is_our_server(pid, folder):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            words = f.read().split(b"\0")
    except OSError:
        return False
    return b"serve" in words and os.fsencode(folder) in words


def stop(folder):
    try:
        with open(os.path.join(folder, "pid")) as f:
            pid = int(f.read())
    except (OSError, ValueError):
        pid = 0
    if pid > 0 and is_our_server(pid, folder):
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 5
        while is_our_server(pid, folder) and time.monotonic() < deadline:
            time.sleep(0.05)
    subprocess.run(["rm", "-rf", folder], check=False)


def start(folder):
    stop(folder)  # a server an aborted run left behind
    os.makedirs(folder)
    log_path = os.path.join(folder, "server.log")
    with open(log_path, "w") as log:
        child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", folder],
                                 stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                 start_new_session=True)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if os.path.exists(os.path.join(folder, "port")):
            return 0
        if child.poll() is not None:
            break
        time.sleep(0.05)
    with open(log_path) as log:
        sys.stderr.write(log.read())
    sys.stderr.write("https_test_server: the server did not start\n")
    return 1


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop", "serve"):
        sys.stderr.write(__doc__)
        return 2
    action, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    if action == "start":
        return start(folder)
    if action == "stop":
        stop(folder)
        return 0
    serve(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
