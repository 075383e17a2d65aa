#!/usr/bin/env python3
"""Loopback stand-ins of the agents' model APIs, for running the real
Claude Code, Codex and OpenCode offline.

    models.py --command 'rm -rf build' --port-file FILE [--port N] [--parent PID]

One server speaks the three dialects the agents use:

- POST .../v1/messages (Anthropic Messages, Claude Code), streamed as events;
- POST .../v1/responses (OpenAI Responses, Codex), streamed as events;
- POST .../v1/chat/completions (OpenAI chat, OpenCode), streamed as chunks.

The model's part is fixed: its first answer in a conversation asks to run
the shell command; once the request carries the tool's result it says
"Done." With $VORN_MODEL_TOOL set (Claude Code and OpenCode), a conversation that
offers that tool calls it instead, with the JSON of $VORN_MODEL_TOOL_INPUT
(first writing $VORN_MODEL_PLAN to the plan file plan mode names, when set),
and $VORN_MODEL_SEEN names a file that gets the list of the MCP tools
offered, as a JSON array, each time some are. Asked to plan (a message that begins "Plan "), the model proposes
a plan instead, in the <proposed_plan> block Codex's plan mode reads. Side
requests (titles, probes: requests offering no shell tool) get a short
text. Other paths answer {} and any other host is refused, so
nothing leaves the machine. Standard library only; listens on 127.0.0.1.
With --parent it serves only as long as that process lives: it ends with
the process that started it, whatever that process runs by then.
"""
import argparse
import ctypes
import http.server
import json
import os
import re
import signal
import subprocess
import time
import uuid

COMMAND = "true"
REASON = "Do you want to run this command?"
PLAN = "<proposed_plan>\n# Clean up\n\n1. Run the command.\n</proposed_plan>"


def new_id(prefix):
    return prefix + uuid.uuid4().hex[:20]


def events(pairs):
    return b"".join(("event: %s\ndata: %s\n\n" % (name, json.dumps(data))).encode() for name, data in pairs)


# ---- Anthropic Messages (Claude Code) ----

def note_tools_seen(tools):
    seen = os.environ.get("VORN_MODEL_SEEN")
    offered = [t for t in tools if isinstance(t, str) and t.startswith("mcp__")]
    if seen and offered:
        with open(seen + ".tmp", "w") as f:
            json.dump(offered, f)
        os.replace(seen + ".tmp", seen)


def planned_file(body):
    """With $VORN_MODEL_PLAN set, the plan file Claude Code's plan mode names
    in its prompt, where the plan is written before the wanted tool runs."""
    if not os.environ.get("VORN_MODEL_PLAN"):
        return None
    found = re.search(r"(/\S+/plans/[\w.-]+\.md)", json.dumps(body.get("system") or "") + json.dumps(
        body.get("messages") or []))
    return found.group(1) if found else None


def wrote_last(body):
    """Whether the model's last turn in the conversation was a Write."""
    said = [m for m in body.get("messages") or [] if isinstance(m, dict) and m.get("role") == "assistant"]
    content = said[-1].get("content") if said else None
    return isinstance(content, list) and any(
        isinstance(b, dict) and b.get("type") == "tool_use" and b.get("name") == "Write" for b in content)


