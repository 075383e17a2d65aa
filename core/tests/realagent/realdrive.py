"""What the drivers of the real agents (claude/, codex/, opencode/drive.py)
share: the folders they write, the network namespace with only loopback
they re-run themselves in, the neutral /home/dev the agents see, a run's
sandbox (its git project, its script of model turns, the fake model API
started and ended), the private tmux server an agent runs in, the waits on
its screen, the keys of a scenario's steps, the saved screens, the fake
server's request log, and the command line that runs the scenarios.

A driver calls configure() first, with its own folder and the name of its
runs' folder under the temporary folder.
"""
import argparse
import glob
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

COLS, ROWS = 120, 40
POLL = 0.2
SHOWN_ROOT = "/home/dev"
TMP = tempfile.gettempdir()

OUT = SCREENS = LOGS = SCEN_DIR = RUN_ROOT = None
NEUTRAL = False          # True once enter_netns has set up the mount namespace
_REAL = {}               # shown root -> the sandbox folder under RUN_ROOT
T0 = time.time()


def configure(here, runs):
    """Sets the folders of the driver in `here`: REALAGENT_OUT (or `here`)
    gets screens/ and logs/, the runs go to <temp folder>/<runs>."""
    global OUT, SCREENS, LOGS, SCEN_DIR, RUN_ROOT
    # REALAGENT_OUT sends new captures elsewhere (`here` may be read-only).
    OUT = os.environ.get("REALAGENT_OUT") or here
    SCREENS = os.path.join(OUT, "screens")
    LOGS = os.path.join(OUT, "logs")
    SCEN_DIR = os.path.join(here, "scenarios")
    RUN_ROOT = os.path.join(TMP, runs)
    return OUT, SCREENS, LOGS, SCEN_DIR, RUN_ROOT


def log(*a):
    print("[drive %6.1fs]" % (time.time() - T0), *a, flush=True)


def agent_cache(name):
    """Where scripts/realagent_setup.sh installs the pinned program of agent `name`."""
    return os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "vorn/agents", name)


def npm_install(pkg, into):
    """Installs the npm package `pkg` (name@version) into the folder `into`."""
    log("installing %s into %s (npm registry)" % (pkg, into))
    os.makedirs(into, exist_ok=True)
    subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--prefix", into, pkg], check=True)


def timed_out(result, e):
    """`result` of a run that ended waiting (`e` says on what)."""
    result["outcome"] = "TIMEOUT" if isinstance(e, Timeout) else "ERROR"
    result["error"] = str(e)[:3000]
    log(str(e))
    return result


# --------------------------------------------------------------------------
# Network namespace, and the neutral path the agents see


def enter_netns(argv, script, install, flag):
    """Re-runs `script` inside a fresh network namespace with only lo (and a
    private mount namespace); `install` runs first, while the npm registry
    is reachable. Inside, `flag` is set in the environment."""
    if os.environ.get(flag) == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        links = subprocess.run(["ip", "-o", "link"], capture_output=True, text=True).stdout
        names = [l.split(":")[1].strip().split("@")[0] for l in links.splitlines() if l.strip()]
        if names != ["lo"]:
            sys.exit("network namespace is not isolated: %r" % names)
        # DNS goes to the fake server's stub on 127.0.0.1:53 (the host's
        # /etc/resolv.conf is not touched).
        os.makedirs(RUN_ROOT, exist_ok=True)
        rc = os.path.join(RUN_ROOT, "resolv.conf")
        with open(rc, "w") as f:
            f.write("nameserver 127.0.0.1\noptions attempts:1 timeout:1\n")
        subprocess.run(["mount", "--bind", rc, "/etc/resolv.conf"], check=True)
        neutral_setup()
        return
    install()
    if not shutil.which("unshare"):
        sys.exit("unshare(1) is needed to isolate the network")
    env = dict(os.environ, **{flag: "1"})
    os.execvpe("unshare", ["unshare", "-n", "-m", "--propagation", "private", "--",
                           sys.executable, os.path.abspath(script)] + argv, env)


