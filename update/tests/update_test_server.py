#!/usr/bin/env python3
"""Loopback test server for the update client, run as a CTest fixture.

  update_test_server.py start DIR   make a throwaway RSA-2048 key pair with openssl, sign the
                                    test manifests, start the server on 127.0.0.1 in the
                                    background and write DIR/server.txt
  update_test_server.py stop DIR    stop it

DIR receives (the private key is deleted once the files are signed): key.txt (modulus hex, exponent hex), payload.json + payload.sig (raw signature),
manifest_*.json, server.txt ("port N" and "closed M") and requests.log (one "path<TAB>UA"
line per request). The server stops by itself after its lifetime.
"""
import base64
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LIFETIME_S = 900
SHA_A = "ab" * 32
SHA_B = "CD" * 32


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def entry(pid, name, version, file_url):
    return {"id": pid, "name": name, "version": version, "file": file_url, "sha256": SHA_A,
            "entry": "plugin.vst3", "files": [{"path": "plugin.vst3", "sha256": SHA_B}]}


def make_material(d):
    priv = os.path.join(d, "test_private.pem")
    openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", priv)
    modulus = openssl("rsa", "-in", priv, "-noout", "-modulus").decode().strip().split("=")[1]
    with open(os.path.join(d, "key.txt"), "w") as f:
        f.write(modulus.lower() + "\n010001\n")

    def sign(payload):
        return openssl("dgst", "-sha256", "-sign", priv, data=payload)

    ids = [("qelmar-eq", "Qelmar EQ"), ("qelmar-reverb", "Qelmar Reverb"),
           ("qelmar-compressor", "Qelmar Comp"), ("qelmar-maximizer", "Qelmar Maximizer")]
    variants = {
        "ok": ("1.1.3", "https://downloads.invalid/b.zip"),
        "current": (None, "https://downloads.invalid/b.zip"),
        "http": ("1.1.3", "http://downloads.invalid/b.zip"),
    }
    for tag, (version, url) in variants.items():
        plugins = [entry(pid, name, version or ("1.1.1" if pid == "qelmar-compressor" else "1.1.2"),
                         url) for pid, name in ids]
        payload = json.dumps({"plugins": plugins}, indent=1).encode()
        if tag == "ok":
            with open(os.path.join(d, "payload.json"), "wb") as f:
                f.write(payload)
            with open(os.path.join(d, "payload.sig"), "wb") as f:
                f.write(sign(payload))
        manifest = {"schema": 2, "alg": "RS256",
                    "payload": base64.b64encode(payload).decode(),
                    "sig": base64.b64encode(sign(payload)).decode()}
        with open(os.path.join(d, "manifest_%s.json" % tag), "w") as f:
            json.dump(manifest, f)
    os.remove(priv)  # throwaway: nothing else needs the private half


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "QelmarTest/1"

    def log_message(self, *args):
        pass

    def record(self):
        with self.server.lock:
            with open(os.path.join(self.server.dir, "requests.log"), "a") as f:
                f.write("%s\t%s\n" % (self.path, self.headers.get("User-Agent", "")))

    def head(self, status, length=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def do_GET(self):
        self.record()
        last = self.path.rstrip("/").rsplit("/", 1)[-1]
        try:
            if last.startswith("manifest_") and last.endswith(".json"):
                path = os.path.join(self.server.dir, last)
                if not os.path.isfile(path):
                    return self.head(404, 0)
                data = open(path, "rb").read()
                self.head(200, len(data))
                self.wfile.write(data)
            elif last == "empty":
                self.head(200, 0)
            elif last.startswith("size-"):
                n = int(last[5:])
                self.head(200, n)
                chunk = b"x" * 65536
                while n > 0:
                    self.wfile.write(chunk[:min(n, len(chunk))])
                    n -= min(n, len(chunk))
            elif last == "stall":
                # Headers and a little of the body, then silence.
                self.head(200, 1000)
                self.wfile.write(b"x" * 10)
                self.wfile.flush()
                time.sleep(30)
            elif last == "slow":
                # One byte every 50 ms: never idle long enough for a receive time-out.
                self.head(200)
                end = time.time() + 60
                while time.time() < end:
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.05)
            elif last == "endless":
                self.head(200)
                chunk = b"y" * 65536
                for _ in range(1024):
                    self.wfile.write(chunk)
            else:
                self.head(404, 0)
        except (BrokenPipeError, ConnectionResetError):
            pass


def serve(d, port):
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    server.dir = d
    server.lock = threading.Lock()
    threading.Timer(LIFETIME_S, lambda: os._exit(0)).start()
    server.serve_forever()


def start(d):
    os.makedirs(d, exist_ok=True)
    stop(d)
    for name in ("requests.log", "server.txt"):
        try:
            os.remove(os.path.join(d, name))
        except FileNotFoundError:
            pass
    make_material(d)
    port, closed = free_port(), free_port()
    pid = os.fork()
    if pid == 0:
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        try:
            serve(d, port)
        finally:
            os._exit(0)
    with open(os.path.join(d, "server.pid"), "w") as f:
        f.write(str(pid))
    deadline = time.time() + 10
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    else:
        sys.exit("test server did not start")
    with open(os.path.join(d, "server.txt"), "w") as f:
        f.write("port %d\nclosed %d\n" % (port, closed))


def stop(d):
    try:
        pid = int(open(os.path.join(d, "server.pid")).read())
    except (OSError, ValueError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    os.remove(os.path.join(d, "server.pid"))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    (start if sys.argv[1] == "start" else stop)(os.path.abspath(sys.argv[2]))
