#!/usr/bin/env python3
"""Drive the real OpenCode CLI (opencode-ai 1.19.5) against fake_openai.py and
capture the screens on which it asks the person something.

    python3 core/tests/realagent/opencode/drive.py [scenario ...] [options]

Scenarios are the JSON files in scenarios/ (default: all of them).  For each
scenario and each of its answer variants the driver

  * makes a fresh sandbox under <temp folder>/ra-oc-runs/<scenario>/, seen
    by OpenCode as /home/dev (bind mount; HOME with XDG
    config/data/cache/state dirs, an opencode.json naming a custom
    OpenAI-compatible provider on 127.0.0.1, a git-initialised project
    folder "demo-app"),
  * starts fake_openai.py on 127.0.0.1 scripted with the scenario's turns,
  * starts OpenCode in a private tmux server (tmux -L ra-oc-<pid>, 120x40),
    waits for its prompt, types the scenario's prompt,
  * polls capture-pane every 200 ms (max 30 s) until the question is shown,
  * saves screens/<scenario>.txt (capture-pane -p) and .ansi (-p -e), and the
    same after pressing Down once (<scenario>.down.*), and for dialogs whose
    choices sit in one row also after Right once and Left once
    (<scenario>.right.*, <scenario>.left.*) -- first variant only, undoing
    each key afterwards,
  * presses the variant's keys, saves <scenario>.after-<variant>.*, and looks
    in the fake server's request log for the tool result that answered the
    tool call (typing a follow-up message "ok" when OpenCode stopped the
    session and sends the result only with the next message),
  * records key presses -> outcome in screens/results.json and regenerates
    screens/README.md.

Everything runs inside a private network namespace (unshare -n -m) that has
only a loopback interface; DNS points at a logging stub on 127.0.0.1 and
HTTP(S)_PROXY at the fake server, which refuses and logs any other host.
Only processes the driver started are stopped: its own tmux server (by -L
name), the OpenCode process of its pane (by pid) and the fake server (by pid).

Options:
  --list            list scenarios and exit
  --variant NAME    run only this variant (may repeat)
  --hold            leave the first run's session alive at the question (for
                    exploring by hand); prints how to reach and stop it
  --keep-runs       keep <temp folder>/ra-oc-runs/<scenario> after the run
  --readme          only rewrite screens/README.md from screens/results.json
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
    COLS, ROWS, SHOWN_ROOT, TMP, Timeout, log, press, read_log, subst,
    wait_change, wait_for, wait_stable)

OUT, SCREENS, LOGS, SCEN_DIR, RUN_ROOT = realdrive.configure(HERE, "ra-oc-runs")

SERVER = os.path.join(HERE, "fake_openai.py")
# scripts/realagent_setup.sh installs the pinned program here.
INSTALL = realdrive.agent_cache("opencode")
VERSION = "1.19.5"
PKG = "opencode-ai@" + VERSION
PKG_DIR = INSTALL + "/node_modules/opencode-ai"
BIN = PKG_DIR + "/bin/opencode.exe"
# What the package's postinstall links to bin/opencode.exe, in its order of
# preference for x64 glibc Linux (used if npm did not run the postinstall).
PLATFORM_BINS = [INSTALL + "/node_modules/opencode-linux-x64/bin/opencode",
                 INSTALL + "/node_modules/opencode-linux-x64-baseline/bin/opencode"]
FAKE_KEY = "sk-fake-opencode-0000000000000000"
PORT = 18557            # fixed: every run has its own network namespace
PROJ_NAME = "demo-app"
MODEL = "fake-model"

OC_ENV = {
    "PATH": "/usr/local/bin:/usr/bin:/bin",
    "TERM": "tmux-256color",
    "COLORTERM": "truecolor",
    "LANG": "C.UTF-8",
    "SHELL": "/bin/bash",
    "USER": "dev",
    "OPENCODE_DISABLE_AUTOUPDATE": "1",
    "OPENCODE_DISABLE_MODELS_FETCH": "1",
    "OPENCODE_DISABLE_LSP_DOWNLOAD": "1",
    # Any HTTP(S) to another host goes to the fake server, which refuses and logs it.
    "HTTPS_PROXY": "http://127.0.0.1:%d" % PORT,
    "HTTP_PROXY": "http://127.0.0.1:%d" % PORT,
    "NO_PROXY": "127.0.0.1,localhost",
}


def oc_config(permission):
    return {
        "$schema": "https://opencode.ai/config.json",
        "autoupdate": False,
        "share": "disabled",
        "model": "fake/" + MODEL,
        "small_model": "fake/" + MODEL,
        "enabled_providers": ["fake"],
        "provider": {
            "fake": {
                "npm": "@ai-sdk/openai-compatible",
                "name": "Fake Local",
                "options": {"baseURL": "http://127.0.0.1:%d/v1" % PORT, "apiKey": FAKE_KEY},
                "models": {MODEL: {"name": "Fake Model", "tool_call": True,
                                   "limit": {"context": 128000, "output": 8192}}},
            }
        },
        "permission": permission,
    }


DEFAULT_PERMISSION = {"bash": "ask", "edit": "ask", "webfetch": "ask"}


# --------------------------------------------------------------------------
# OpenCode binary and network namespace


def bin_version(path):
    try:
        p = subprocess.run([path, "--version"], capture_output=True, text=True, timeout=30,
                           env={"PATH": OC_ENV["PATH"], "HOME": os.path.join(TMP, "ra-oc-version-home")})
        return p.stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return ""
    finally:
        shutil.rmtree(os.path.join(TMP, "ra-oc-version-home"), ignore_errors=True)


def find_opencode(install=True):
    if os.path.isfile(BIN) and os.access(BIN, os.X_OK) and bin_version(BIN) == VERSION:
        return BIN
    for b in PLATFORM_BINS:
        if os.path.isfile(b) and os.access(b, os.X_OK) and bin_version(b) == VERSION:
            return b
    if not install:
        return None
    realdrive.npm_install(PKG, INSTALL)
    # The native binary comes in an optional dependency (opencode-linux-x64);
    # the postinstall only hard-links it to bin/opencode.exe.  If npm skipped
    # install scripts, use the platform package's binary directly.
    return find_opencode(install=False) or sys.exit("no opencode binary after npm install")


# --------------------------------------------------------------------------
# tmux


# Animated glyphs: braille spinners in front of running tool calls, the
# ⬝/■ progress bar of a busy session.  Not changes we wait for.
ANIM_RX = re.compile("[\u2800-\u28ff\u2b1d\u25a0]")


def norm(screen):
    return ANIM_RX.sub(" ", screen)


# How OpenCode (default "opencode" theme, dark) marks the selected choice:
# a button of a permission / confirm dialog gets a filled warning-orange
# background, the current tab of a multi-question form a purple one, and the
# selected row of a question a dark-grey background behind its number plus a
# blue label.  Nothing in the plain text shows it.
SEL_BUTTON = re.compile("\x1b\\[48;(?:2;245;167;66|5;215)m \x1b\\[38;(?:2;10;10;10|5;232)m([^\x1b]+)")
SEL_TAB = re.compile("\x1b\\[48;(?:2;157;124;216|5;140)m \x1b\\[38;(?:2;10;10;10|5;232)m([^\x1b]+)")
SEL_ROW = re.compile("\x1b\\[38;(?:2;106;145;198|5;\\d+)m\x1b\\[48;(?:2;30;30;30|5;\\d+)m(\\d+\\.)"
                     "\x1b\\[[0-9;]*m \x1b\\[38;(?:2;92;156;245|5;\\d+)m([^\x1b]+)")


def selected_marks(ansi):
    out = {}
    b = [x.strip() for x in SEL_BUTTON.findall(ansi)]
    t = [x.strip() for x in SEL_TAB.findall(ansi)]
    r = ["%s %s" % (n, l.strip()) for n, l in SEL_ROW.findall(ansi)]
    if b:
        out["button"] = b
    if t:
        out["tab"] = t
    if r:
        out["row"] = r
    return out


SCREEN_META = os.path.join(SCREENS, "screens.json")


def save(tm, name):
    """The screen, as every driver saves it, and what screens.json keeps of
    it: the selected marks, the size and the cursor."""
    realdrive.save(tm, name)
    with open(os.path.join(SCREENS, name + ".ansi"), "rb") as f:
        ansi = f.read()
    try:
        meta = json.load(open(SCREEN_META))
    except (OSError, ValueError):
        meta = {}
    cur = tm.pane("#{cursor_x},#{cursor_y},#{cursor_flag}").split(",")
    meta[name] = {"selected": selected_marks(ansi.decode("utf-8", "replace")),
                  "size": tm.pane("#{pane_width}x#{pane_height}"),
                  "cursor": {"x": int(cur[0]), "y": int(cur[1]), "visible": cur[2] == "1"}
                  if len(cur) == 3 and cur[0].isdigit() else None}
    with open(SCREEN_META, "w") as f:
        json.dump(dict(sorted(meta.items())), f, indent=1, ensure_ascii=False)
    return name


# --------------------------------------------------------------------------
# request log


def last_call_ids(path):
    ids = [r["tool_call_ids"] for r in read_log(path) if r.get("tool_call_ids")]
    return ids[-1] if ids else []


def find_tool_results(path, call_ids):
    for r in read_log(path):
        tail = (r.get("summary") or {}).get("tail") or []
        found = [m for m in tail if m.get("role") == "tool" and m.get("tool_call_id") in call_ids]
        if found:
            return r, found
    return None, []


def wait_tool_results(path, call_ids, timeout):
    return realdrive.wait_found(lambda: find_tool_results(path, call_ids), timeout)


# --------------------------------------------------------------------------
# sandbox


def make_sandbox(name, scen):
    root = realdrive.fresh_root(name)
    home = os.path.join(root, "home")
    proj = os.path.join(root, PROJ_NAME)
    cfg_dir = os.path.join(home, ".config", "opencode")
    os.makedirs(cfg_dir)
    for d in (".local/share", ".local/state", ".cache"):
        os.makedirs(os.path.join(home, d), exist_ok=True)
    mapping = {"__PROJ__": proj, "__ROOT__": root, "__PORT__": str(PORT)}
    with open(os.path.join(cfg_dir, "opencode.json"), "w") as f:
        json.dump(oc_config(subst(scen.get("permission") or DEFAULT_PERMISSION, mapping)), f, indent=2)
    # OpenCode installs @opencode-ai/plugin into every config dir in the
    # background unless node_modules exists and package(-lock).json already
    # list it; this pre-seeding keeps it from reaching for the npm registry.
    os.makedirs(os.path.join(cfg_dir, "node_modules"))
    with open(os.path.join(cfg_dir, "package.json"), "w") as f:
        json.dump({"dependencies": {"@opencode-ai/plugin": VERSION}}, f)
    with open(os.path.join(cfg_dir, "package-lock.json"), "w") as f:
        json.dump({"lockfileVersion": 3, "packages": {"": {"dependencies": {"@opencode-ai/plugin": VERSION}}}}, f)
    realdrive.write_files(root, scen.get("outside_files"))
    realdrive.git_project(proj, home, scen.get("setup_files") or {"README.md": "# demo-app\n"})
    script, conf = realdrive.run_files(root, subst(scen.get("turns", []), mapping))
    return root, home, proj, script, conf, mapping


def footer_agent(screen):
    """Agent named under the prompt box ('Build · Fake Model Fake Local')."""
    m = re.findall(r"^\s*┃\s+(\w+) · Fake Model Fake Local(?:\s|$)", screen, re.M)
    return m[-1] if m else ""


def classify(scen, contents):
    text = " | ".join(contents)
    if "rejected permission" in text:
        return "denied"
    if "dismissed" in text:
        return "dismissed"
    if text.startswith("User has answered your questions"):
        return "answered"
    if "User approved switching to build agent" in text:
        return "approved (switched to build agent)"
    if "Error" in text[:40] or "error" in text[:40]:
        return "tool failed: %s" % text[:80]
    return "tool ran"


# --------------------------------------------------------------------------
# one run


def undo_key(k):
    return {"Down": "Up", "Up": "Down", "Right": "Left", "Left": "Right"}[k]


def run_variant(oc, sname, scen, variant, primary, hold=False, keep=False):
    vname = variant["name"]
    log("%s / %s" % (sname, vname))
    root, home, proj, script, conf, mapping = make_sandbox(sname, scen)
    fake = realdrive.Fake(SERVER, root, script, PORT)
    reqlog = fake.reqlog
    tm = realdrive.Tmux("ra-oc-%d" % os.getpid(), norm)
    result = {"variant": vname, "keys": variant["steps"], "note": variant.get("note", "")}
    held = False
    try:
        env = dict(OC_ENV, HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"))
        env.update(scen.get("env") or {})
        for k in scen.get("unset_env") or []:
            env.pop(k, None)
        argv = ["env", "-i"] + ["%s=%s" % kv for kv in env.items()] + [oc] + scen.get("args", [])
        tm.start(conf, proj, argv, tuple(scen.get("size") or (COLS, ROWS)))

        wait_for(tm, r"Ask anything", timeout=180)
        if scen.get("kind") == "idle":
            save(tm, sname)
            result["outcome"] = "idle prompt shown"
            return result
        for step in scen.get("before_prompt", []):
            press(tm, step)
        tm.literal(subst(scen["prompt"], mapping))
        time.sleep(0.4)
        tm.keys("Enter")

        if scen.get("kind") == "busy":
            realdrive.busy(tm, sname, scen, variant, primary, result)
            return result

        wait_for(tm, scen["wait_for"], timeout=30)
        call_ids = last_call_ids(reqlog)
        result["tool_call_ids"] = call_ids
        if hold:
            held = True
            log("holding. screen:\n" + tm.capture())
            log("tmux -L %s capture-pane -p -t main ; send-keys -t main ..." % tm.name)
            log("stop with: tmux -L %s kill-server; kill %d   (run dir %s)" % (tm.name, fake.proc.pid, root))
            return result
        if primary:
            save(tm, sname)
            probes = ["Down"] + (["Right", "Left"] if scen.get("horizontal") else [])
            result["probe_changed"] = {}
            for k in probes:
                base = tm.capture(esc=True)
                tm.keys(k)
                changed = wait_change(tm, base, timeout=1.5)
                result["probe_changed"][k] = changed
                save(tm, "%s.%s" % (sname, k.lower()))
                if changed:
                    before = tm.capture(esc=True)
                    tm.keys(undo_key(k))
                    wait_change(tm, before)
                    if norm(tm.capture(esc=True)) != norm(base):
                        log("  warning: %s did not undo %s exactly" % (undo_key(k), k))
            realdrive.extra_captures(tm, sname, scen)
        result["pressed"] = realdrive.do_steps(tm, sname, variant)

        r, found = wait_tool_results(reqlog, call_ids, timeout=4)
        wait_stable(tm, timeout=6, quiet=1.0)
        save(tm, "%s.after-%s" % (sname, vname))
        if not found:
            # OpenCode stops the session after a rejection; the tool result
            # only goes out with the next message.
            result["followup"] = "ok"
            tm.literal("ok")
            time.sleep(0.4)
            tm.keys("Enter")
            r, found = wait_tool_results(reqlog, call_ids, timeout=15)
        if not found and result.get("followup"):
            # After some rejections (doom_loop) OpenCode drops the whole
            # assistant message: the next request carries neither the tool
            # calls nor their results.
            later = [x for x in read_log(reqlog) if x.get("kind") == "conversation"
                     and any(m.get("role") == "user" and m.get("text", "").startswith(result["followup"])
                             for m in (x.get("summary") or {}).get("tail", []))]
            if later and not set(call_ids) & set(later[-1]["summary"].get("history_call_ids") or []):
                result["outcome"] = "denied (the tool calls were dropped from the history; no tool result sent)"
                result["tool_result"] = {"content": "", "request_seq": later[-1].get("seq")}
        if not found:
            result.setdefault("outcome", "no tool result seen")
        else:
            contents = [m.get("content") or "" for m in found]
            result["tool_result"] = {"content": " | ".join(contents)[:400], "request_seq": r.get("seq")}
            others = [m.get("text", "")[:200] for m in r["summary"].get("tail", []) if m.get("role") == "user"]
            if others:
                result["tool_result"]["sent_with_user_text"] = others
            result["outcome"] = classify(scen, contents)
        scr = wait_stable(tm, timeout=3)
        agent = footer_agent(scr)
        if agent:
            result["agent_after"] = agent
        result["checks"] = realdrive.check_files(subst(scen.get("checks") or {}, mapping), proj)
        return result
    except Timeout as e:
        return realdrive.timed_out(result, e)
    finally:
        fake.end(tm, result, sname, vname, root, keep, held)


# --------------------------------------------------------------------------
# README


def describe(sname, cap, scen, results):
    notes = scen.get("capture_notes") or {}
    first = next(iter((results.get(sname) or {}).values()), {})
    if cap == sname:
        if scen.get("kind") == "busy":
            return "busy: the model reply is pending (not a question)"
        if scen.get("kind") == "idle":
            return "idle prompt right after start (not a question)"
        return notes.get("", "question as first shown")
    suffix = cap[len(sname) + 1:]
    if suffix in ("down", "right", "left"):
        key = suffix.capitalize()
        changed = (first.get("probe_changed") or {}).get(key)
        if key in notes:
            return notes[key]
        if changed is False:
            return "after pressing %s once: nothing changed (same as the first screen)" % key
        return "after pressing %s once" % key
    if suffix.startswith("after-"):
        return realdrive.after_keys(results, sname, suffix[len("after-"):])
    return notes.get(suffix, "")


HOW_DRAWN = """## How OpenCode draws its questions