# What the agents see: inside the driver's private mount namespace a tmpfs
# covers /home and each run's sandbox folder is bind-mounted at SHOWN_ROOT,
# so the screens show a neutral path instead of this machine's temp folder.
def neutral_setup():
    global NEUTRAL
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", "/home"], check=True)
    os.makedirs(SHOWN_ROOT)
    NEUTRAL = True


def shown_root(real):
    """The path under which the run's sandbox `real` is used (and seen)."""
    if not NEUTRAL:
        return real
    subprocess.run(["umount", SHOWN_ROOT], capture_output=True)     # an earlier run's
    subprocess.run(["mount", "--bind", real, SHOWN_ROOT], check=True)
    _REAL[SHOWN_ROOT] = real
    return SHOWN_ROOT


def release_root(root):
    """Removes a run's sandbox (and its bind mount)."""
    real = _REAL.pop(root, root)
    if real != root:
        subprocess.run(["umount", root], capture_output=True)
    shutil.rmtree(real, ignore_errors=True)


# --------------------------------------------------------------------------
# A run's sandbox and its fake model API


def fresh_root(name):
    """A new, empty sandbox for a run of scenario `name`, at the path the agent sees."""
    real = os.path.join(RUN_ROOT, name)
    if os.path.isdir(real):
        shutil.rmtree(real)
    os.makedirs(real)
    return shown_root(real)


def write_files(base, files):
    """Writes `files` ({relative path: text}) under `base`."""
    for rel, content in (files or {}).items():
        p = os.path.join(base, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "w") as f:
            f.write(content)


def git_project(proj, home, files):
    """Writes `files` into `proj` and makes it a git repository with them in a first commit."""
    os.makedirs(proj, exist_ok=True)
    write_files(proj, files)
    genv = dict(os.environ, GIT_AUTHOR_NAME="dev", GIT_AUTHOR_EMAIL="dev@example.invalid",
                GIT_COMMITTER_NAME="dev", GIT_COMMITTER_EMAIL="dev@example.invalid", HOME=home)
    for cmd in (["git", "init", "-q", "-b", "main"], ["git", "add", "-A"],
                ["git", "commit", "-q", "-m", "initial commit"]):
        subprocess.run(cmd, cwd=proj, env=genv, check=True, capture_output=True)


def run_files(root, turns):
    """Writes the run's script of model turns and its tmux config; gives both paths."""
    script = os.path.join(root, "script.json")
    with open(script, "w") as f:
        json.dump({"turns": turns}, f, indent=2)
    conf = os.path.join(root, "tmux.conf")
    with open(conf, "w") as f:
        f.write('set -g default-terminal "tmux-256color"\nset -g remain-on-exit on\n'
                'set -g status off\nset -g history-limit 5000\n')
    return script, conf


