"""A web server for the end-to-end suite that serves an update folder as nginx would, except
at the paths named by its rules, where it misbehaves the way a broken server or network does.

usage: fault_server.py PORT ROOT LOG [RULE...]

RULE is KIND=PATH or KIND:TIMES=PATH. PATH is a URL path without its query; TIMES limits the
rule to the first TIMES requests of that path (after that the file is served normally).
  drop   the head and half of the body, then the connection is closed
  stall  the head and the first 64 bytes of the body, then nothing until the client leaves
  bomb   a gzip stream of zeros that never ends, until the client leaves
  loop   a redirect (302) to the very same address
  swap   the file of the same path under ROOT.swap (a copy an attacker made), sent as the real one

Every request is logged to LOG as "URI STATUS BYTES" (bytes of body sent), the format of the
suite's nginx log, once the response has ended.
"""
import http.server
import os
import sys
import threading
import urllib.parse
import zlib


class Rules:
    def __init__(self, rules):
        self.kinds = {}
        self.left = {}
        self.lock = threading.Lock()
        for rule in rules:
            kind, path = rule.split("=", 1)
            kind, _, times = kind.partition(":")
            if kind not in ("drop", "stall", "bomb", "loop", "swap"):
                sys.exit(f"unknown fault kind: {kind}")
            self.kinds[path] = kind
            self.left[path] = int(times) if times else None

    def take(self, path):
        """The fault to apply to this request of PATH, if any (counting it against TIMES)."""
        with self.lock:
            kind = self.kinds.get(path)
            if kind is None or self.left[path] == 0:
                return None
            if self.left[path] is not None:
                self.left[path] -= 1
            return kind


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "e2e-faults"

    def do_GET(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        fault = self.server.rules.take(path)
        self.status = 0  # no response started
        self.sent = 0
        try:
            if fault == "loop":
                self.respond_head(302, 0, Location=self.path)
            elif fault == "bomb":
                self.send_bomb()
            else:
                self.send_file(path, fault)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        finally:
            with self.server.log_lock, open(self.server.log_path, "a") as log:
                log.write(f"{self.path} {self.status} {self.sent}\n")

    def respond_head(self, status, length, **headers):
        self.status = status
        self.send_response(status)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in headers.items():
            self.send_header(name, value)
        if length is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

    def write(self, data):
        self.wfile.write(data)
        self.wfile.flush()
        self.sent += len(data)

    def send_file(self, path, fault):
        root = self.server.root + ".swap" if fault == "swap" else self.server.root
        local = os.path.join(root, path.lstrip("/"))
        if ".." in path.split("/") or not os.path.isfile(local):
            self.respond_head(404, 0)
            return
        with open(local, "rb") as f:
            data = f.read()
        self.respond_head(200, len(data), **{"Content-Type": "application/octet-stream"})
        if fault == "drop":
            self.write(data[: len(data) // 2])
            self.close_connection = True
        elif fault == "stall":
            self.write(data[:64])
            self.wait_for_client_to_leave()
        else:
            self.write(data)

    def send_bomb(self):
        self.respond_head(200, None, **{"Content-Type": "application/octet-stream"})
        deflate = zlib.compressobj(9, zlib.DEFLATED, 31)  # gzip framing
        zeros = bytes(1 << 20)
        while True:
            self.write(deflate.compress(zeros) + deflate.flush(zlib.Z_SYNC_FLUSH))

    def wait_for_client_to_leave(self):
        self.connection.settimeout(0.5)
        while True:
            try:
                if self.connection.recv(1, 0) == b"":
                    break
            except TimeoutError:
                continue
            except OSError:
                break
        self.close_connection = True

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    port, root, log_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    server = Server(("127.0.0.1", port), Handler)
    server.root = root
    server.log_path = log_path
    server.log_lock = threading.Lock()
    server.rules = Rules(sys.argv[4:])
    open(log_path, "w").close()
    server.serve_forever()


if __name__ == "__main__":
    main()