- **No separate window or frame.** A question replaces the prompt box at the bottom of the
  session view: a block whose every row starts (after two columns of margin) with a heavy
  vertical bar `┃` (U+2503), the rest of the row on a slightly lighter panel background
  (`48;2;20;20;20` on the `10;10;10` page). The same bar also marks the user's messages in the
  transcript, the prompt box itself (which closes with `╹▀▀▀…`), finished tool blocks (bar drawn in
  the background colour, so invisible) and error boxes. What tells them apart is the bar's colour
  and the content: permission dialogs have a **warning-orange** bar (`38;2;245;167;66`, 256-colour
  `38;5;215`), questions (question tool, plan_exit) a **purple** bar (`38;2;157;124;216`), the user
  message and prompt box the colour of the current agent (Build: blue `92;156;245`; **Plan: the same
  orange as a permission dialog**), an error box red (`224;108;117`).
- **Permission dialog** (`bash`, `edit`/`write`, `webfetch`, `read` of `.env`, `external_directory`,
  `doom_loop`): `△ Permission required`, then a one-line title with a tool glyph (`# Shell command`,
  `→ Edit <file>` -- also for the write tool, `% WebFetch <url>`, `→ Read .env`, `← Access external
  directory <dir>`, `⟳ Continue after repeated failures`), a body (the command after `$ `, a numbered
  diff with ` - ` / ` + ` markers, `URL: …`, `Path: …`, `Patterns` + `- <glob>`), and one row of
  three buttons ` Allow once   Allow always   Reject ` with the footer hints on the **same row**,
  right-aligned: `ctrl+f fullscreen  ⇆ select  enter confirm`. The buttons have no numbers, no
  brackets and no `❯`: the selected one is only a filled orange background with dark text. Left /
  Right move the selection and wrap round; Down does nothing; Enter confirms; Escape and Ctrl+C
  reject (Ctrl+C does not quit OpenCode here). ctrl+f toggles a full-screen version of the same
  dialog (`ctrl+f minimize`). At 80 columns the hints are simply cut off (`… enter con`); at 200
  columns a session sidebar (title, Context, LSP, path, `• OpenCode 1.19.5`) sits to the right of
  the dialog.