class Fake:
    """The fake model API `server` (a script beside the driver) of a run in
    `root`, on 127.0.0.1:`port`, scripted by `script`; started listening,
    its requests logged to `reqlog`."""

    def __init__(self, server, root, script, port):
        self.reqlog = os.path.join(root, "requests.jsonl")
        self.out = open(os.path.join(root, "server.out"), "w")
        self.proc = subprocess.Popen([sys.executable, server, "--port", str(port), "--script", script,
                                      "--log", self.reqlog, "--full-dir", os.path.join(root, "bodies"),
                                      "--dns-port", "53"],
                                     stdout=self.out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.time() + 5
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
                break
            except OSError:
                time.sleep(0.1)

    def end(self, tm, result, sname, vname, root, keep, held):
        """Ends the run (unless `held`): the agent's tmux server and the fake;
        notes in `result` what else the agent tried to reach, keeps the
        request log under logs/, and removes the sandbox unless `keep`."""
        if not held:
            tm.kill()
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.out.close()
        foreign = sorted({"%s %s" % (r["method"], r["path"]) for r in read_log(self.reqlog)
                          if r.get("method") == "DNS" or r.get("foreign")})
        result["foreign_attempts"] = foreign
        if foreign:
            log("  attempts to reach other hosts (all refused locally): %s" % ", ".join(foreign))
        os.makedirs(LOGS, exist_ok=True)
        if os.path.exists(self.reqlog):
            shutil.copy(self.reqlog, os.path.join(LOGS, "%s.%s.requests.jsonl" % (sname, vname)))
        if not keep and not held:
            release_root(root)


def check_files(checks, proj):
    """The scenario's file checks on the project: "absent" and "exists"
    (a path or a list of them), "contains" ([path, text] or a list of them)."""
    def many(v, pair=False):
        if not v:
            return []
        return [v] if isinstance(v, str) or (pair and isinstance(v[0], str)) else v
    out = {}
    for rel in many(checks.get("absent")):
        out["%s absent" % rel] = not os.path.exists(os.path.join(proj, rel))
    for rel in many(checks.get("exists")):
        out["%s exists" % rel] = os.path.exists(os.path.join(proj, rel))
    for rel, needle in many(checks.get("contains"), pair=True):
        try:
            txt = open(os.path.join(proj, rel)).read()
        except OSError:
            txt = ""
        out["%s contains %r" % (rel, needle)] = needle in txt
    return out


# --------------------------------------------------------------------------
# tmux


def same(screen):
    return screen


class Tmux:
    """A private tmux server (-L name) with one session "main". `norm` turns
    a screen into what counts for change detection (an agent's spinners and
    blinking marks are no change worth waiting for)."""

    def __init__(self, name, norm=same):
        self.name = name
        self.norm = norm
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}

    def run(self, *args, check=True, binary=False):
        p = subprocess.run(["tmux", "-L", self.name] + list(args), capture_output=True, env=self.env)
        if check and p.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (args[0], p.stderr.decode(errors="replace")))
        return p.stdout if binary else p.stdout.decode("utf-8", "replace")

    def start(self, conf, cwd, argv, size=(COLS, ROWS)):
        self.run("-f", conf, "new-session", "-d", "-s", "main", "-x", str(size[0]), "-y", str(size[1]),
                 "-c", cwd, "--", *argv)

    def capture_bytes(self, esc=False):
        args = ["capture-pane", "-p", "-t", "main"]
        if esc:
            args.insert(2, "-e")
        return self.run(*args, binary=True)

    def capture(self, esc=False):
        return self.capture_bytes(esc).decode("utf-8", "replace")

    def keys(self, *keys):
        self.run("send-keys", "-t", "main", *keys)

    def literal(self, text):
        self.run("send-keys", "-t", "main", "-l", text)

    def pane(self, fmt):
        return self.run("display-message", "-p", "-t", "main", fmt, check=False).strip()

    def kill(self):
        """Stops this server and waits for the agent in it to exit (killing
        it after 8 s); nothing else is touched."""
        sock = self.pane("#{socket_path}")
        pid = self.pane("#{pane_pid}")
        dead = self.pane("#{pane_dead}") == "1"
        self.run("kill-server", check=False)
        # An agent may take a moment to exit after its terminal went away.
        if pid.isdigit() and not dead:
            end = time.time() + 8
            while time.time() < end and os.path.exists("/proc/%s" % pid):
                time.sleep(0.1)
            if os.path.exists("/proc/%s" % pid):
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except OSError:
                    pass
        if sock and sock.endswith("/" + self.name):
            try:
                os.unlink(sock)
            except OSError:
                pass


class Timeout(Exception):
    pass


def wait_stable(tm, timeout=3.0, quiet=0.6):
    """Waits until the screen (with escapes) has not changed for `quiet` s."""
    end = time.time() + timeout
    last = tm.norm(tm.capture(esc=True))
    since = time.time()
    while time.time() < end:
        time.sleep(POLL)
        cur = tm.norm(tm.capture(esc=True))
        if cur != last:
            last, since = cur, time.time()
        elif time.time() - since >= quiet:
            break
    return tm.capture()


