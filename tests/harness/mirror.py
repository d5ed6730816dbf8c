#!/usr/bin/env python3
"""A local stand-in for Tansy's mirror hosts, for tests.

Serves a fixture directory laid out as <root>/<hostname>/<path> over plain
HTTP and over HTTPS (with a test CA made by openssl), and runs a forward proxy
that sends every host name to those two servers, all on 127.0.0.1. Faults can
be set per host and path in <root>/faults.json or at run time. Every request
is recorded. See tests/README.md for the fixture and fault format.

Module use:   with Mirror(root) as m: ...
Command use:  mirror.py --root DIR --state DIR [--host NAME]... [--exit-with-parent]
"""

import argparse
import collections
import hashlib
import http.server
import ipaddress
import json
import os
import select
import shutil
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

# The three mirror hosts of the binary under test: CMake passes the build's
# own, so that a build with other hosts is tested against those.
CDN = os.environ.get("TANSY_CDN_HOST", "cdn.tansy.example")
BUCKET = os.environ.get("TANSY_BUCKET_HOST", "bucket.tansy.example")
WEB = os.environ.get("TANSY_WEB_HOST", "www.tansy.example")
BUILTIN_HOSTS = (CDN, BUCKET, WEB)
WILDCARD_HOSTS = ("*.tansy.example",)

Request = collections.namedtuple("Request", "scheme host path agent method")

FAULT_FIELDS = {"code", "body", "redirect", "cut", "stall", "length", "rate", "refuse",
                "silent", "times"}

# How long a connection that a fault holds open stays open at most, and how
# long the proxy relays a quiet tunnel: longer than any test waits, so that a
# client without a time limit of its own hangs the test instead of passing.
HOLD_SECONDS = 300


# ---------------------------------------------------------------- certificates

def _cache_dir():
    base = os.environ.get("TANSY_TEST_TMP") or tempfile.gettempdir()
    return os.path.join(base, "certs-%d" % os.getuid())


def _openssl(*args, cwd):
    subprocess.run(("openssl",) + args, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _publish(tmp, final):
    """Moves a finished directory into place; another process may have won."""
    try:
        os.rename(tmp, final)
    except OSError:
        shutil.rmtree(tmp, ignore_errors=True)


def _cert_name(name):
    """The subjectAltName entry of a host: DNS:NAME, or IP:ADDR for an
    address; a port is dropped ("host:8443", "[::1]:8443")."""
    name = name.strip().lower()
    if name.startswith("["):
        name = name[1:name.find("]")] if "]" in name else name[1:]
    elif name.count(":") == 1:
        name = name.split(":", 1)[0]
    try:
        return "IP:" + str(ipaddress.ip_address(name))
    except ValueError:
        return "DNS:" + name


def make_certs(names, cache=None):
    """Returns (ca_crt, server_crt, server_key) for the given DNS names.

    The CA and each server certificate are made once per cache directory;
    creation is atomic (build in a temporary directory, then rename), so
    parallel tests share them safely.
    """
    cache = cache or _cache_dir()
    os.makedirs(cache, exist_ok=True)
    cadir = os.path.join(cache, "ca")
    if not os.path.exists(os.path.join(cadir, "ca.crt")):
        tmp = tempfile.mkdtemp(dir=cache, prefix="ca.")
        _openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "ca.key", cwd=tmp)
        _openssl("req", "-x509", "-new", "-key", "ca.key", "-sha256", "-days", "3650",
                 "-subj", "/CN=Tansy Test CA", "-out", "ca.crt",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                 "-addext", "subjectKeyIdentifier=hash", cwd=tmp)
        _publish(tmp, cadir)
    names = sorted({_cert_name(n) for n in names if n.strip()})
    tag = hashlib.sha256("\n".join(names).encode()).hexdigest()[:16]
    srvdir = os.path.join(cache, "srv-" + tag)
    if not os.path.exists(os.path.join(srvdir, "srv.crt")):
        tmp = tempfile.mkdtemp(dir=cache, prefix="srv.")
        with open(os.path.join(tmp, "ext.cnf"), "w") as f:
            f.write("basicConstraints=CA:FALSE\n"
                    "keyUsage=critical,digitalSignature,keyEncipherment\n"
                    "extendedKeyUsage=serverAuth\n"
                    "authorityKeyIdentifier=keyid\n"
                    "subjectAltName=" + ",".join(names) + "\n")
        _openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "srv.key", cwd=tmp)
        _openssl("req", "-new", "-key", "srv.key", "-subj", "/CN=" + names[0].split(":", 1)[1],
                 "-out", "srv.csr", cwd=tmp)
        _openssl("x509", "-req", "-in", "srv.csr", "-CA", os.path.join(cadir, "ca.crt"),
                 "-CAkey", os.path.join(cadir, "ca.key"), "-set_serial",
                 str(int(tag, 16) & 0x7FFFFFFFFFFF), "-days", "3650", "-sha256",
                 "-extfile", "ext.cnf", "-out", "srv.crt", cwd=tmp)
        _publish(tmp, srvdir)
    return (os.path.join(cadir, "ca.crt"), os.path.join(srvdir, "srv.crt"),
            os.path.join(srvdir, "srv.key"))


