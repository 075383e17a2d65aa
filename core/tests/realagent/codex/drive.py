#!/usr/bin/env python3
"""Drive the real OpenAI Codex CLI against fake_openai.py and capture screens.

    python3 core/tests/realagent/codex/drive.py [scenario ...] [options]

Scenarios are the JSON files in scenarios/ (default: all of them).  For each
scenario and each of its answer variants the driver

  * makes a fresh sandbox under <temp folder>/ra-codex-runs/<scenario>/, seen
    by Codex as /home/dev (bind mount; HOME, a
    CODEX_HOME with config.toml pointing at the fake provider on 127.0.0.1,
    TMPDIR, and a git-initialised project folder "demo-app"),
  * starts fake_openai.py on 127.0.0.1:18556 scripted with the scenario's turns,
  * starts Codex in a private tmux server (tmux -L ra-codex-<pid>, 120x40),
  * for startup dialogs (folder trust, model migration, hooks review) saves the
    dialog; otherwise waits for the idle prompt, optionally switches to Plan
    mode (Shift+Tab), types the prompt,
  * polls capture-pane every 200 ms (max 30 s) until the question is shown,
  * saves screens/<scenario>.txt (capture-pane -p) and .ansi (-p -e) and the
    same after pressing Down once (<scenario>.down.*) -- first variant only,
  * presses the variant's keys, saves <scenario>.after-<variant>.*, and looks
    in the fake server's request log for the tool output that answered the
    tool call (typing a follow-up message when Codex interrupted the turn),
  * records key presses -> outcome in screens/results.json and regenerates
    screens/README.md.

Everything runs inside a private network namespace (unshare -n) that has only
a loopback interface, so no traffic can leave 127.0.0.1; HTTPS_PROXY points at
the fake server, which refuses and logs every attempt to reach another host,
and DNS points at a logging NXDOMAIN stub.  Only processes the driver started
are stopped: its own tmux server (by -L name) and the fake server (by pid).

Options:
  --list            list scenarios and exit
  --variant NAME    run only this variant (may repeat)
  --hold            leave the first run's session alive at the question (for
                    exploring by hand); prints how to reach and stop it
  --keep-runs       keep <temp folder>/ra-codex-runs/<scenario> after the run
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
    POLL, SHOWN_ROOT, Timeout, log, press, read_log, save,
    subst, wait_for, wait_stable)

OUT, SCREENS, LOGS, SCEN_DIR, RUN_ROOT = realdrive.configure(HERE, "ra-codex-runs")

SERVER = os.path.join(HERE, "fake_openai.py")
# scripts/realagent_setup.sh installs the pinned program here.
INSTALL = realdrive.agent_cache("codex")
VERSION = "0.177.3"
PKG = "@openai/codex@" + VERSION
# The npm package is a JS launcher; the native binary comes in the platform
# package (an optionalDependency that is the same package at version
# 0.177.3-linux-x64).  No postinstall step.  We run the binary directly.
REL_BIN = "node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex"
FAKE_KEY = "sk-fake-codex-0000000000000000"
PORT = 18556            # fixed: every run has its own network namespace
PROJ_NAME = "demo-app"
MODEL = "gpt-5.5"       # a slug from Codex's built-in catalog: gets apply_patch etc.
IDLE_RX = r"Ask Codex to do anything|^› .*\n(?:.*\n){0,3}.*for shortcuts"

CODEX_FLAGS = ["--no-daemon"]
CODEX_ENV = {
    "PATH": "/usr/local/bin:/usr/bin:/bin",
    "TERM": "tmux-256color",
    "LANG": "C.UTF-8",
    "SHELL": "/bin/bash",
    "USER": "dev",
    "FAKE_OPENAI_KEY": FAKE_KEY,
    # Any HTTP(S) to another host goes to the fake server, which refuses and logs it.
    "HTTPS_PROXY": "http://127.0.0.1:%d" % PORT,
    "HTTP_PROXY": "http://127.0.0.1:%d" % PORT,
    "NO_PROXY": "127.0.0.1,localhost",
}

CONFIG_OPENAI = """\
model = "{model}"
model_provider = "openai"
openai_base_url = "http://127.0.0.1:{port}/v1"
approval_policy = "{approval}"
sandbox_mode = "{sandbox}"
check_for_update_on_startup = false
{extra_top}
[analytics]
enabled = false

