#!/usr/bin/env python3
"""Drive the real Claude Code CLI against fake_anthropic.py and capture screens.

    python3 core/tests/realagent/claude/drive.py [scenario ...] [options]

Scenarios are the JSON files in scenarios/ (default: all of them).  For each
scenario and each of its answer variants the driver

  * makes a fresh sandbox under <temp folder>/ra-runs/<scenario>/, seen by
    Claude Code as /home/dev (bind mount; HOME with a
    pre-seeded .claude.json, a git-initialised project folder "demo-app"),
  * starts fake_anthropic.py on 127.0.0.1 scripted with the scenario's turns,
  * starts Claude Code in a private tmux server (tmux -L ra-drive-<pid>,
    120x40) with --permission-mode manual (the mode that asks),
  * accepts the workspace-trust dialog (Down, Enter), types the prompt,
  * polls capture-pane every 200 ms (max 30 s) until the question is shown,
  * saves screens/<scenario>.txt (capture-pane -p) and .ansi (-p -e) and the
    same after pressing Down once (<scenario>.down.*) -- first variant only,
  * presses the variant's keys, saves <scenario>.after-<variant>.*, and looks
    in the fake server's request log for the tool_result that answered the
    tool_use (typing a follow-up message when Claude Code waits for one),
  * records key presses -> outcome in screens/results.json and regenerates
    screens/README.md.

Everything runs inside a private network namespace (unshare -n) that has only
a loopback interface, so no traffic can leave 127.0.0.1.  Only processes the
driver started are stopped: its own tmux server (by -L name) and the fake
server (by pid).

Options:
  --list            list scenarios and exit
  --variant NAME    run only this variant (may repeat)
  --hold            leave the first run's session alive at the question (for
                    exploring by hand); prints how to reach and stop it
  --keep-runs       keep <temp folder>/ra-runs/<scenario> after the run
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import realdrive  # noqa: E402  (what the drivers share, one folder up)
from realdrive import (  # noqa: E402
    POLL, SHOWN_ROOT, TMP, Timeout, log, press, read_log, save,
    subst, wait_for, wait_stable)

OUT, SCREENS, LOGS, SCEN_DIR, RUN_ROOT = realdrive.configure(HERE, "ra-runs")

SERVER = os.path.join(HERE, "fake_anthropic.py")
# scripts/realagent_setup.sh installs the pinned program here.
CACHE = realdrive.agent_cache("claude")
VERSION = "2.1.348"
PKG = "@anthropic-ai/claude-code@" + VERSION
REL_BIN = "node_modules/@anthropic-ai/claude-code/bin/claude.exe"
CANDIDATES = [os.path.join(TMP, "realagents", REL_BIN), os.path.join(CACHE, REL_BIN)]
FAKE_KEY = "sk-ant-api03-fakefakefakefakefakefakefake"
PORT = 18555            # fixed: every run has its own network namespace
PROJ_NAME = "demo-app"

CLAUDE_FLAGS = ["--permission-mode", "manual"]
CLAUDE_ENV = {
    "PATH": "/usr/local/bin:/usr/bin:/bin",
    "TERM": "tmux-256color",
    "LANG": "C.UTF-8",
    "SHELL": "/bin/bash",
    "USER": "dev",
    "ANTHROPIC_API_KEY": FAKE_KEY,
    "DISABLE_TELEMETRY": "1",
    "DISABLE_ERROR_REPORTING": "1",
    "DISABLE_AUTOUPDATER": "1",
    "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": "1",
    "CLAUDE_CODE_DISABLE_OFFICIAL_MARKETPLACE_AUTOINSTALL": "1",
    # Any HTTP(S) to another host goes to the fake server, which refuses and logs it.
    "HTTPS_PROXY": "http://127.0.0.1:%d" % PORT,
    "HTTP_PROXY": "http://127.0.0.1:%d" % PORT,
    "NO_PROXY": "127.0.0.1,localhost",
}
# ~/.claude/settings.json: no WebFetch domain-safety lookup at claude.ai.
CLAUDE_SETTINGS = {"skipWebFetchPreflight": True}


# --------------------------------------------------------------------------
# Claude Code binary and network namespace


def find_claude(install=True):
    for c in CANDIDATES:
        if os.path.isfile(c) and os.access(c, os.X_OK):
            return c
    if not install:
        return None
    realdrive.npm_install(PKG, CACHE)
    c = CACHE + "/" + REL_BIN
    if not os.path.isfile(c):
        sys.exit("claude.exe not found after npm install: " + c)
    return c


# --------------------------------------------------------------------------
# tmux


def norm(screen):
    """Screen for change detection: the ● in front of a tool call that waits
    for permission blinks (● / blank), which is not a change we wait for."""
    return screen.replace("\u25cf", " ")


# --------------------------------------------------------------------------
# request log


def last_tool_id(path):
    ids = [r["tool_id"] for r in read_log(path) if r.get("tool_id")]
    return ids[-1] if ids else None


def find_tool_result(path, tool_id):
    for r in read_log(path):
        for b in (r.get("summary") or {}).get("last_user") or []:
            if b.get("type") == "tool_result" and b.get("tool_use_id") == tool_id:
                return r, b
    return None, None


def wait_tool_result(path, tool_id, timeout):
    return realdrive.wait_found(lambda: find_tool_result(path, tool_id), timeout)


# --------------------------------------------------------------------------
# sandbox


def make_sandbox(name, scen):
    root = realdrive.fresh_root(name)
    home = os.path.join(root, "home")
    proj = os.path.join(root, PROJ_NAME)
    os.makedirs(home)
    with open(os.path.join(home, ".claude.json"), "w") as f:
        json.dump({"hasCompletedOnboarding": True, "theme": "dark",
                   "customApiKeyResponses": {"approved": [FAKE_KEY[-20:]], "rejected": []}}, f)
    os.makedirs(os.path.join(home, ".claude"))
    with open(os.path.join(home, ".claude", "settings.json"), "w") as f:
        json.dump(CLAUDE_SETTINGS, f)
    realdrive.git_project(proj, home, scen.get("setup_files") or {"README.md": "# demo-app\n"})
    mapping = {"__PROJ__": proj, "__PORT__": str(PORT)}
    script, conf = realdrive.run_files(root, subst(scen.get("turns", []), mapping))
    return root, home, proj, script, conf, mapping


# --------------------------------------------------------------------------
# one run


def run_variant(claude, sname, scen, variant, primary, hold=False, keep=False):
    vname = variant["name"]
    log("%s / %s" % (sname, vname))
    root, home, proj, script, conf, mapping = make_sandbox(sname, scen)
    fake = realdrive.Fake(SERVER, root, script, PORT)
    reqlog = fake.reqlog
    tm = realdrive.Tmux("ra-drive-%d" % os.getpid(), norm)
    result = {"variant": vname, "keys": variant["steps"], "note": variant.get("note", "")}
    held = False
    try:
        env = dict(CLAUDE_ENV, HOME=home, ANTHROPIC_BASE_URL="http://127.0.0.1:%d" % PORT)
        flags = list(CLAUDE_FLAGS)
        if scen.get("permission_mode"):
            flags[flags.index("--permission-mode") + 1] = scen["permission_mode"]
        argv = ["env", "-i"] + ["%s=%s" % kv for kv in env.items()] + [claude] + flags
        tm.start(conf, proj, argv)

        wait_for(tm, r"Yes, I trust this folder")
        if scen.get("kind") == "trust":
            if primary:
                realdrive.save_down(tm, sname)
            result["pressed"] = [k for k in (press(tm, step) for step in variant["steps"]) if k]
            end = time.time() + 10
            while time.time() < end:
                if tm.pane("#{pane_dead}") == "1" or "manual mode on" in tm.capture():
                    break
                time.sleep(POLL)
            wait_stable(tm, timeout=5, quiet=1.0)
            dead = tm.pane("#{pane_dead}") == "1"
            status = sig = ""
            end = time.time() + 3
            while dead and time.time() < end and not (status or sig):
                time.sleep(POLL)
                status = tm.pane("#{pane_dead_status}")
                sig = tm.pane("#{pane_dead_signal}")
            if sig:
                status = "killed by signal %s" % sig
            screen = tm.capture()
            save(tm, "%s.after-%s" % (sname, vname))
            cfg = {}
            try:
                cfg = json.load(open(os.path.join(home, ".claude.json")))
            except (OSError, ValueError):
                pass
            trusted = bool(((cfg.get("projects") or {}).get(proj) or {}).get("hasTrustDialogAccepted"))
            if dead:
                result["outcome"] = "Claude Code exited" + (
                    " (%s)" % status if status.startswith("killed") else
                    " (exit status %s)" % status if status else "")
            elif "manual mode on" in screen or re.search(r"^❯ ", screen, re.M):
                result["outcome"] = "folder trusted, main prompt shown"
            else:
                result["outcome"] = "still on a dialog"
            result["trust_saved_in_claude_json"] = trusted
            if not dead and "manual mode on" in screen and \
                    not os.path.exists(os.path.join(SCREENS, "main_prompt.txt")) or vname == "down_enter":
                wait_for(tm, "manual mode on")
                save(tm, "main_prompt")
            return result

        tm.keys("Down")
        time.sleep(0.3)
        tm.keys("Enter")
        wait_for(tm, scen.get("ready", r"manual mode on"))
        time.sleep(0.5)
        wait_stable(tm)
        tm.literal(subst(scen["prompt"], mapping))
        time.sleep(0.4)
        tm.keys("Enter")
        if scen.get("kind") == "busy":
            wait_for(tm, scen["wait_for"], timeout=15, stable=False)
            time.sleep(1.0)
            if primary:
                save(tm, sname)
            for step in variant["steps"]:
                press(tm, step)
            reply = scen["turns"][0]["text"][:30]

            def input_box(scr):
                rows = scr.splitlines()
                rules = [i for i, l in enumerate(rows) if re.fullmatch(r"─{20,}", l.strip())]
                return "\n".join(rows[rules[-2] + 1:rules[-1]]) if len(rules) >= 2 else ""
            end = time.time() + 20
            prompt_back = None
            while time.time() < end:
                scr = tm.capture()
                prompt_back = re.search(r"^❯[ \u00a0]" + re.escape(scen["prompt"]), input_box(scr), re.M)
                if reply in scr or "Interrupted" in scr or prompt_back:
                    break
                time.sleep(POLL)
            scr = wait_stable(tm, timeout=5, quiet=1.0)
            save(tm, "%s.after-%s" % (sname, vname))
            prompt_back = re.search(r"^❯[ \u00a0]" + re.escape(scen["prompt"]), input_box(scr), re.M)
            result["outcome"] = ("reply shown" if reply in scr else
                                 "interrupted" if "Interrupted" in scr else
                                 "interrupted; prompt text put back into the input box" if prompt_back
                                 else "unclear")
            return result
        wait_for(tm, scen["wait_for"], timeout=30)
        tool_id = last_tool_id(reqlog)
        result["tool_use_id"] = tool_id
        if hold:
            held = True
            log("holding. screen:\n" + tm.capture())
            log("tmux -L %s capture-pane -p -t main ; send-keys -t main ..." % tm.name)
            log("stop with: tmux -L %s kill-server; kill %d   (run dir %s)" % (tm.name, fake.proc.pid, root))
            return result
        if primary:
            realdrive.save_down(tm, sname)
            realdrive.extra_captures(tm, sname, scen)
        result["pressed"] = realdrive.do_steps(tm, sname, variant)

        r, b = wait_tool_result(reqlog, tool_id, timeout=4)
        wait_stable(tm, timeout=4)
        save(tm, "%s.after-%s" % (sname, vname))
        if b is None:
            # Claude Code keeps a rejected tool_result until the next message.
            result["followup"] = "ok"
            tm.literal("ok")
            time.sleep(0.4)
            tm.keys("Enter")
            r, b = wait_tool_result(reqlog, tool_id, timeout=15)
        if b is None:
            result["outcome"] = "no tool_result seen"
        else:
            content = b.get("content") or ""
            result["tool_result"] = {"is_error": b.get("is_error"), "content": content[:400],
                                     "request_seq": r.get("seq")}
            others = [x.get("text", "")[:200] for x in r["summary"].get("last_user", [])
                      if x.get("type") == "text"]
            if others:
                result["tool_result"]["sent_with_text"] = others
            if b.get("is_error"):
                if "doesn't want to proceed" in content or "was rejected" in content:
                    result["outcome"] = "denied"
                else:
                    result["outcome"] = "tool ran (failed: %s)" % content[:80]
            elif scen["turns"][0].get("tool_use", {}).get("name") == "AskUserQuestion":
                result["outcome"] = "answered"
            else:
                result["outcome"] = "tool ran"
        scr = wait_stable(tm, timeout=3)
        modes = re.findall(r"^\s*(?:⏸|⏵⏵|⏵)\s+([a-z][a-z ]*?)(?: mode)? on\b", scr, re.M)
        if modes:
            result["mode_after"] = modes[-1]
        result["checks"] = realdrive.check_files(scen.get("checks") or {}, proj)
        return result
    except Timeout as e:
        return realdrive.timed_out(result, e)
    finally:
        fake.end(tm, result, sname, vname, root, keep, held)


# --------------------------------------------------------------------------
# README


def describe(sname, cap, scen, results):
    if cap == "main_prompt":
        return "idle main prompt right after the folder was trusted (no question)"
    return realdrive.describe(sname, cap, scen, results, "spinner while the model reply is pending (not a question)")


def write_readme(results, scens, claude_version):
    lines = []
    w = lines.append
    w("# Real Claude Code screens")
    w("")
    w("Captured from the real Claude Code CLI (%s) running in tmux (120x40, TERM=tmux-256color, "
      "so colours are 256-colour SGR `38;5;N`) against `fake_anthropic.py` on 127.0.0.1, inside a "
      "private network namespace that has only a loopback interface (DNS also points at a logging "
      "stub on 127.0.0.1). Re-create with:" % claude_version)
    w("")
    w("    python3 core/tests/realagent/claude/drive.py [scenario ...]")
    w("")
    w("Files: `<name>.txt` is `tmux capture-pane -p`, `<name>.ansi` is `capture-pane -p -e` "
      "(SGR escapes kept). `<scenario>` = the question as first shown (cursor on the first "
      "choice), `<scenario>.down` = after pressing Down once, `<scenario>.after-<variant>` = "
      "the screen after the variant's keys were pressed (before any follow-up message). "
      "Request logs of the fake server: `../logs/<scenario>.<variant>.requests.jsonl`; "
      "machine-readable outcomes: `results.json`.")
    w("")
    w("Claude Code command line: `claude.exe %s` (plan scenario: `--permission-mode plan`), in a "
      "git-initialised folder `%s`, with a fresh HOME holding `.claude.json` = "
      "`{\"hasCompletedOnboarding\": true, \"theme\": \"dark\", \"customApiKeyResponses\": "
      "{\"approved\": [<last 20 chars of the key>], \"rejected\": []}}` and `.claude/settings.json` = "
      "`%s`, and only this environment: `%s`." % (
          " ".join(CLAUDE_FLAGS), SHOWN_ROOT + "/" + PROJ_NAME + " (the sandbox <temp folder>/ra-runs/<scenario>/ bind-mounted at " + SHOWN_ROOT + ")", json.dumps(CLAUDE_SETTINGS),
          " ".join("%s=%s" % kv for kv in CLAUDE_ENV.items())
          + " ANTHROPIC_BASE_URL=http://127.0.0.1:%d HOME=<sandbox>" % PORT))
    w("")
    w("Outcomes: *tool ran* / *denied* / *answered* come from the `tool_result` the fake server "
      "received for the tool_use (is_error flag and text); *checks* look at the project folder "
      "afterwards. A rejected tool_result is only sent together with the user's next message, so "
      "when none arrived within 4 s the driver typed `ok` + Enter (column *follow-up*). *mode after* "
      "is the permission mode named in the footer at the end.")
    w("")
    w("Things that vary between runs: the spinner verb and clock time in the after-screens "
      "(`✻ Brewed for 0s · done 9:03 PM`), the blinking `●` in front of a tool call that waits "
      "for permission (captured as `●` or a blank), and the random plan-file name in `exit_plan`.")
    w("")
    for sname in [n for n in scens if n in results]:
        scen = scens.get(sname, {})
        w("## %s" % sname)
        w("")
        w(scen.get("description", ""))
        if scen.get("prompt"):
            w("")
            w("Prompt typed: `%s`" % scen["prompt"].replace("__PORT__", str(PORT)))
        caps = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(SCREENS, sname + "*.txt")))
        caps = [c for c in caps if c == sname or c.startswith(sname + ".")]
        order = {sname: 0, sname + ".down": 1}
        caps.sort(key=lambda c: (order.get(c, 3 if ".after-" in c else 2), c))
        if sname == "trust" and os.path.exists(os.path.join(SCREENS, "main_prompt.txt")):
            caps.append("main_prompt")
        w("")
        w("Screens:")
        w("")
        for c in caps:
            w("- `%s` — %s" % (c, describe(sname, c, scen, results)))
        w("")
        w("| variant | keys | outcome | follow-up | mode after | tool_result (is_error: text) | checks |")
        w("|---|---|---|---|---|---|---|")
        for vname, r in results[sname].items():
            keys = " ".join(r["pressed"]) if r.get("pressed") else \
                " ".join(k if isinstance(k, str) else json.dumps(k) for k in r.get("keys", []))
            tr = r.get("tool_result")
            trs = ""
            if tr:
                trs = "%s: %s" % (tr.get("is_error"), tr.get("content", "")[:160].replace("\n", " ").replace("|", "\\|"))
            if r.get("trust_saved_in_claude_json") is not None:
                trs = "hasTrustDialogAccepted=%s" % r["trust_saved_in_claude_json"]
            checks = ", ".join("%s: %s" % kv for kv in (r.get("checks") or {}).items())
            w("| %s | `%s` — %s | %s | %s | %s | %s | %s |" % (
                vname, keys.replace("|", "\\|"), r.get("note", ""), r.get("outcome"),
                r.get("followup", ""), r.get("mode_after", ""), trs, checks))
        w("")
    with open(os.path.join(SCREENS, "README.md"), "w") as f:
        f.write("\n".join(lines) + "\n")


# --------------------------------------------------------------------------


ORDER = ["trust", "bash_rm", "bash_multiline", "write_new", "edit_existing", "webfetch",
         "ask_single", "ask_multi", "exit_plan", "busy"]


def version(claude):
    home = os.path.join(TMP, "ra-runs-version-home")
    ver = subprocess.run([claude, "--version"], capture_output=True, text=True,
                         env=dict(CLAUDE_ENV, HOME=home)).stdout.strip()
    shutil.rmtree(home, ignore_errors=True)
    return ver


def main():
    realdrive.main(__doc__, __file__, ORDER, "claude", VERSION, "RA_IN_NETNS", find_claude, version, run_variant,
                   write_readme, ("TIMEOUT", "no tool_result seen"))


if __name__ == "__main__":
    main()