def wait_for(tm, pattern, timeout=30.0, stable=True):
    """The screen once `pattern` shows on it (and it held still)."""
    rx = re.compile(pattern, re.M)
    end = time.time() + timeout
    screen = ""
    while time.time() < end:
        screen = tm.capture()
        if rx.search(screen):
            return wait_stable(tm) if stable else screen
        if tm.pane("#{pane_dead}") == "1":
            break
        time.sleep(POLL)
    raise Timeout("no %r on screen within %.0fs; last screen:\n%s" % (pattern, timeout, screen))


def wait_change(tm, before, timeout=3.0):
    """Whether the screen changed from `before` within `timeout`; then waits
    for it to hold still."""
    end = time.time() + timeout
    changed = False
    while time.time() < end:
        if tm.norm(tm.capture(esc=True)) != tm.norm(before):
            changed = True
            break
        time.sleep(0.05)
    wait_stable(tm)
    return changed


CHOICE_RX = re.compile(r"^\s*([❯›>])?\s*(\d+)\.\s+(\S.*?)\s*$")


def choices(screen):
    """The numbered rows on a screen: (number, label, under the cursor)."""
    out = []
    for line in screen.splitlines():
        m = CHOICE_RX.match(line)
        if m:
            out.append((int(m.group(2)), m.group(3), bool(m.group(1))))
    return out


def press(tm, step):
    """One step of a variant: a tmux key name, choice:<label> (the digit of
    the lowest row starting with it), text:<s>, or a dict ({"wait": regex},
    {"sleep": s}). Returns what was sent."""
    if isinstance(step, dict):
        if "wait" in step:
            wait_for(tm, step["wait"], step.get("timeout", 15))
        elif "sleep" in step:
            time.sleep(step["sleep"])
        return None
    before = tm.capture(esc=True)
    sent = step
    if step.startswith("choice:"):
        label = step[len("choice:"):]
        found = [n for n, l, _ in choices(tm.capture()) if l.startswith(label)]
        if not found:
            raise RuntimeError("no choice starting with %r on screen" % label)
        sent = str(found[-1])
        tm.keys(sent)
    elif step.startswith("text:"):
        tm.literal(step[len("text:"):])
        sent = "'%s'" % step[len("text:"):]
    else:
        tm.keys(step)
    wait_change(tm, before, timeout=2.0)
    return sent


def save(tm, name):
    """screens/<name>.txt (capture-pane -p) and .ansi (-p -e)."""
    os.makedirs(SCREENS, exist_ok=True)
    plain = tm.capture_bytes()
    ansi = tm.capture_bytes(esc=True)
    with open(os.path.join(SCREENS, name + ".txt"), "wb") as f:
        f.write(plain)
    with open(os.path.join(SCREENS, name + ".ansi"), "wb") as f:
        f.write(ansi)
    log("  saved screens/%s.{txt,ansi}" % name)
    return name


def save_down(tm, name):
    """Saves the screen as `name`, and as `name`.down after one Down, then moves back Up."""
    save(tm, name)
    before = tm.capture(esc=True)
    tm.keys("Down")
    wait_change(tm, before)
    save(tm, name + ".down")
    before = tm.capture(esc=True)
    tm.keys("Up")
    wait_change(tm, before)


def extra_captures(tm, sname, scen):
    """The scenario's "extra_captures": each one's keys, its screen saved,
    its "restore" keys, then the question shown again."""
    for extra in scen.get("extra_captures", []):
        for step in extra["steps"]:
            press(tm, step)
        save(tm, "%s.%s" % (sname, extra["name"]))
        for step in extra.get("restore", []):
            press(tm, step)
        wait_for(tm, scen["wait_for"], timeout=5)