- **Allow always** opens a second dialog in the same place: `△ Always allow`, then either `This will
  allow the following patterns until OpenCode is restarted` and a list (`- rm *` for `rm -rf build`,
  `- <dir>/*` for an external directory) or, for edits, the one line `This will allow edit until
  OpenCode is restarted.`; buttons ` Confirm   Cancel `, hints `⇆ select  enter confirm`. Escape goes
  back to the first dialog (selection back on `Allow once`).
- **Question tool**: no title line; the question text, then numbered rows `1. Label` with the
  description indented on the next row, and an extra last row `N. Type your own answer` (the
  plan_exit question has none). Hints on their own row under the list: `↑↓ select  enter submit  esc
  dismiss`. The selected row is marked only by colour (its `N.` on a dark-grey background in a muted
  blue, the label in blue); there is no cursor glyph. A digit selects and submits at once (the custom
  row opens a text field whose placeholder is `Type your own answer`). With several questions a tab
  row ` Database   Extras   Confirm ` comes first (current tab on a purple background), hints become
  `⇆ tab  ↑↓ select  enter confirm  esc dismiss`; a `multiple` question adds `(select all that
  apply)`, `[ ]` / `[✓]` boxes and `enter toggle`; the `Confirm` tab shows `Review` with each header and
  answer (`(not answered)`) and `⇆ tab  enter submit  esc dismiss`.