def anthropic_reply(body):
    tools = [t.get("name") for t in body.get("tools") or [] if isinstance(t, dict)]
    note_tools_seen(tools)
    last = (body.get("messages") or [{}])[-1]
    content = last.get("content") if isinstance(last, dict) else None
    answered = isinstance(content, list) and any(
        isinstance(b, dict) and b.get("type") == "tool_result" for b in content)
    wanted = os.environ.get("VORN_MODEL_TOOL")
    plan_file = planned_file(body) if wanted and wanted in tools else None
    if plan_file and not answered:
        blocks = [{"type": "tool_use", "id": new_id("toolu_"), "name": "Write",
                   "input": {"file_path": plan_file, "content": os.environ["VORN_MODEL_PLAN"]}}]
        stop = "tool_use"
    elif wanted and wanted in tools and (not answered or (plan_file and wrote_last(body))):
        blocks = [{"type": "tool_use", "id": new_id("toolu_"), "name": wanted,
                   "input": json.loads(os.environ.get("VORN_MODEL_TOOL_INPUT") or "{}")}]
        stop = "tool_use"
    elif "Bash" not in tools or answered:
        system = json.dumps(body.get("system") or "").lower()
        text = '{"title": "Demo"}' if "title" in system and "json" in system else ("Done." if answered else "OK")
        blocks = [{"type": "text", "text": text}]
        stop = "end_turn"
    else:
        blocks = [{"type": "tool_use", "id": new_id("toolu_"), "name": "Bash",
                   "input": {"command": COMMAND, "description": "Run the command"}}]
        stop = "tool_use"
    msg = {"id": new_id("msg_"), "type": "message", "role": "assistant", "model": body.get("model") or "claude",
           "content": [], "stop_reason": None, "stop_sequence": None,
           "usage": {"input_tokens": 10, "output_tokens": 1, "cache_creation_input_tokens": 0,
                     "cache_read_input_tokens": 0}}
    if not body.get("stream"):
        return "application/json", json.dumps(dict(msg, content=blocks, stop_reason=stop)).encode()
    out = [("message_start", {"type": "message_start", "message": msg})]
    for i, b in enumerate(blocks):
        if b["type"] == "text":
            out.append(("content_block_start", {"type": "content_block_start", "index": i,
                                                "content_block": {"type": "text", "text": ""}}))
            out.append(("content_block_delta", {"type": "content_block_delta", "index": i,
                                                "delta": {"type": "text_delta", "text": b["text"]}}))
        else:
            out.append(("content_block_start", {"type": "content_block_start", "index": i,
                                                "content_block": dict(b, input={})}))
            out.append(("content_block_delta", {"type": "content_block_delta", "index": i,
                                                "delta": {"type": "input_json_delta",
                                                          "partial_json": json.dumps(b["input"])}}))
        out.append(("content_block_stop", {"type": "content_block_stop", "index": i}))
    out.append(("message_delta", {"type": "message_delta", "delta": {"stop_reason": stop, "stop_sequence": None},
                                  "usage": {"output_tokens": 5}}))
    out.append(("message_stop", {"type": "message_stop"}))
    return "text/event-stream", events(out)


# ---- OpenAI Responses (Codex) ----

def responses_reply(body, side):
    items = [i for i in body.get("input") or [] if isinstance(i, dict)]
    since = max([n for n, i in enumerate(items) if i.get("type") == "message" and i.get("role") == "user"],
                default=-1)
    answered = any(i.get("type") == "function_call_output" for i in items[since + 1:])
    tools = [t.get("name") for t in body.get("tools") or [] if isinstance(t, dict)]
    asked = items[since].get("content") if since >= 0 else None
    planning = any(isinstance(b, dict) and str(b.get("text", "")).startswith("Plan ") for b in asked or [])
    if side or "exec_command" not in tools or answered or planning:
        text = PLAN if planning and not side else "Done." if answered else "OK"
        item = {"type": "message", "id": new_id("msg_"), "role": "assistant", "status": "completed",
                "content": [{"type": "output_text", "text": text, "annotations": []}]}
    else:
        call = new_id("call_")
        args = {"cmd": COMMAND, "sandbox_permissions": "require_escalated", "justification": REASON}
        item = {"type": "function_call", "id": "fc_" + call, "call_id": call, "name": "exec_command",
                "arguments": json.dumps(args), "status": "completed"}
    base = {"id": new_id("resp_"), "object": "response", "created_at": int(time.time()),
            "model": body.get("model") or "model", "status": "in_progress", "output": []}
    done = dict(base, status="completed", output=[item],
                usage={"input_tokens": 10, "input_tokens_details": {"cached_tokens": 0}, "output_tokens": 5,
                       "output_tokens_details": {"reasoning_tokens": 0}, "total_tokens": 15})
    out = [("response.created", {"type": "response.created", "response": base}),
           ("response.output_item.added", {"type": "response.output_item.added", "output_index": 0, "item": item}),
           ("response.output_item.done", {"type": "response.output_item.done", "output_index": 0, "item": item}),
           ("response.completed", {"type": "response.completed", "response": done})]
    return "text/event-stream", events(out)