def do_steps(tm, sname, variant):
    """Presses the variant's steps, saving the screen at each {"capture": name}; the keys pressed."""
    pressed = []
    for step in variant["steps"]:
        if isinstance(step, dict) and "capture" in step:
            save(tm, "%s.%s" % (sname, step["capture"]))
            pressed.append("[capture %s]" % step["capture"])
        else:
            k = press(tm, step)
            if k:
                pressed.append(k)
    return pressed


# --------------------------------------------------------------------------
# Scenarios and the fake server's request log


def load_scenarios(order):
    """The scenarios by name, those named in `order` first."""
    out = {}
    files = sorted(glob.glob(os.path.join(SCEN_DIR, "*.json")))
    names = [os.path.basename(f)[:-5] for f in files]
    names.sort(key=lambda n: (order.index(n) if n in order else 99, n))
    for n in names:
        with open(os.path.join(SCEN_DIR, n + ".json")) as f:
            out[n] = json.load(f)
    return out


def subst(obj, mapping):
    """`obj` with each key of `mapping` replaced in its strings."""
    if isinstance(obj, str):
        for k, v in mapping.items():
            obj = obj.replace(k, v)
        return obj
    if isinstance(obj, list):
        return [subst(x, mapping) for x in obj]
    if isinstance(obj, dict):
        return {k: subst(v, mapping) for k, v in obj.items()}
    return obj


def read_log(path):
    """The request log's records (one JSON object a line)."""
    recs = []
    try:
        with open(path) as f:
            for line in f:
                try:
                    recs.append(json.loads(line))
                except ValueError:
                    pass
    except FileNotFoundError:
        pass
    return recs


def busy(tm, sname, scen, variant, primary, result):
    """A turn waiting on a slow model reply: its screen saved (when
    `primary`), the variant's keys pressed, then the reply or the
    interruption awaited and saved. The outcome goes into `result`; the
    last screen is given."""
    wait_for(tm, scen["wait_for"], timeout=15, stable=False)
    time.sleep(1.0)
    if primary:
        save(tm, sname)
    result["pressed"] = do_steps(tm, sname, variant)
    reply = scen["turns"][0]["text"][:30]
    end = time.time() + 20
    while time.time() < end:
        scr = tm.capture()
        if reply in scr or "interrupted" in scr.lower():
            break
        time.sleep(POLL)
    scr = wait_stable(tm, timeout=5, quiet=1.0)
    save(tm, "%s.after-%s" % (sname, variant["name"]))
    result["outcome"] = ("reply shown" if reply in scr else
                         "interrupted" if "interrupted" in scr.lower() else "unclear")
    return scr


def describe(sname, cap, scen, results, busy_text):
    """What the saved screen `cap` of scenario `sname` shows, for the
    README: the question as first shown (`busy_text` for a busy scenario),
    after one Down, after a variant's keys, or its "capture_notes"."""
    notes = scen.get("capture_notes") or {}
    if cap == sname:
        if scen.get("kind") == "busy":
            return busy_text
        q = first_question_line(os.path.join(SCREENS, cap + ".txt"))
        return "question as first shown, cursor on the first choice" + (" — `%s`" % q if q else "")
    suffix = cap[len(sname) + 1:]
    if suffix == "down":
        return "after pressing Down once (cursor on the second choice)"
    if suffix.startswith("after-"):
        return after_keys(results, sname, suffix[len("after-"):])
    return notes.get(suffix, "")


def after_keys(results, sname, vname):
    """How a saved screen <sname>.after-<vname> came about, for the README."""
    r = (results.get(sname) or {}).get(vname) or {}
    keys = " ".join(k for k in (r.get("pressed") or r.get("keys", [])) if isinstance(k, str)
                    and not k.startswith("[capture"))
    return "after %s: %s" % ("`%s`" % keys if keys else "no keys", r.get("outcome", "?"))


