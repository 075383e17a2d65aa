"""What the drivers of the real agents (claude/, codex/, opencode/drive.py)
share: the folders they write, the network namespace with only loopback
they re-run themselves in, the neutral /home/dev the agents see, the
private tmux server an agent runs in, the waits on its screen, the keys of
a scenario's steps, the saved screens and the fake server's request log.

A driver calls configure() first, with its own folder and the name of its
runs' folder under the temporary folder.
"""
import glob
import json
import os
import re
import shutil
import signal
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