# ---- OpenAI chat completions (OpenCode) ----

def chat_reply(body):
    msgs = body.get("messages") or []
    answered = bool(msgs) and isinstance(msgs[-1], dict) and msgs[-1].get("role") == "tool"
    tools = [(t.get("function") or {}).get("name") for t in body.get("tools") or [] if isinstance(t, dict)]
    cid = new_id("chatcmpl-")

    def chunk(delta, finish=None):
        data = {"id": cid, "object": "chat.completion.chunk", "created": int(time.time()),
                "model": body.get("model") or "model",
                "choices": [{"index": 0, "delta": delta, "finish_reason": finish}]}
        if finish:
            data["usage"] = {"prompt_tokens": 10, "completion_tokens": 5, "total_tokens": 15}
        return ("data: %s\n\n" % json.dumps(data)).encode()

    out = [chunk({"role": "assistant", "content": ""})]
    wanted = os.environ.get("VORN_MODEL_TOOL")
    name, args = ((wanted, os.environ.get("VORN_MODEL_TOOL_INPUT") or "{}") if wanted and wanted in tools else
                  ("bash", json.dumps({"command": COMMAND, "description": "Run the command"})))
    if name not in tools or answered:
        out += [chunk({"content": "Done." if answered else "Demo"}), chunk({}, "stop")]
    else:
        out += [chunk({"tool_calls": [{"index": 0, "id": new_id("call_"), "type": "function",
                                       "function": {"name": name, "arguments": args}}]}),
                chunk({}, "tool_calls")]
    return "text/event-stream", b"".join(out) + b"data: [DONE]\n\n"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        if "chunked" in (self.headers.get("transfer-encoding") or "").lower():
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    break
                data += self.rfile.read(size)
                self.rfile.readline()
        else:
            data = self.rfile.read(int(self.headers.get("content-length") or 0))
        if (self.headers.get("content-encoding") or "").lower() == "zstd":
            data = subprocess.run(["zstd", "-d", "-c"], input=data, capture_output=True, check=True).stdout
        try:
            return json.loads(data) if data else {}
        except ValueError:
            return {}

    def send(self, code, ctype, payload):
        self.send_response(code)
        self.send_header("content-type", ctype)
        self.send_header("content-length", str(len(payload)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    def handle_any(self):
        body = self.body()
        path = self.path.split("?")[0]
        if "://" in path:
            host = path.split("://", 1)[1].split("/", 1)[0].split(":")[0]
            if host not in ("127.0.0.1", "localhost"):
                return self.send(403, "text/plain", b"offline\n")
            path = "/" + path.split("://", 1)[1].split("/", 1)[-1]
        ctype, payload = "application/json", b"{}"
        if self.command == "POST" and path.endswith("/v1/messages"):
            ctype, payload = anthropic_reply(body)
        elif self.command == "POST" and path.endswith("/messages/count_tokens"):
            payload = b'{"input_tokens": 10}'
        elif self.command == "POST" and path.endswith("/responses"):
            try:
                meta = json.loads(self.headers.get("x-codex-turn-metadata") or "{}")
            except ValueError:
                meta = {}
            ctype, payload = responses_reply(body, meta.get("thread_source") not in (None, "user"))
        elif self.command == "POST" and path.endswith("/chat/completions"):
            ctype, payload = chat_reply(body)
        elif path.endswith("/models"):
            payload = b'{"object": "list", "data": [], "models": []}'
        try:
            self.send(200, ctype, payload)
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = handle_any

    def do_CONNECT(self):
        self.send(403, "text/plain", b"offline\n")


def end_with(parent):
    """Has the kernel end this process once `parent`, which started it, has
    ended; exits now when it already has (it then has another parent)."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGTERM)
    if os.getppid() != parent:
        os._exit(0)


def main():
    global COMMAND
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--command", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--parent", type=int)
    args = parser.parse_args()
    if args.parent is not None:
        end_with(args.parent)
    COMMAND = args.command
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
