"""Runs a console program in a detached tmux session and reads its screen.

Terminal(argv, cwd, env, size) runs any command; Tansy(mirror, args) runs the
built tansy binary ($TANSY_BIN) in a scratch directory against a local mirror
(mirror.py). See tests/README.md for the whole API.
"""

import atexit
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import weakref

WAIT = float(os.environ.get("TANSY_WAIT", "15"))
BIN = os.environ.get("TANSY_BIN")
POLL = 0.05

KEY_NAMES = {
    "Up": "Up", "Down": "Down", "Left": "Left", "Right": "Right",
    "Home": "Home", "End": "End", "Enter": "Enter",
    "PPage": "PPage", "NPage": "NPage", "PageUp": "PPage", "Page Up": "PPage",
    "PageDown": "NPage", "Page Down": "NPage", "Escape": "Escape", "Tab": "Tab",
    "BSpace": "BSpace",
}

SANITIZER_VARS = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "ASAN_SYMBOLIZER_PATH")

_live = weakref.WeakSet()


def tmp_base():
    """Where scratch directories go: $TANSY_TEST_TMP, else the system's."""
    base = os.environ.get("TANSY_TEST_TMP") or tempfile.gettempdir()
    os.makedirs(base, exist_ok=True)
    return base


@atexit.register
def _close_all():
    for term in list(_live):
        term.close()