# ---------------------------------------------------------------- servers

def _hold(sock, stopping):
    """Keeps a connection open without sending anything, until the client
    hangs up, the mirror stops or HOLD_SECONDS have passed."""
    deadline = time.monotonic() + HOLD_SECONDS
    try:
        while not stopping.is_set():
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([sock], [], [], min(left, 0.5))
            if ready and not sock.recv(4096):
                return
    except (OSError, ssl.SSLError, ValueError):
        return


class _Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, mirror, handler):
        self.mirror = mirror
        super().__init__(("127.0.0.1", 0), handler)

    def handle_error(self, request, client_address):
        pass  # a client that hangs up early is normal here


class _TLSServer(_Server):
    def __init__(self, mirror, handler, context):
        self.context = context
        super().__init__(mirror, handler)


class _FileHandler(http.server.BaseHTTPRequestHandler):
    """Answers GET and HEAD from <root>/<host>/<path>, applying faults."""

    protocol_version = "HTTP/1.1"
    server_version = "TansyTestMirror/1"
    sys_version = ""
    scheme = "http"

    def setup(self):
        if isinstance(self.server, _TLSServer):
            self.scheme = "https"
            self.request.settimeout(30)
            try:
                self.request = self.server.context.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError):
                # The client gave up on the handshake (for instance it could
                # not verify us): nothing more to do on this connection.
                self.request.close()
                self.request = None
                self.rfile = self.wfile = None
                return
        super().setup()

    def handle(self):
        if self.request is None:
            return
        try:
            super().handle()
        except (OSError, ssl.SSLError):
            pass

    def finish(self):
        if self.request is None:
            return
        try:
            super().finish()
        except (OSError, ssl.SSLError):
            pass
        if self.scheme == "https":
            # The server closes only the plain socket it accepted.
            self.request.close()

    def log_message(self, format, *args):
        pass

    def do_HEAD(self):
        self._answer(head=True)

    def do_GET(self):
        self._answer(head=False)

    def _target(self):
        """(host, path) of the request, for origin-form and absolute-form."""
        path = self.path
        host = self.headers.get("Host", "")
        if "://" in path:
            parts = urllib.parse.urlsplit(path)
            host = parts.netloc
            path = parts.path or "/"
            if parts.query:
                path += "?" + parts.query
        host = host.rsplit("@", 1)[-1]
        if host.startswith("["):
            host = host[1:host.find("]")]
        else:
            host = host.split(":", 1)[0]
        return host.lower(), path

    def _answer(self, head):
        self.close_connection = True
        mirror = self.server.mirror
        host, path = self._target()
        mirror._record(Request(self.scheme, host, path, self.headers.get("User-Agent"),
                               self.command))
        fault = mirror._fault_for(host, path)
        if fault.get("refuse"):
            return  # no reply at all: the connection is closed
        if fault.get("silent"):
            _hold(self.request, mirror._stopping)  # no reply, and no end either
            return
        body = mirror._body(host, path)
        if "body" in fault:
            body = fault["body"]
            body = body.encode("utf-8") if isinstance(body, str) else bytes(body)
        code = 200 if body is not None else 404
        if "code" in fault:
            code = int(fault["code"])
        location = fault.get("redirect")
        if body is None and location is not None:
            body = ("Redirect to %s\n" % location).encode()
        if body is None:
            body = ("Error %d\n" % code if "code" in fault else "Not found\n").encode()
        if location is not None and "code" not in fault:
            code = 302
        length = len(body)
        hold = False
        for field in ("cut", "stall"):
            if field in fault:
                cut = int(fault[field])
                if length <= cut:
                    length = cut + 100
                body = body[:cut]
                hold = field == "stall"
        if "length" in fault:
            length = int(fault["length"])
            body = body[:length]
            hold = len(body) < length
        self.send_response(code)
        if location is not None:
            self.send_header("Location", location)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
        if head:
            return
        rate = fault.get("rate")
        if rate:
            step = max(1, int(float(rate) / 20))
            for i in range(0, len(body), step):
                self.wfile.write(body[i:i + step])
                self.wfile.flush()
                if i + step < len(body):
                    time.sleep(step / float(rate))
        else:
            self.wfile.write(body)
        self.wfile.flush()
        if hold:
            _hold(self.request, mirror._stopping)