[feedback]
enabled = false
"""
CONFIG_TOP = """\
model = "{model}"
model_provider = "fake"
approval_policy = "{approval}"
sandbox_mode = "{sandbox}"
check_for_update_on_startup = false
{extra_top}
[model_providers.fake]
name = "Fake (loopback)"
base_url = "http://127.0.0.1:{port}/v1"
env_key = "FAKE_OPENAI_KEY"
wire_api = "responses"
request_max_retries = 0
stream_max_retries = 0

[analytics]
enabled = false

[feedback]
enabled = false
"""
# Seen-markers that keep the "Meet GPT-6 Sol" model-migration dialog away
# (the model_migration scenario leaves them out).
CONFIG_NOTICES = """
[notice.model_migrations]
"gpt-5.5" = "gpt-6-sol"

[tui.model_availability_nux]
"gpt-6.1-sol" = 1
"""
CONFIG_TRUST = """
[projects."{proj}"]
trust_level = "trusted"
"""


# --------------------------------------------------------------------------
# Codex binary and network namespace


def find_codex(install=True):
    c = os.path.join(INSTALL, REL_BIN)
    if os.path.isfile(c) and os.access(c, os.X_OK):
        return c
    if not install:
        return None
    realdrive.npm_install(PKG, INSTALL)
    if not os.path.isfile(c):
        sys.exit("codex binary not found after npm install: " + c)
    return c


# --------------------------------------------------------------------------
# tmux


SPIN_RX = re.compile(r"[⠁-⣿]|\b\d+s\b|\(\d+s •")


def norm(screen):
    """Screen for change detection: drop the elapsed-seconds counter and
    spinner glyphs of the 'Working' status line."""
    return SPIN_RX.sub("", screen)


# --------------------------------------------------------------------------
# request log


def last_call_id(path):
    ids = [i for r in read_log(path) if r.get("kind") == "conversation" for i in r.get("call_ids") or []]
    return ids[-1] if ids else None


def find_output(path, call_id):
    for r in read_log(path):
        if r.get("kind") != "conversation":
            continue
        for it in (r.get("summary") or {}).get("input_tail") or []:
            if it.get("type") in ("function_call_output", "custom_tool_call_output") and \
                    it.get("call_id") == call_id:
                return r, it
    return None, None


def wait_output(path, call_id, timeout):
    return realdrive.wait_found(lambda: find_output(path, call_id), timeout)


def classify(tool, output):
    o = output or ""
    if re.search(r"\baborted by user\b", o):
        return "denied (aborted by user)"
    if tool == "request_user_input":
        try:
            ans = json.loads(o).get("answers")
            return "answered: %s" % json.dumps(ans, ensure_ascii=False)
        except (ValueError, AttributeError):
            return "tool output: %s" % o[:100]
    low = o.lower()
    if "rejected" in low or "declined" in low or "denied" in low or "aborted" in low or \
            "not approved" in low or "canceled" in low or "cancelled" in low:
        return "denied"
    m = re.search(r"Process exited with code (\d+)", o)
    if m:
        return "command ran (exit %s)" % m.group(1)
    if re.search(r"^Success\. Updated the following files", o, re.M) or "Success." in o[:40]:
        return "patch applied"
    return "tool output: %s" % o[:100]


# --------------------------------------------------------------------------
# sandbox


def write_config(path, scen, proj, mapping):
    tmpl = CONFIG_OPENAI if scen.get("provider") == "openai" else CONFIG_TOP
    cfg = tmpl.format(model=scen.get("model", MODEL), approval=scen.get("approval_policy", "on-request"),
                            sandbox=scen.get("sandbox_mode", "read-only"), port=PORT,
                            extra_top=subst(scen.get("config_top", ""), mapping))
    if scen.get("notices", True):
        cfg += CONFIG_NOTICES
    if scen.get("trusted", True):
        cfg += CONFIG_TRUST.format(proj=proj)
    cfg += subst(scen.get("config_tables", ""), mapping)
    with open(path, "w") as f:
        f.write(cfg)
    return cfg


def make_sandbox(name, scen):
    root = realdrive.fresh_root(name)
    home = os.path.join(root, "home")
    codex_home = os.path.join(home, ".codex")
    tmp = os.path.join(root, "tmp")
    proj = os.path.join(root, PROJ_NAME)
    for d in (codex_home, tmp):
        os.makedirs(d)
    mapping = {"__PROJ__": proj, "__PORT__": str(PORT), "__CODEX_HOME__": codex_home}
    write_config(os.path.join(codex_home, "config.toml"), scen, proj, mapping)
    realdrive.write_files(home, subst(scen.get("home_files"), mapping))
    realdrive.git_project(proj, home, subst(scen.get("setup_files") or {"README.md": "# demo-app\n"}, mapping))
    script, conf = realdrive.run_files(root, subst(scen.get("turns", []), mapping))
    return root, home, codex_home, tmp, proj, script, conf, mapping


def run_checks(scen, proj, codex_home):
    out = realdrive.check_files(scen.get("checks") or {}, proj)
    rules = os.path.join(codex_home, "rules", "default.rules")
    if os.path.exists(rules):
        out["rules/default.rules"] = open(rules).read().strip()[:200]
    return out


def history_lines(screen):
    """Codex's one-line record of the decision in the transcript."""
    out = []
    for l in screen.splitlines():
        t = l.strip()
        if re.match(r"^[✔✗✘■⚠]\s", t) or t.startswith("• Questions") or "You approved" in t or \
                "You denied" in t or "You canceled" in t or "You did not" in t:
            out.append(t)
    return out