class Terminal:
    """A command in a tmux pane of a fixed size; see tests/README.md."""

    session = "t"

    def __init__(self, argv, cwd, env, size=(80, 24)):
        self.argv = [os.fspath(a) for a in argv]
        self.cwd = os.fspath(cwd)
        self.cols, self.rows = size
        self.returncode = None
        # The socket path must stay short (sun_path), so this lives in /tmp.
        self._dir = tempfile.mkdtemp(prefix="tansy-tmux.", dir="/tmp")
        self._sock = os.path.join(self._dir, "sock")
        self._stderr = os.path.join(self._dir, "stderr")
        self._rc = os.path.join(self._dir, "rc")
        self._closed = False

        penv = {"TERM": "screen", "LANG": "C.UTF-8"}
        penv.update({k: str(v) for k, v in env.items()})
        conf = os.path.join(self._dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n"
                    "set -g default-terminal screen\n"
                    "set -g history-limit 5000\n"
                    "set -s escape-time 0\n")
        run = os.path.join(self._dir, "run.sh")
        q = shlex.quote
        with open(run, "w") as f:
            # If the test process dies without closing us, the session goes too.
            f.write("( trap '' HUP; while kill -0 %d 2>/dev/null && [ -S %s ]; do sleep 1; done; "
                    "tmux -S %s kill-server; rm -rf %s ) </dev/null >/dev/null 2>&1 &\n"
                    % (os.getpid(), q(self._sock), q(self._sock), q(self._dir)))
            f.write("cd %s || { echo 127 > %s; exec sleep 600; }\n" % (q(self.cwd), q(self._rc)))
            f.write("env -i %s %s 2>%s\n" % (
                " ".join(q("%s=%s" % kv) for kv in sorted(penv.items())),
                " ".join(q(a) for a in self.argv), q(self._stderr)))
            f.write("echo $? > %s.tmp && mv %s.tmp %s\n" % (q(self._rc), q(self._rc), q(self._rc)))
            # Keep the pane, so its normal screen (standard output) can be read.
            f.write("exec sleep 600\n")
        self._tmux("-f", conf, "new-session", "-d", "-s", self.session,
                   "-x", str(self.cols), "-y", str(self.rows), "/bin/sh " + q(run))
        _live.add(self)

    # -- plumbing

    def _tmux(self, *args, check=True):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "SHELL": "/bin/sh", "HOME": self._dir}
        proc = subprocess.run(("tmux", "-u", "-S", self._sock) + args, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if check and proc.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args),
                                                       proc.stderr.decode(errors="replace")))
        return proc.stdout.decode("utf-8", errors="replace")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    def close(self):
        if self._closed:
            return
        self._closed = True
        try:
            self._tmux("kill-server", check=False)
        finally:
            shutil.rmtree(self._dir, ignore_errors=True)

    # -- input

    def keys(self, *names):
        for name in names:
            if name in KEY_NAMES:
                self._tmux("send-keys", "-t", self.session, KEY_NAMES[name])
            else:
                self._tmux("send-keys", "-t", self.session, "-l", name)

    # -- output

    def screen(self):
        out = self._tmux("capture-pane", "-p", "-t", self.session)
        lines = [line.rstrip() for line in out.split("\n")[:self.rows]]
        return lines + [""] * (self.rows - len(lines))

    def screen_text(self):
        return "\n".join(self.screen())

    def _shows(self, what, lines):
        if callable(what):
            return bool(what(lines))
        text = "\n".join(lines)
        if isinstance(what, re.Pattern):
            return what.search(text) is not None
        return what in text

    def _fail(self, message, lines):
        raise AssertionError("%s\n--- screen (%dx%d) ---\n%s\n--- end of screen ---"
                             % (message, self.cols, self.rows, "\n".join(lines)))

    def wait_for(self, what, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.screen()
            if self._shows(what, lines):
                return lines
            if time.monotonic() > deadline:
                self._fail("timed out after %gs waiting for %r" % (timeout, what), lines)
            time.sleep(POLL)

    def wait_gone(self, what, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.screen()
            if not self._shows(what, lines):
                return lines
            if time.monotonic() > deadline:
                self._fail("timed out after %gs waiting for %r to go" % (timeout, what), lines)
            time.sleep(POLL)

    def poll(self):
        """The exit status if the program has ended, else None."""
        if self.returncode is None:
            try:
                with open(self._rc) as f:
                    text = f.read().strip()
                if text:
                    self.returncode = int(text)
            except FileNotFoundError:
                pass
        return self.returncode

    def wait_exit(self, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() > deadline:
                self._fail("timed out after %gs waiting for the program to end" % timeout,
                           self.screen())
            time.sleep(POLL)
        return self.returncode

    def stderr_bytes(self):
        try:
            with open(self._stderr, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def stderr_text(self):
        return self.stderr_bytes().decode("utf-8", errors="replace")

    def in_alternate(self):
        return self._tmux("display-message", "-p", "-t", self.session,
                          "#{alternate_on}").strip() == "1"

    def stdout_text(self, timeout=WAIT):
        """What the program wrote to standard output, read from the pane's
        normal screen once it has ended (see tests/README.md)."""
        self.wait_exit(timeout)
        out = self._tmux("capture-pane", "-p", "-J", "-S", "-", "-E", "-", "-t", self.session)
        lines = [line.rstrip() for line in out.split("\n")]
        while lines and not lines[-1]:
            lines.pop()
        return "".join(line + "\n" for line in lines)


class Tansy(Terminal):
    """The tansy binary in a scratch directory, talking to a local mirror."""

    def __init__(self, mirror, args=(), size=(80, 24), ca=True, env=None, binary=None):
        binary = binary or BIN
        if not binary:
            raise RuntimeError("TANSY_BIN is not set (CTest sets it; see tests/README.md)")
        self.dir = tempfile.mkdtemp(prefix="run.", dir=tmp_base())
        self._keep = False
        if ca:
            shutil.copyfile(mirror.ca_path, os.path.join(self.dir, "ca-bundle.crt"))
        penv = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir,
                "TERM": "screen", "LANG": "C.UTF-8",
                "http_proxy": mirror.proxy_url, "https_proxy": mirror.proxy_url}
        for name in SANITIZER_VARS:
            if name in os.environ:
                penv[name] = os.environ[name]
        penv.update(env or {})
        try:
            super().__init__([os.path.abspath(binary)] + list(args), self.dir, penv, size)
        except BaseException:
            shutil.rmtree(self.dir, ignore_errors=True)
            raise

    def __exit__(self, exc_type, *rest):
        if exc_type is not None:
            self._keep = True
            sys.stderr.write("tansytest: kept the run directory %s\n" % self.dir)
            try:
                sys.stderr.write("tansytest: standard error of the run:\n%s\n"
                                 % self.stderr_text())
            except Exception:
                pass
        return super().__exit__(exc_type, *rest)

    def close(self):
        if self._closed:
            return
        super().close()
        if not self._keep:
            shutil.rmtree(self.dir, ignore_errors=True)

    def files(self):
        return sorted(os.listdir(self.dir))

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()