def _recv_head(sock, limit=65536):
    """Reads up to the end of an HTTP request head; returns (head, rest)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            return None, b""
        data += chunk
        if len(data) > limit:
            return None, b""
    head, rest = data.split(b"\r\n\r\n", 1)
    return head + b"\r\n\r\n", rest


def _relay(a, b):
    """Copies bytes both ways until either side closes."""
    socks = [a, b]
    try:
        while True:
            ready, _, _ = select.select(socks, [], [], HOLD_SECONDS)
            if not ready:
                return
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)
    except OSError:
        return


class _ProxyHandler(socketserver.BaseRequestHandler):
    """Forward proxy: absolute-URI requests go to the HTTP server, CONNECT
    tunnels go to the HTTPS server, whatever host or port is named."""

    def handle(self):
        client = self.request
        client.settimeout(30)
        mirror = self.server.mirror
        try:
            head, rest = _recv_head(client)
            if head is None:
                return
            lines = head.decode("latin-1").split("\r\n")
            parts = lines[0].split(" ")
            if len(parts) != 3:
                return
            method, target, _ = parts
            headers = {}
            for line in lines[1:]:
                if ":" in line:
                    k, v = line.split(":", 1)
                    headers[k.strip().lower()] = v.strip()
            agent = headers.get("user-agent")
            if method == "CONNECT":
                host = target.rsplit(":", 1)[0].strip("[]").lower()
                fault = mirror._fault_for(host, None, only_refuse=True)
                if fault.get("refuse") or fault.get("silent"):
                    mirror._record(Request("https", host, "", agent, "CONNECT"))
                    if fault.get("silent"):
                        _hold(client, mirror._stopping)  # the tunnel never comes up
                    return  # closed unanswered
                upstream = socket.create_connection(("127.0.0.1", mirror.https_port))
                try:
                    client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                    if rest:
                        upstream.sendall(rest)
                    _relay(client, upstream)
                finally:
                    upstream.close()
                return
            parsed = urllib.parse.urlsplit(target)
            if parsed.scheme != "http" or not parsed.hostname:
                return  # not a proxy request: no answer
            host = parsed.hostname.lower()
            path = (parsed.path or "/") + ("?" + parsed.query if parsed.query else "")
            if mirror._fault_for(host, path, only_refuse=True).get("refuse"):
                mirror._record(Request("http", host, path, agent, method))
                return  # closed without a reply
            upstream = socket.create_connection(("127.0.0.1", mirror.http_port))
            try:
                upstream.sendall(head + rest)
                _relay(client, upstream)
            finally:
                upstream.close()
        except OSError:
            pass


# ---------------------------------------------------------------- the mirror

def _match_key(faults, host, path):
    """The fault spec that applies to host+path (path None: any path of the
    host, as known at a CONNECT; only host-wide patterns count then)."""
    if path is not None:
        path = path.split("?", 1)[0]
        for h in (host, "*"):
            if h + path in faults:
                return h + path
    best, best_len = None, -1
    for h in (host, "*"):
        for key in faults:
            khost, _, kpath = key.partition("/")
            kpath = "/" + kpath
            if khost != h or not kpath.endswith("*"):
                continue
            prefix = kpath[:-1]
            if path is None:
                if prefix != "/":
                    continue
            elif not path.startswith(prefix):
                continue
            if len(prefix) > best_len:
                best, best_len = key, len(prefix)
        if best is not None:
            return best
    return None


class Mirror:
    """The local mirror: HTTP, HTTPS and a forward proxy on 127.0.0.1."""

    def __init__(self, root, hosts=(), state=None):
        self.root = os.fspath(root)
        self.extra_hosts = tuple(hosts)
        self.state = state
        self._faults = {}
        self._uses = collections.Counter()
        self._requests = []
        self._lock = threading.Lock()
        self._stopping = threading.Event()
        self._servers = []
        self._threads = []
        self.http_port = self.https_port = self.proxy_port = None
        self.proxy_url = None
        self.ca_path = None

    # -- lifecycle

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        self._stopping.clear()
        names = set(BUILTIN_HOSTS) | set(WILDCARD_HOSTS) | set(self.extra_hosts)
        if os.path.isdir(self.root):
            for entry in os.listdir(self.root):
                if "." in entry and os.path.isdir(os.path.join(self.root, entry)):
                    names.add(entry.lower())
        self.ca_path, crt, key = make_certs(names)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(crt, key)
        try:
            http_srv = _Server(self, _FileHandler)
            self._servers.append(http_srv)
            https_srv = _TLSServer(self, _FileHandler, context)
            self._servers.append(https_srv)
            proxy_srv = _Server(self, _ProxyHandler)
            self._servers.append(proxy_srv)
        except BaseException:
            self.stop()
            raise
        self.http_port = http_srv.server_address[1]
        self.https_port = https_srv.server_address[1]
        self.proxy_port = proxy_srv.server_address[1]
        self.proxy_url = "http://127.0.0.1:%d" % self.proxy_port
        for srv in self._servers:
            t = threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.1},
                                 daemon=True)
            t.start()
            self._threads.append(t)
        return self

    def stop(self):
        self._stopping.set()
        for srv in self._servers:
            try:
                if self._threads:
                    srv.shutdown()
            except Exception:
                pass
            srv.server_close()
        for t in self._threads:
            t.join(5)
        self._servers, self._threads = [], []

    # -- test API

    def env(self):
        return {"http_proxy": self.proxy_url, "https_proxy": self.proxy_url}

    def write(self, relpath, data):
        """Writes a fixture file <root>/<relpath> (str is written as UTF-8)."""
        path = os.path.join(self.root, relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode("utf-8") if isinstance(data, str) else data)
        return path

    def fault(self, key, **spec):
        unknown = set(spec) - FAULT_FIELDS
        if unknown:
            raise ValueError("unknown fault field(s): %s" % ", ".join(sorted(unknown)))
        if "/" not in key:
            raise ValueError("fault key must be HOST/PATH: %r" % key)
        with self._lock:
            self._faults[key] = spec
            self._uses.pop(key, None)

    def clear_faults(self):
        with self._lock:
            self._faults.clear()
            self._uses.clear()

    def requests(self):
        with self._lock:
            return list(self._requests)

    def urls(self):
        return ["%s://%s%s" % (r.scheme, r.host, r.path) for r in self.requests()]

    def clear_requests(self):
        with self._lock:
            self._requests.clear()

    # -- used by the handlers

    def _file_faults(self):
        path = os.path.join(self.root, "faults.json")
        try:
            with open(path, "rb") as f:
                data = json.load(f)
        except FileNotFoundError:
            return {}
        except ValueError as e:
            sys.stderr.write("mirror: bad %s: %s\n" % (path, e))
            return {}
        return data if isinstance(data, dict) else {}

    def _fault_for(self, host, path, only_refuse=False):
        """The fault spec for a request, counted against its "times". The
        proxy asks with only_refuse: it acts on "refuse" and, at a CONNECT,
        on "silent"; other faults are left to the server."""
        faults = self._file_faults()
        with self._lock:
            faults.update(self._faults)
            key = _match_key(faults, host, path)
            if key is None:
                return {}
            spec = faults[key]
            proxied = spec.get("refuse") or (path is None and spec.get("silent"))
            if (only_refuse or path is None) and not proxied:
                return {}
            times = spec.get("times")
            if times is not None:
                if self._uses[key] >= int(times):
                    return {}
                self._uses[key] += 1
            return spec

    def _body(self, host, path):
        rel = urllib.parse.unquote(path.split("?", 1)[0]).lstrip("/")
        base = os.path.realpath(os.path.join(self.root, host))
        full = os.path.realpath(os.path.join(base, rel))
        if not (full == base or full.startswith(base + os.sep)) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def _record(self, req):
        with self._lock:
            self._requests.append(req)
            if self.state:
                with open(os.path.join(self.state, "requests.jsonl"), "a") as f:
                    f.write(json.dumps(req._asdict()) + "\n")


# ---------------------------------------------------------------- command form

def _write_atomic(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.rename(tmp, path)


def main(argv=None):
    ap = argparse.ArgumentParser(description="Local test mirror for Tansy")
    ap.add_argument("--root", required=True, help="fixture directory <root>/<host>/<path>")
    ap.add_argument("--state", required=True, help="directory for proxy, ca.crt, ports.json, "
                    "requests.jsonl and ready")
    ap.add_argument("--host", action="append", default=[], help="extra certificate name")
    ap.add_argument("--exit-with-parent", action="store_true",
                    help="stop when the parent process ends")
    args = ap.parse_args(argv)

    os.makedirs(args.state, exist_ok=True)
    for name in ("ready", "requests.jsonl"):
        try:
            os.unlink(os.path.join(args.state, name))
        except FileNotFoundError:
            pass
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    parent = os.getppid()
    with Mirror(args.root, hosts=args.host, state=args.state) as m:
        open(os.path.join(args.state, "requests.jsonl"), "a").close()
        shutil.copyfile(m.ca_path, os.path.join(args.state, "ca.crt"))
        _write_atomic(os.path.join(args.state, "proxy"), m.proxy_url)
        _write_atomic(os.path.join(args.state, "ports.json"), json.dumps(
            {"http": m.http_port, "https": m.https_port, "proxy": m.proxy_port}))
        _write_atomic(os.path.join(args.state, "ready"), str(os.getpid()))
        while not stop.wait(0.2):
            if args.exit_with_parent and os.getppid() != parent:
                break
    return 0


if __name__ == "__main__":
    sys.exit(main())