# --------------------------------------------------------------------------
# one run


def start_session(codex, sname, scen):
    root, home, codex_home, tmp, proj, script, conf, mapping = make_sandbox(sname, scen)
    fake = realdrive.Fake(SERVER, root, script, PORT)
    tm = realdrive.Tmux("ra-codex-%d" % os.getpid(), norm)
    env = dict(CODEX_ENV, HOME=home, CODEX_HOME=codex_home, TMPDIR=tmp)
    if scen.get("provider") == "openai":
        env.pop("FAKE_OPENAI_KEY")      # no key anywhere: Codex asks how to sign in
    argv = ["env", "-i"] + ["%s=%s" % kv for kv in env.items()] + [codex] + CODEX_FLAGS + \
        scen.get("codex_args", [])
    tm.start(conf, proj, argv, tuple(scen.get("size") or (realdrive.COLS, realdrive.ROWS)))
    return dict(root=root, home=home, codex_home=codex_home, proj=proj, reqlog=fake.reqlog, fake=fake, tm=tm,
                mapping=mapping)


def save_primary(tm, sname, scen):
    realdrive.save_down(tm, sname)
    realdrive.extra_captures(tm, sname, scen)


def footer_model(screen):
    m = re.search(r"^\s{2}(\S.*?) · /", screen, re.M)
    return m.group(1) if m else None