def wait_found(find, timeout):
    """Looks with `find()` (a record and what was found in it) every POLL
    for up to `timeout` s, until something is found; the last look."""
    end = time.time() + timeout
    while True:
        r, found = find()
        if found or time.time() >= end:
            return r, found
        time.sleep(POLL)


def first_question_line(path):
    """The first line of a saved screen that reads as a question."""
    try:
        lines = open(path, encoding="utf-8", errors="replace").read().splitlines()
    except OSError:
        return ""
    for l in lines:
        t = l.strip()
        if t.endswith("?") and len(t) > 8:
            return t
    return ""


# --------------------------------------------------------------------------
# The command line


def main(doc, script, order, agent, pinned, flag, find, version, run_variant, write_readme, failed,
         shown=("outcome", "followup", "checks")):
    """A driver's command line (`doc` its help): lists its scenarios, or runs
    them, all or those named, in `order` first. It re-runs `script` in its
    network namespace (`flag` set there) after `find(install=True)` installs
    the program; each variant goes through `run_variant(program, name,
    scenario, variant, primary, hold, keep)`, its result into
    screens/results.json, the keys of `shown` into the log; then
    `write_readme(results, scenarios, version(program))` (--readme: only
    that, from the results kept, for the `pinned` version). An outcome in
    `failed` counts as a failure, and any failure ends it with status 1."""
    argv = sys.argv[1:]
    ap = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("scenarios", nargs="*")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--variant", action="append")
    ap.add_argument("--hold", action="store_true")
    ap.add_argument("--keep-runs", action="store_true")
    ap.add_argument("--readme", action="store_true",
                    help="only rewrite screens/README.md from screens/results.json and scenarios/")
    a = ap.parse_args(argv)
    scens = load_scenarios(order)
    res_path = os.path.join(SCREENS, "results.json")
    if a.readme:
        results = json.load(open(res_path))
        write_readme({k: results[k] for k in scens if k in results}, scens, pinned)
        return
    if a.list:
        for n, s in scens.items():
            print("%-16s %s  [variants: %s]" % (n, s.get("description", ""),
                                                ", ".join(v["name"] for v in s.get("variants", []))))
        return
    for n in a.scenarios:
        if n not in scens:
            sys.exit("unknown scenario %r (have: %s)" % (n, ", ".join(scens)))
    enter_netns(argv, script, find, flag)
    program = find(install=False)
    ver = version(program)
    log("%s: %s (%s)" % (agent, program, ver))
    os.makedirs(RUN_ROOT, exist_ok=True)
    os.makedirs(SCREENS, exist_ok=True)
    try:
        results = json.load(open(res_path))
    except (OSError, ValueError):
        results = {}
    failures = 0
    for sname in a.scenarios or list(scens):
        scen = scens[sname]
        every = scen.get("variants") or [{"name": "start", "steps": []}]
        variants = [v for v in every if not a.variant or v["name"] in a.variant]
        if not a.variant:
            results[sname] = {}
        results.setdefault(sname, {})
        for i, v in enumerate(variants):
            primary = (i == 0) and (not a.variant or v["name"] == every[0]["name"])
            r = run_variant(program, sname, scen, v, primary, hold=a.hold, keep=a.keep_runs)
            log("  -> %s" % json.dumps({k: r.get(k) for k in shown}, ensure_ascii=False))
            if r.get("outcome") in failed:
                failures += 1
            if a.hold:
                return
            results[sname][v["name"]] = r
            with open(res_path, "w") as f:
                json.dump(results, f, indent=2, ensure_ascii=False)
    # only the scenarios that still exist, in their order
    results = {k: results[k] for k in scens if k in results}
    with open(res_path, "w") as f:
        json.dump(results, f, indent=2, ensure_ascii=False)
    write_readme(results, scens, ver)
    log("done; %d failure(s). See %s" % (failures, os.path.join(SCREENS, "README.md")))
    sys.exit(1 if failures else 0)
