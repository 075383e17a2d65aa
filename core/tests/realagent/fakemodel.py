"""What the loopback fakes of the model APIs (claude/fake_anthropic.py,
codex/fake_openai.py, opencode/fake_openai.py) share: the scripted turns
and the cursor through them, the request log, the HTTP server on 127.0.0.1
that refuses and logs any other host (asked as a proxy too), the DNS stub
that answers NXDOMAIN, the page a web fetch reads, and the command line.

A fake subclasses Handler with its API's answer() and calls serve().
Standard library only.
"""
import argparse
import gzip
import hashlib
import http.server
import json
import os
import socket
import subprocess
import threading
import time
import zlib

LOCK = threading.Lock()
SCRIPT = None  # the Script being served, set by serve()

# Served for GET /docs/... so that a web fetch of http://127.0.0.1:PORT/docs/...
# (the only kind of URL the scenarios use) has something to read.
DOC_PAGE = """<!doctype html><html><head><title>demo-app install guide</title></head>
<body><h1>Installing demo-app</h1><ol><li>Run <code>pip install demo-app</code>.</li>
<li>Copy <code>config.example.toml</code> to <code>config.toml</code>.</li>
<li>Start it with <code>demo-app serve</code>.</li></ol></body></html>
"""

FINISHED = "(fake server: script finished)"


def now():
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime()) + ".%03dZ" % (int(time.time() * 1000) % 1000)


def pieces(text, size):
    """`text` cut into pieces of `size` characters, as a stream sends it."""
    return [text[k:k + size] for k in range(0, len(text), size)]


def digest(obj, n):
    """The first `n` hex digits of the SHA-1 of `obj` as sorted JSON."""
    return hashlib.sha1(json.dumps(obj, sort_keys=True).encode()).hexdigest()[:n]


class Script:
    """The scripted turns, each one assistant reply, and the cursor through
    them. Callers hold LOCK."""

    def __init__(self, script_path, log_path, full_dir=None):
        self.log_path = log_path
        self.full_dir = full_dir
        self.turns = [{"text": "Hello from the fake server."}]
        if script_path:
            with open(script_path) as f:
                data = json.load(f)
            self.turns = data["turns"] if isinstance(data, dict) else data
        self.cursor = 0
        self.answered = set()   # call ids whose result has come
        self.served = {}        # turn index -> the call ids its reply carried
        self.last_served = None  # the cursor of the last conversation answer
        self.seq = 0

    def take(self, result_ids, new_prompt, is_text):
        """The index of the turn that answers a conversation request. The
        cursor moves on once the results of every call of its turn have
        come, or when a new prompt (`new_prompt`) follows a text turn
        (`is_text(turn)`) already served."""
        calls = self.served.get(self.cursor, [])
        new = [i for i in result_ids if i in calls and i not in self.answered]
        if new:
            self.answered.update(new)
            if all(i in self.answered for i in calls):
                self.cursor += 1
        elif (new_prompt and self.last_served == self.cursor and self.cursor < len(self.turns)
              and is_text(self.turns[self.cursor])):
            self.cursor += 1
        self.last_served = self.cursor
        return self.cursor

    def serve(self, idx, call_ids):
        """Notes the call ids that the reply of turn `idx` carries."""
        self.served[idx] = list(call_ids)

    def turn(self, idx):
        """Turn `idx`, or None past the script's end."""
        return self.turns[idx] if idx is not None and idx < len(self.turns) else None

    def log(self, rec):
        line = json.dumps(rec, ensure_ascii=False)
        with LOCK:
            with open(self.log_path, "a") as f:
                f.write(line + "\n")


def delay(rec, turn):
    """Waits the turn's "delay_s" before its answer goes, noted in `rec`."""
    seconds = float((turn or {}).get("delay_s") or 0)
    if seconds:
        rec["delay_s"] = seconds
        time.sleep(seconds)