def run_startup(sess, sname, scen, variant, primary, result):
    """Dialogs shown before the main prompt (folder trust, model migration, hooks)."""
    tm = sess["tm"]
    wait_for(tm, scen["wait_for"])
    if primary:
        save_primary(tm, sname, scen)
    result["pressed"] = realdrive.do_steps(tm, sname, variant)
    rx_q = re.compile(scen["wait_for"], re.M)
    end = time.time() + 10
    while time.time() < end:
        scr = tm.capture()
        if tm.pane("#{pane_dead}") == "1" or re.search(IDLE_RX, scr, re.M) or not rx_q.search(scr):
            break
        time.sleep(POLL)
    wait_stable(tm, timeout=6, quiet=1.5)
    dead = tm.pane("#{pane_dead}") == "1"
    status = tm.pane("#{pane_dead_status}") if dead else ""
    screen = tm.capture()
    save(tm, "%s.after-%s" % (sname, variant["name"]))
    cfg = open(os.path.join(sess["codex_home"], "config.toml")).read()
    pats = [(re.compile(rx, re.M | re.S), label) for rx, label in scen.get("outcome_patterns", [])]
    hit = next((label for rx, label in pats if rx.search(screen)), None)
    if dead:
        result["outcome"] = "Codex exited" + (" (exit status %s)" % status if status else "")
    elif hit:
        result["outcome"] = hit
    elif rx_q.search(screen):
        result["outcome"] = "dialog still shown"
    elif re.search(IDLE_RX, screen, re.M):
        result["outcome"] = "main prompt shown"
        fm = footer_model(screen)
        if fm:
            result["outcome"] += " (footer: %s)" % fm
    elif "Command Center" in screen and "Needs you" in screen:
        result["outcome"] = "Agent Command Center shown (no session started)"
    else:
        first = [l.strip() for l in screen.splitlines() if l.strip()][:3]
        result["outcome"] = "other screen: %s" % " / ".join(first)
    saved = {}
    m = re.search(r'^\[projects\."%s"\]\s*\ntrust_level = "(\w+)"' % re.escape(sess["proj"]), cfg, re.M)
    saved["trust_level"] = m.group(1) if m else None
    m = re.search(r'^\[notice\.model_migrations\]\s*\n((?:"[^\n]*\n?)*)', cfg, re.M)
    saved["notice.model_migrations"] = m.group(1).strip() if m else None
    m = re.search(r'^model = "([^"]*)"', cfg, re.M)
    saved["model"] = m.group(1) if m else None
    auth = os.path.join(sess["codex_home"], "auth.json")
    if os.path.exists(auth):
        try:
            a = json.load(open(auth))
            saved["auth.json"] = {k: (v[:12] + "..." if isinstance(v, str) and k.endswith("KEY") else v)
                                  for k, v in a.items()}
        except ValueError:
            saved["auth.json"] = "unreadable"
    hooks_state = [l for l in cfg.splitlines() if "trusted_hash" in l or l.startswith("[hooks")]
    if hooks_state:
        saved["hooks"] = hooks_state[:4]
    result["config_after"] = saved
    if scen.get("after_main") and not dead and re.search(IDLE_RX, screen, re.M) and primary:
        save(tm, scen["after_main"])


def type_prompt(tm, scen, mapping):
    for step in scen.get("before_prompt", []):
        press(tm, step)
    wait_for(tm, scen.get("ready", IDLE_RX))
    time.sleep(0.5)
    wait_stable(tm)
    if scen.get("plan_mode"):
        # Shift+Tab cycles the collaboration mode; the footer then says
        # "Plan mode (shift+tab to cycle)".  Early key presses can be lost.
        for _ in range(5):
            tm.keys("BTab")
            try:
                wait_for(tm, r"Plan mode \(shift\+tab", timeout=2, stable=False)
                break
            except Timeout:
                continue
        wait_for(tm, r"Plan mode \(shift\+tab", timeout=3)
    tm.literal(subst(scen["prompt"], mapping))
    time.sleep(0.4)
    tm.keys("Enter")


def conversation_requests(reqlog):
    return [r for r in read_log(reqlog) if r.get("kind") == "conversation"]