- **After the answer** the dialog disappears and the prompt box comes back. An allowed tool runs and
  its block is shown; a rejected tool call stays in the transcript struck through (SGR 9, grey) with
  no message, and OpenCode stops the session: the rejection reaches the model only with the next
  user message. Answered questions leave a `# Questions` block with question and answer.
"""


def write_readme(results, scens, version):
    try:
        meta = json.load(open(SCREEN_META))
    except (OSError, ValueError):
        meta = {}
    lines = []
    w = lines.append
    w("# Real OpenCode screens")
    w("")
    w("Captured from the real OpenCode CLI (npm `opencode-ai@%s`, the native binary from "
      "`opencode-linux-x64`) running in tmux (120x40, TERM=tmux-256color, COLORTERM=truecolor, "
      "so colours are 24-bit SGR `38;2;R;G;B` / `48;2;R;G;B`; the `*_256` scenario leaves "
      "COLORTERM unset and gets 256-colour `38;5;N`) against `fake_openai.py` on 127.0.0.1, "
      "inside a private network namespace that has only a loopback interface (DNS points at a "
      "logging stub on 127.0.0.1, HTTP(S)_PROXY at the fake server, which refuses other hosts). "
      "Re-create with:" % version)
    w("")
    w("    python3 core/tests/realagent/opencode/drive.py [scenario ...]")
    w("")
    w("Files: `<name>.txt` is `tmux capture-pane -p`, `<name>.ansi` is `capture-pane -p -e` "
      "(SGR escapes kept). `<scenario>` = the question as first shown, `<scenario>.down` = after "
      "pressing Down once, `<scenario>.right` / `.left` = after Right / Left once (dialogs whose "
      "choices sit in one row), `<scenario>.after-<variant>` = the screen after the variant's keys "
      "(before any follow-up message); other suffixes are listed per scenario. Request logs of the "
      "fake server: `../logs/<scenario>.<variant>.requests.jsonl`; machine-readable outcomes: "
      "`results.json`.")
    w("")
    w("**Which choice is selected is visible only in the `.ansi` files**: OpenCode marks it by "
      "colour alone (a filled background on the selected button of a permission dialog, a "
      "coloured number and label for the selected row of a question), so the `.txt` of "
      "`<scenario>` and `<scenario>.right` can be identical.")
    w("")
    w("OpenCode command line: `opencode` (plan scenario: `opencode --agent plan` with "
      "`OPENCODE_EXPERIMENTAL_PLAN_MODE=1`), started in a git-initialised folder "
      "`/home/dev/%s` (the sandbox <temp folder>/ra-oc-runs/<scenario>/ bind-mounted there), with a fresh HOME whose `.config/opencode/opencode.json` "
      "is:" % PROJ_NAME)
    w("")
    w("```json")
    w(json.dumps(oc_config(DEFAULT_PERMISSION), indent=2).replace(FAKE_KEY, FAKE_KEY))
    w("```")
    w("")
    w("(`permission` differs where a scenario says so), and only this environment: `%s`. "
      "`.config/opencode/` also holds an empty `node_modules/` and a package.json/package-lock.json "
      "naming `@opencode-ai/plugin`, so OpenCode does not try to npm-install it at start." % (
          " ".join("%s=%s" % kv for kv in OC_ENV.items())
          + " HOME=<sandbox>/home XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share "
            "XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state"))
    w("")
    w("Outcomes: *tool ran* / *denied* / *answered* / *dismissed* come from the `tool` message "
      "the fake server received for the tool call (its text is in the table); *checks* look at the "
      "project folder afterwards. After a rejection or a dismissed question OpenCode stops the "
      "session and sends the tool result only with the user's next message, so when none arrived "
      "within 4 s the driver typed `ok` + Enter (column *follow-up*). *agent after* is the agent "
      "named under the prompt box at the end.")
    w("")
    w("Things that vary between runs: the elapsed time after a reply (`▣  Build · Fake Model · "
      "418ms`), braille spinners in front of running tool calls and the `⬝■` progress bar of a "
      "busy session, the plan file name in `plan_exit` (`.opencode/plans/<ms>-<slug>.md`) and "
      "the example in the empty prompt box (`Ask anything… \"Fix broken tests\"`). `screens.json` "
      "has, for every screen, the selected choice as read from the .ansi, the pane size and the "
      "terminal cursor (capture-pane does not show it).")
    w("")
    w(HOW_DRAWN)
    for sname in [n for n in scens if n in results]:
        scen = scens.get(sname, {})
        w("## %s" % sname)
        w("")
        w(scen.get("description", ""))
        if scen.get("prompt"):
            w("")
            w("Prompt typed: `%s`" % subst(scen["prompt"], {
                "__PORT__": str(PORT), "__PROJ__": "%s/%s" % (SHOWN_ROOT, PROJ_NAME),
                "__ROOT__": SHOWN_ROOT}))
        caps = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(SCREENS, sname + "*.txt")))
        caps = [c for c in caps if c == sname or c.startswith(sname + ".")]
        order = {sname: 0, sname + ".down": 1, sname + ".right": 2, sname + ".left": 3}
        caps.sort(key=lambda c: (order.get(c, 5 if ".after-" in c else 4), c))
        w("")
        w("Screens:")
        w("")
        for c in caps:
            sel = (meta.get(c) or {}).get("selected") or {}
            sel_s = "; ".join("%s `%s`" % (k, "`, `".join(v)) for k, v in sel.items())
            w("- `%s` — %s%s" % (c, describe(sname, c, scen, results),
                                 " — selected (from .ansi): %s" % sel_s if sel_s else ""))
        if scen.get("kind") == "idle":
            w("")
            continue
        w("")
        w("| variant | keys | outcome | follow-up | agent after | tool result text | checks |")
        w("|---|---|---|---|---|---|---|")
        for vname, r in results[sname].items():
            keys = " ".join(r["pressed"]) if r.get("pressed") else \
                " ".join(k if isinstance(k, str) else json.dumps(k) for k in r.get("keys", []))
            tr = r.get("tool_result")
            trs = tr.get("content", "")[:200].replace("\n", " ").replace("|", "\\|") if tr else ""
            checks = ", ".join("%s: %s" % kv for kv in (r.get("checks") or {}).items())
            w("| %s | `%s` — %s | %s | %s | %s | %s | %s |" % (
                vname, keys.replace("|", "\\|"), r.get("note", ""), r.get("outcome"),
                r.get("followup", ""), r.get("agent_after", ""), trs, checks))
        w("")
    with open(os.path.join(SCREENS, "README.md"), "w") as f:
        f.write("\n".join(lines) + "\n")


# --------------------------------------------------------------------------


ORDER = ["idle", "bash_rm", "bash_rm_256", "bash_rm_80x24", "bash_rm_wide", "bash_multiline", "edit_existing", "write_new", "write_long", "webfetch",
         "read_env", "external_dir", "doom_loop", "question_single", "question_multi", "plan_exit",
         "busy"]


def main():
    realdrive.main(__doc__, __file__, ORDER, "opencode", VERSION, "RA_OC_IN_NETNS", find_opencode, bin_version,
                   run_variant, write_readme, ("TIMEOUT", "no tool result seen"))


if __name__ == "__main__":
    main()