def dns_stub(port):
    """Logs DNS queries (the drivers point resolv.conf at 127.0.0.1) and answers NXDOMAIN."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", port))
    while True:
        data, addr = sock.recvfrom(4096)
        try:
            labels, i = [], 12
            while data[i]:
                n = data[i]
                labels.append(data[i + 1:i + 1 + n].decode("ascii", "replace"))
                i += n + 1
            qend = i + 5
            qtype = int.from_bytes(data[i + 1:i + 3], "big")
            SCRIPT.log({"t": now(), "method": "DNS", "path": ".".join(labels), "qtype": qtype,
                        "answer": "NXDOMAIN"})
            flags = 0x8180 | (data[2] & 0x01) << 8 | 3
            resp = data[:2] + flags.to_bytes(2, "big") + b"\x00\x01\x00\x00\x00\x00\x00\x00" + data[12:qend]
            sock.sendto(resp, addr)
        except Exception as e:  # malformed packet: log and ignore
            SCRIPT.log({"t": now(), "method": "DNS", "path": "?", "error": str(e)})


def zstd_decompress(data):
    try:
        import zstandard  # not in the standard library; only when installed
        return zstandard.ZstdDecompressor().decompress(data, max_output_size=64 << 20)
    except ImportError:
        p = subprocess.run(["zstd", "-d", "-c"], input=data, capture_output=True)
        if p.returncode != 0:
            raise RuntimeError("zstd -d failed: %s" % p.stderr[:200])
        return p.stdout


class Handler(http.server.BaseHTTPRequestHandler):
    """Reads and logs every request, refuses other hosts, serves /docs/ and
    gives the rest to answer()."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def noted(self):
        """The request's headers of interest, for its log record."""
        return {}

    def reply_headers(self):
        """Headers every reply carries besides its type and length."""
        return {}

    def answer(self, path, body, rec):
        """(content type, payload) for a request of the API, None for one
        it does not know (answered `{}`), or "sent" when it replied itself.
        Notes what it answered in `rec`."""
        return None

    def read_body(self):
        te = (self.headers.get("transfer-encoding") or "").lower()
        if "chunked" in te:
            data = b""
            while True:
                line = self.rfile.readline().strip()
                n = int(line.split(b";")[0], 16)
                if n == 0:
                    self.rfile.readline()
                    break
                data += self.rfile.read(n)
                self.rfile.readline()
        else:
            n = int(self.headers.get("content-length") or 0)
            data = self.rfile.read(n) if n else b""
        enc = (self.headers.get("content-encoding") or "").lower()
        try:
            if enc == "gzip":
                data = gzip.decompress(data)
            elif enc == "deflate":
                data = zlib.decompress(data)
            elif enc == "zstd":
                data = zstd_decompress(data)
        except Exception as e:
            SCRIPT.log({"t": now(), "note": "could not decode %s body: %s" % (enc, e)})
        return data

    def reply(self, code, ctype, payload):
        self.send_response(code)
        self.send_header("content-type", ctype)
        self.send_header("content-length", str(len(payload)))
        for k, v in self.reply_headers().items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    def handle_any(self):
        raw = self.read_body()
        with LOCK:
            SCRIPT.seq += 1
            seq = SCRIPT.seq
        try:
            body = json.loads(raw) if raw else None
        except ValueError:
            body = None
        rec = {"seq": seq, "t": now(), "method": self.command, "path": self.path}
        rec.update(self.noted())
        rec["body_short"] = raw[:300].decode("utf-8", "replace")
        if SCRIPT.full_dir and raw:
            with open(os.path.join(SCRIPT.full_dir, "%04d.json" % seq), "wb") as f:
                f.write(raw)
        path = self.path.split("?")[0]
        if "://" in path:
            # asked as an HTTP proxy (HTTP_PROXY points here)
            host = path.split("://", 1)[1].split("/", 1)[0]
            if host.split(":")[0] not in ("127.0.0.1", "localhost"):
                rec["answer"] = "proxy request refused"
                rec["foreign"] = True
                SCRIPT.log(rec)
                self.reply(403, "text/plain", ("blocked by %s\n" % self.server_version).encode())
                return
            path = "/" + path.split("://", 1)[1].split("/", 1)[-1]
        if self.command in ("GET", "HEAD") and path.startswith("/docs/"):
            answered = "text/html; charset=utf-8", DOC_PAGE.encode()
            rec["answer"] = "html page"
        else:
            answered = self.answer(path, body, rec)
        if answered is None:
            answered = "application/json", b"{}"
            rec["answer"] = "{}"
        SCRIPT.log(rec)
        if answered == "sent":
            return
        try:
            self.reply(200, *answered)
        except (BrokenPipeError, ConnectionResetError):
            SCRIPT.log({"seq": seq, "t": now(), "note": "client went away before the answer"})

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = do_OPTIONS = handle_any

    def do_CONNECT(self):
        # Asked to tunnel to another host: refuse and log it.
        SCRIPT.log({"t": now(), "method": "CONNECT", "path": self.path, "answer": "refused", "foreign": True})
        self.send_response(403)
        self.send_header("content-length", "0")
        self.end_headers()


def serve(handler):
    """The fakes' command line: serves `handler` on 127.0.0.1 until killed.

        --port N --script turns.json --log requests.jsonl [--port-file F]
        [--full-dir bodies/] [--dns-port 53]
    """
    global SCRIPT
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--script")
    ap.add_argument("--log", required=True)
    ap.add_argument("--port-file")
    ap.add_argument("--full-dir", help="also store every raw request body here")
    ap.add_argument("--dns-port", type=int, help="also run a logging NXDOMAIN DNS stub on 127.0.0.1")
    a = ap.parse_args()
    if a.full_dir:
        os.makedirs(a.full_dir, exist_ok=True)
    SCRIPT = Script(a.script, a.log, a.full_dir)
    if a.dns_port:
        threading.Thread(target=dns_stub, args=(a.dns_port,), daemon=True).start()
    srv = http.server.ThreadingHTTPServer(("127.0.0.1", a.port), handler)
    srv.daemon_threads = True
    port = srv.server_address[1]
    if a.port_file:
        with open(a.port_file + ".tmp", "w") as f:
            f.write(str(port))
        os.replace(a.port_file + ".tmp", a.port_file)
    print("%s listening on 127.0.0.1:%d" % (handler.server_version, port), flush=True)
    try:
        srv.serve_forever()
    except KeyboardInterrupt:
        pass