def run_plan_dialog(sess, sname, scen, variant, primary, result):
    """'Implement this plan?' is not a tool call: its answer is a new user
    message (and a mode switch), or nothing."""
    tm = sess["tm"]
    reqlog = sess["reqlog"]
    n_before = len(conversation_requests(reqlog))
    thread_before = (conversation_requests(reqlog)[-1].get("meta") or {}).get("thread_id")
    if primary:
        save_primary(tm, sname, scen)
    result["pressed"] = realdrive.do_steps(tm, sname, variant)
    end = time.time() + 5
    new = []
    while time.time() < end:
        new = conversation_requests(reqlog)[n_before:]
        if new:
            break
        time.sleep(POLL)
    scr = wait_stable(tm, timeout=4, quiet=1.0)
    save(tm, "%s.after-%s" % (sname, variant["name"]))
    mode = "Plan" if re.search(r"Plan mode \(shift\+tab", scr) else "Default"
    if new:
        r = new[0]
        msgs = [it.get("text", "") for it in (r.get("summary") or {}).get("input_tail") or []
                if it.get("type") == "message" and it.get("role") == "user"]
        same = (r.get("meta") or {}).get("thread_id") == thread_before
        result["outcome"] = "sent %r as a new user message (%s thread); mode after: %s" % (
            (msgs[-1] if msgs else "")[:80], "same" if same else "NEW", mode)
    elif re.search(scen["wait_for"], scr, re.M):
        result["outcome"] = "no effect: question still shown"
    else:
        result["outcome"] = "dialog closed, nothing sent; mode after: %s" % mode
    result["history"] = history_lines(scr)
    result["checks"] = run_checks(scen, sess["proj"], sess["codex_home"])


def run_question(sess, sname, scen, variant, primary, result):
    tm = sess["tm"]
    reqlog = sess["reqlog"]
    type_prompt(tm, scen, sess["mapping"])
    if scen.get("kind") == "busy":
        scr = realdrive.busy(tm, sname, scen, variant, primary, result)
        result["history"] = history_lines(scr)
        return
    wait_for(tm, scen["wait_for"], timeout=30)
    if scen.get("kind") == "plan":
        run_plan_dialog(sess, sname, scen, variant, primary, result)
        return
    call_id = last_call_id(reqlog)
    result["call_id"] = call_id
    if primary:
        save_primary(tm, sname, scen)
    result["pressed"] = realdrive.do_steps(tm, sname, variant)
    r, it = wait_output(reqlog, call_id, timeout=5)
    scr = wait_stable(tm, timeout=4)
    save(tm, "%s.after-%s" % (sname, variant["name"]))
    if it is None and re.search(scen["wait_for"], tm.capture(), re.M):
        result["outcome"] = "no effect: question still shown"
        result["history"] = history_lines(scr)
        result["checks"] = run_checks(scen, sess["proj"], sess["codex_home"])
        return
    if it is None:
        # An interrupted turn keeps the tool output until the next message.
        result["followup"] = "ok"
        wait_for(tm, IDLE_RX, timeout=10)
        tm.literal("ok")
        time.sleep(0.4)
        tm.keys("Enter")
        r, it = wait_output(reqlog, call_id, timeout=15)
        wait_stable(tm, timeout=4)
    tool = (scen["turns"][0].get("call") or {}).get("name", "")
    if it is None:
        result["outcome"] = "no tool output seen"
    else:
        out = it.get("output") or ""
        result["tool_output"] = {"text": out[:400], "request_seq": r.get("seq")}
        result["outcome"] = classify(tool, out)
        if result.get("followup") and result["outcome"].startswith("denied"):
            result["outcome"] = "denied (turn interrupted; output sent with the next message)"
    scr = wait_stable(tm, timeout=3)
    result["history"] = history_lines(scr)
    result["checks"] = run_checks(scen, sess["proj"], sess["codex_home"])


def run_variant(codex, sname, scen, variant, primary, hold=False, keep=False):
    vname = variant["name"]
    log("%s / %s" % (sname, vname))
    result = {"variant": vname, "keys": variant["steps"], "note": variant.get("note", "")}
    sess = start_session(codex, sname, scen)
    tm = sess["tm"]
    held = False
    try:
        if hold:
            if scen.get("kind") != "startup":
                type_prompt(tm, scen, sess["mapping"])
            wait_for(tm, scen["wait_for"])
            held = True
            log("holding. screen:\n" + tm.capture())
            log("tmux -L %s capture-pane -p -t main ; send-keys -t main ..." % tm.name)
            log("stop with: tmux -L %s kill-server; kill %d   (run dir %s)"
                % (tm.name, sess["fake"].proc.pid, sess["root"]))
            return result
        if scen.get("kind") == "startup":
            run_startup(sess, sname, scen, variant, primary, result)
        else:
            run_question(sess, sname, scen, variant, primary, result)
        return result
    except (Timeout, RuntimeError) as e:
        return realdrive.timed_out(result, e)
    finally:
        sess["fake"].end(tm, result, sname, vname, sess["root"], keep, held)


# --------------------------------------------------------------------------
# README


def describe(sname, cap, scen, results):
    if cap == scen.get("after_main"):
        return (scen.get("capture_notes") or {}).get(cap, "idle main prompt (no question)")
    return realdrive.describe(sname, cap, scen, results,
                              "working status while the model reply is pending (not a question)")


DRAWING_NOTES = """## How Codex draws its questions (observed in these screens)

- No frame: unlike Claude Code there is no box around a question. While an approval or a
  request_user_input form is shown, the composer (`› Ask Codex to do anything`) and its footer
  are gone; the question sits at the bottom of the screen, preceded by a blank area and the
  transcript. Only the sign-in API-key field is a rounded box (`╭API key───╮`, cyan `38;5;6`).
- Rows are numbered `1.` `2.` `3.`. The selected row starts with `›` (U+203A) and the whole row
  is bold + reverse video (`ESC[1;7m`); other rows start with two spaces. The sign-in screens
  are the exception: the marker is an ASCII `>` and the selected row is cyan (`38;5;6`, the
  `> 1.` part dim) instead of reversed, with each option's description on its own indented
  dim line below.
- request_user_input rows are indented by four (`  › 1. SQLite (Recommended)  Zero setup…`),
  with the option description in a second, dim column (reverse video continues over it on the
  selected row); the question text is colour `38;5;75`, the `Question 1/3 (3 unanswered)`
  header dim. Codex appends its own last row `None of the above  Optionally, add details in
  notes (tab)`. Several questions are shown one per screen (←/→ to move between them).
- Approval rows carry their shortcut in parentheses at the end: `Yes, proceed (y)`,
  `Yes, and don't ask again for commands that start with `rm -rf build` (p)`,
  `Yes, and don't ask again for these files (a)`, `No, and tell Codex what to do differently
  (esc)`; the letter is bold except on the selected (already bold) row. `n` also means No
  although no row says so. The second row only exists when Codex can offer a rule: it is
  missing for an execpolicy `prompt` rule and for extra-permission requests.
- Command approvals: bold title `Would you like to run the following command?`,
  `Environment: local` (value bold), `Reason: …` in italics (`ESC[3m`; the model's
  `justification`, or Codex's own text for a rule: `` `/bin/bash -lc 'git push origin main'`
  requires approval: … ``), optional `Permission rule: network; write `…``, then the command
  after `$ ` with 24-bit syntax colours (`38;2;r;g;b`); a multi-line command keeps its lines.
  Above the dialog the transcript shows a dim `▸ Running <cmd>` line.
- Patch approvals: the diff is in the transcript above (`• Added NOTES.md (+3 -0)` /
  `• Edited README.md (+3 -1)`, numbered `+`/`-` lines, cut short with `+ Show details`);
  the dialog itself only says `Description: Apply proposed file edits` and
  `Destination: <absolute path>`.
- Footer hints differ from dialog to dialog: `Press enter to confirm or esc to cancel`
  (approvals, sentence form), `enter continue · esc back · ^c quit` (trust; `·`-separated,
  keys bold, rest dim), `enter/esc confirm · ^c quit` (model migration: Esc confirms the
  highlighted row!), `enter confirm · esc skip` (hooks), `enter select · esc back` (plan),
  `tab to add notes | enter to submit answer | ←/→ to navigate questions | esc to interrupt`
  (request_user_input; `|`-separated, last question says `enter to submit all`),
  `Press enter to continue` / `Press esc to go back` (sign-in, one hint per line).
- Digits are not consistent: in approvals, request_user_input and the plan prompt a digit
  picks that row at once; in the `Submit with unanswered questions?` confirmation a digit only
  moves the cursor; in the trust dialog `1` only moves the cursor while `2` goes back; in the
  hooks dialog `2` only moves the cursor while `1` and `3` act at once.
- Esc on an approval does not answer the tool call: Codex interrupts the whole turn
  (`■ Conversation interrupted - use /feedback if something went wrong`) and the tool output
  (`aborted by user`) only reaches the model with the next user message. The transcript keeps
  `✔ You approved codex to run <cmd> this time` / `✔ You approved codex to always run commands
  that start with <prefix>` / `✗ You canceled the request to run <cmd>` (patch decisions leave
  no such line).
"""


def write_readme(results, scens, version):
    lines = []
    w = lines.append
    w("# Real Codex CLI screens")
    w("")
    w("Captured from the real OpenAI Codex CLI (%s, npm `@openai/codex@%s`, native binary from the "
      "`@openai/codex@%s-linux-x64` optional dependency) running in tmux (120x40, "
      "TERM=tmux-256color) against `fake_openai.py` (a loopback fake of the Responses API) on "
      "127.0.0.1, inside a private network namespace that has only a loopback interface (DNS "
      "points at a logging stub, HTTPS_PROXY at the fake server, which refuses other hosts). "
      "Re-create with:" % (version, VERSION, VERSION))
    w("")
    w("    python3 core/tests/realagent/codex/drive.py [scenario ...]")
    w("")
    w("Files: `<name>.txt` is `tmux capture-pane -p`, `<name>.ansi` is `capture-pane -p -e` "
      "(SGR escapes kept). `<scenario>` = the question as first shown (cursor on the first "
      "choice), `<scenario>.down` = after pressing Down once, `<scenario>.after-<variant>` = "
      "the screen after the variant's keys were pressed (before any follow-up message). "
      "Request logs of the fake server: `../logs/<scenario>.<variant>.requests.jsonl`; "
      "machine-readable outcomes: `results.json`.")
    w("")
    w("Codex command line: `codex %s` in a git-initialised folder `%s`, with only this "
      "environment: `%s`, and `$CODEX_HOME/config.toml`:" % (
          " ".join(CODEX_FLAGS), SHOWN_ROOT + "/" + PROJ_NAME + " (the sandbox <temp folder>/ra-codex-runs/<scenario>/ bind-mounted at " + SHOWN_ROOT + ")",
          " ".join("%s=%s" % kv for kv in CODEX_ENV.items())
          + " HOME=<sandbox>/home CODEX_HOME=<sandbox>/home/.codex TMPDIR=<sandbox>/tmp"))
    w("")
    w("```toml")
    w((CONFIG_TOP.format(model=MODEL, approval="on-request", sandbox="read-only", port=PORT, extra_top="")
       + CONFIG_NOTICES + CONFIG_TRUST.format(proj=SHOWN_ROOT + "/demo-app")).rstrip())
    w("```")
    w("")
    w("(The trust scenario leaves out the `[projects]` table, model_migration the `[notice]`/"
      "`[tui.model_availability_nux]` tables; a few scenarios add lines, see their sections.)")
    w("")
    w("Outcomes: *command ran* / *patch applied* / *denied* / *answered* come from the "
      "`function_call_output` / `custom_tool_call_output` the fake server received for the tool "
      "call. When Codex interrupts the turn instead of answering (Esc), the output only arrives "
      "with the user's next message, so the driver typed `ok` + Enter (column *follow-up*). "
      "*history* is the line Codex leaves in the transcript. *checks* look at the project folder "
      "(and `$CODEX_HOME/rules/default.rules`) afterwards.")
    w("")
    w("Things that vary between runs: the clock time and the elapsed seconds in "
      "`Worked for 13s • 21:53`, the elapsed seconds of the `Working (3s • esc to interrupt)` "
      "status (whose shimmer also changes the colours from frame to frame), the OAuth `state` and "
      "`code_challenge` in the sign-in URL (`login.after-enter`).")
    w("")
    w(DRAWING_NOTES)
    w("")
    for sname in [n for n in scens if n in results]:
        scen = scens.get(sname, {})
        w("## %s" % sname)
        w("")
        w(scen.get("description", ""))
        if scen.get("prompt"):
            w("")
            w("Prompt typed: `%s`%s" % (scen["prompt"], " (after Shift+Tab into Plan mode)"
                                        if scen.get("plan_mode") else ""))
        if scen.get("config_note"):
            w("")
            w(scen["config_note"])
        caps = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(SCREENS, sname + "*.txt")))
        caps = [c for c in caps if c == sname or c.startswith(sname + ".")]
        order = {sname: 0, sname + ".down": 1}
        caps.sort(key=lambda c: (order.get(c, 3 if ".after-" in c else 2), c))
        if scen.get("after_main") and os.path.exists(os.path.join(SCREENS, scen["after_main"] + ".txt")):
            caps.append(scen["after_main"])
        w("")
        w("Screens:")
        w("")
        for c in caps:
            w("- `%s` — %s" % (c, describe(sname, c, scen, results)))
        w("")
        if scen.get("kind") == "startup":
            w("| variant | keys | outcome | saved in config.toml |")
            w("|---|---|---|---|")
        else:
            w("| variant | keys | outcome | follow-up | history line | tool output | checks |")
            w("|---|---|---|---|---|---|---|")
        for vname, r in results[sname].items():
            keys = " ".join(r["pressed"]) if r.get("pressed") else \
                " ".join(k if isinstance(k, str) else json.dumps(k) for k in r.get("keys", []))
            cell = "`%s` — %s" % (keys.replace("|", "\\|"), r.get("note", ""))
            if scen.get("kind") == "startup":
                cfg = ", ".join("%s=%s" % (k, json.dumps(v)) for k, v in (r.get("config_after") or {}).items()
                                if v is not None)
                w("| %s | %s | %s | %s |" % (vname, cell, r.get("outcome"), cfg.replace("|", "\\|")))
                continue
            to = (r.get("tool_output") or {}).get("text", "")
            to = to[:160].replace("\n", " ").replace("|", "\\|")
            checks = ", ".join("%s: %s" % (k, v if not isinstance(v, str) else json.dumps(v))
                               for k, v in (r.get("checks") or {}).items()).replace("|", "\\|")
            hist = "; ".join(r.get("history") or []).replace("|", "\\|")
            w("| %s | %s | %s | %s | %s | %s | %s |" % (vname, cell, r.get("outcome"), r.get("followup", ""),
                                                    hist, to, checks))
        w("")
    with open(os.path.join(SCREENS, "README.md"), "w") as f:
        f.write("\n".join(lines) + "\n")


# --------------------------------------------------------------------------

ORDER = ["trust", "login", "model_migration", "hooks_review", "exec_rm", "exec_compound", "exec_multiline",
         "exec_rule", "exec_permissions", "patch_add", "patch_edit", "ask_single", "ask_multi",
         "plan_implement", "busy"]


def version(codex):
    vhome = os.path.join(RUN_ROOT, "version-home")
    os.makedirs(os.path.join(vhome, ".codex"), exist_ok=True)
    os.makedirs(os.path.join(vhome, "tmp"), exist_ok=True)
    ver = subprocess.run([codex, "--version"], capture_output=True, text=True,
                         env=dict(CODEX_ENV, HOME=vhome, CODEX_HOME=os.path.join(vhome, ".codex"),
                                  TMPDIR=os.path.join(vhome, "tmp"))).stdout.strip()
    shutil.rmtree(vhome, ignore_errors=True)
    return ver


def main():
    realdrive.main(__doc__, __file__, ORDER, "codex", VERSION, "RA_IN_NETNS", find_codex, version, run_variant,
                   write_readme, ("TIMEOUT", "ERROR", "no tool output seen"),
                   ("outcome", "followup", "history", "checks"))


if __name__ == "__main__":
    main()
