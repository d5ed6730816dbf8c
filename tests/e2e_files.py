"""The files in the operator's directory on a real terminal: a mod list that
names an existing file is refused before anything is downloaded, a failed
run leaves an earlier craftbukkit.jar as it was, and a completed run
replaces it with the merged jar; the server jar's part file never stays."""

import io
import os
import random
import signal
import stat
import tempfile
import unittest
import zipfile

from mirror import CDN, Mirror
from tansytest import BIN, Tansy

FILES = "http://files.tansy.example/"
BUILDS = 'bukkits:\n  - {version: "1.0", name: "Build one", url: ["%sserver.jar"]}\n' % FILES
METALIST = 'lists:\n  - {name: Files, url: ["http://lists.tansy.example/files.yml"]}\n'
DONE = ("All done. The 'craftbukkit.jar' file in the current directory now contains all "
        "selected mods.\n")


def zipbytes(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return out.getvalue()


def entries(data):
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        return [(i.filename, z.read(i)) for i in z.infolist()]


# Data that does not compress, so that the slowed download of the server jar
# takes long enough to show its progress window.
NOISE = random.Random(1).randbytes(60000)
SERVER = [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n"), ("org/Server.class", NOISE)]
EARLIER = zipbytes([("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n"),
                    ("org/Old.class", b"the operator's working jar")])


# Two mods: picking Alpha brings in Zulu, which it needs, so Zulu's archive
# is downloaded first and Alpha's second.
ALPHA = "{mod: alpha, name: Alpha, desc: d, url: %salpha.zip, filename: alpha.zip, depends: [zulu]}" % FILES
ZULU = "{mod: zulu, name: Zulu, desc: d, url: %szulu.zip, filename: zulu.zip}" % FILES
ALPHA_ZIP = [("org/Alpha.class", NOISE)]
ZULU_ZIP = [("org/Zulu.class", b"zulu")]
LOCALES = ("C.UTF-8", "C")


def link_to(target):
    return lambda path: os.symlink(target, path)


def directory(path):
    os.mkdir(path)
    with open(os.path.join(path, "inside"), "wb") as f:
        f.write(b"kept")


def program_pid(t):
    """The pid of the tansy process in the terminal T: the process under
    the pane's shell that runs the binary."""
    binary = os.path.realpath(BIN)
    todo = [t._tmux("display-message", "-p", "-t", t.session, "#{pane_pid}").strip()]
    while todo:
        pid = todo.pop()
        try:
            if os.path.realpath("/proc/%s/exe" % pid) == binary:
                return int(pid)
            with open("/proc/%s/task/%s/children" % (pid, pid)) as f:
                todo += f.read().split()
        except OSError:
            pass
    raise AssertionError("no tansy process in the pane")


class FilesTest(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.addCleanup(self.root.cleanup)
        m = self.mirror = Mirror(self.root.name)
        m.write(CDN + "/client/bukkitlist.yml", BUILDS)
        m.write(CDN + "/client/metalist-1.0.yml", METALIST)
        m.write("files.tansy.example/server.jar", zipbytes(SERVER))
        m.write("files.tansy.example/mod.zip", zipbytes([("org/Mod.class", b"mod")]))
        m.start()
        self.addCleanup(m.stop)

    def run_plan(self, mods, before, env=None):
        """Starts a run whose candidates are the mod entries MODS (one entry
        or a list; the first is picked, and with it all the others as its
        dependencies), makes the files BEFORE in its
        directory while the build menu waits (bytes, or a function of the
        path that makes it), picks the mod and accepts the plan. Returns the
        running program."""
        if isinstance(mods, str):
            mods = [mods]
        self.mirror.write("lists.tansy.example/files.yml",
                          "mods:\n" + "".join("  - " + m + "\n" for m in mods))
        t = Tansy(self.mirror, env=env)
        self.addCleanup(t.close)
        t.wait_for("Select Bukkit Version")
        for name, data in before.items():
            if callable(data):
                data(t.path(name))
            else:
                with open(t.path(name), "wb") as f:
                    f.write(data)
        t.keys("Enter")
        lines = t.wait_for("Select Mods")
        # the first mod entry's item
        first = mods[0].split("name: ")[1].split(",")[0]
        rows = [line[:(t.cols - 1) // 2].rstrip() for line in lines]
        number = next(i for i, row in enumerate(rows) if row.endswith(": " + first)) - 3
        t.keys(*["Down"] * number, "Enter")
        # the menu again, with "Done" alone in its left pane
        t.wait_for(lambda lines: lines[0].startswith("Select Mods") and
                   not lines[4][:(t.cols - 1) // 2].strip())
        t.keys("Enter")
        t.wait_for("Are you sure? (y/N):")
        self.mirror.clear_requests()
        t.keys("y")
        return t

    def test_existing_file_is_refused_before_any_download(self):
        notes = b"Server notes\n- op: alice\n- restart on Sundays\n\xc3\xa9t\xc3\xa9\n"
        t = self.run_plan("{mod: notes, name: Notes, desc: d, url: %snotes.zip, "
                          "filename: notes.txt}" % FILES, {"notes.txt": notes})
        self.assertEqual(t.wait_exit(), 1)
        self.assertEqual(t.stderr_text(), "Error at jar.cpp:88: Mod Notes has file name "
                         "'notes.txt', which already exists in the current directory\n")
        self.assertEqual(t.stdout_text(), "")
        self.assertEqual(t.files(), ["ca-bundle.crt", "notes.txt"])
        self.assertEqual(t.read("notes.txt"), notes)
        self.assertEqual(self.mirror.urls(), [])

    def test_failed_run_leaves_the_earlier_jar(self):
        t = self.run_plan("{mod: gone, name: Gone, desc: d, url: %sgone.zip}" % FILES,
                          {"craftbukkit.jar": EARLIER})
        self.assertEqual(t.wait_exit(), 1)
        self.assertEqual(t.stderr_text(),
                         "Error at jar.cpp:31: Could not download mod Gone from any URL\n")
        self.assertEqual(t.stdout_text(), "")
        # The failed attempt's file goes with the run.
        self.assertEqual(t.files(), ["ca-bundle.crt", "craftbukkit.jar"])
        self.assertEqual(t.read("craftbukkit.jar"), EARLIER)
        self.assertEqual(self.mirror.urls(), [FILES + "server.jar", FILES + "gone.zip"])

    def test_completed_run_replaces_the_earlier_jar(self):
        self.mirror.fault("files.tansy.example/server.jar", rate=20000)
        t = self.run_plan("{mod: mod, name: Mod, desc: d, url: %smod.zip}" % FILES,
                          {"craftbukkit.jar": EARLIER})
        # The progress window names the file the operator knows.
        lines = t.wait_for("Downloading: craftbukkit.jar")
        self.assertNotIn("craftbukkit.jar.part", "\n".join(lines))
        self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(t.stderr_text(), "")
        self.assertEqual(t.stdout_text(), DONE)
        self.assertEqual(t.files(), ["ca-bundle.crt", "craftbukkit.jar"])
        self.assertEqual(entries(t.read("craftbukkit.jar")),
                         SERVER + [("org/Mod.class", b"mod")])
        self.assertEqual(self.mirror.urls(), [FILES + "server.jar", FILES + "mod.zip"])

    def test_link_at_the_part_file_name_is_not_followed(self):
        outside = tempfile.TemporaryDirectory()
        self.addCleanup(outside.cleanup)
        target = os.path.join(outside.name, "target")
        with open(target, "wb") as f:
            f.write(b"the operator's file\n")
        t = self.run_plan("{mod: mod, name: Mod, desc: d, url: %smod.zip}" % FILES,
                          {"craftbukkit.jar.part": link_to(target)})
        self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(t.stderr_text(), "")
        self.assertEqual(t.stdout_text(), DONE)
        self.assertEqual(t.files(), ["ca-bundle.crt", "craftbukkit.jar"])
        self.assertTrue(stat.S_ISREG(os.lstat(t.path("craftbukkit.jar")).st_mode))
        self.assertEqual(entries(t.read("craftbukkit.jar")), SERVER + [("org/Mod.class", b"mod")])
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"the operator's file\n")
        self.assertEqual(os.listdir(outside.name), ["target"])

    def test_directory_at_the_part_file_name_ends_the_run(self):
        for lang in LOCALES:
            with self.subTest(LANG=lang):
                t = self.run_plan("{mod: mod, name: Mod, desc: d, url: %smod.zip}" % FILES,
                                  {"craftbukkit.jar": EARLIER, "craftbukkit.jar.part": directory},
                                  env={"LANG": lang})
                self.assertEqual(t.wait_exit(), 1)
                self.assertEqual(t.stderr_text(), "Error at jar.cpp:92: Could not remove "
                                 "'craftbukkit.jar.part': Is a directory\n")
                self.assertEqual(t.stdout_text(), "")
                self.assertEqual(t.files(), ["ca-bundle.crt", "craftbukkit.jar",
                                             "craftbukkit.jar.part"])
                self.assertEqual(os.listdir(t.path("craftbukkit.jar.part")), ["inside"])
                self.assertEqual(t.read("craftbukkit.jar"), EARLIER)
                self.assertEqual(self.mirror.urls(), [])

    def test_new_jar_keeps_the_earlier_jars_mode(self):
        def jar_of_mode(mode):
            def make(path):
                with open(path, "wb") as f:
                    f.write(EARLIER)
                os.chmod(path, mode)
            return make
        for mode in (0o640, 0o600, 0o664):
            with self.subTest(mode=oct(mode)):
                t = self.run_plan("{mod: mod, name: Mod, desc: d, url: %smod.zip}" % FILES,
                                  {"craftbukkit.jar": jar_of_mode(mode)})
                self.assertEqual(t.wait_exit(), 0)
                self.assertEqual(t.stdout_text(), DONE)
                st = os.lstat(t.path("craftbukkit.jar"))
                self.assertEqual(oct(stat.S_IMODE(st.st_mode)), oct(mode))
                self.assertEqual(entries(t.read("craftbukkit.jar")),
                                 SERVER + [("org/Mod.class", b"mod")])

    def test_network_failure_leaves_the_directory_as_it_was(self):
        self.mirror.write("files.tansy.example/alpha.zip", zipbytes(ALPHA_ZIP))
        self.mirror.write("files.tansy.example/zulu.zip", zipbytes(ZULU_ZIP))
        self.mirror.fault("files.tansy.example/alpha.zip", refuse=True)
        notes = b"notes\n"
        t = self.run_plan([ALPHA, ZULU], {"craftbukkit.jar": EARLIER, "notes.txt": notes})
        self.assertEqual(t.wait_exit(), 1)
        self.assertEqual(t.stderr_text(),
                         "Error at jar.cpp:31: Could not download mod Alpha from any URL\n")
        self.assertEqual(t.files(), ["ca-bundle.crt", "craftbukkit.jar", "notes.txt"])
        self.assertEqual(t.read("craftbukkit.jar"), EARLIER)
        self.assertEqual(self.mirror.urls(),
                         [FILES + "server.jar", FILES + "zulu.zip", FILES + "alpha.zip"])
        left = {name: t.read(name) for name in t.files() if name != "ca-bundle.crt"}

        # The same plan again in a directory that holds what the failed run
        # left, once the server answers.
        self.mirror.clear_faults()
        t = self.run_plan([ALPHA, ZULU], left)
        self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(t.stderr_text(), "")
        self.assertEqual(t.stdout_text(), DONE)
        self.assertEqual(t.files(), ["ca-bundle.crt", "craftbukkit.jar", "notes.txt"])
        self.assertEqual(entries(t.read("craftbukkit.jar")), SERVER + ZULU_ZIP + ALPHA_ZIP)

    def test_signal_during_a_download_leaves_the_directory_as_it_was(self):
        self.mirror.write("files.tansy.example/alpha.zip", zipbytes(ALPHA_ZIP))
        self.mirror.write("files.tansy.example/zulu.zip", zipbytes(ZULU_ZIP))
        self.mirror.fault("files.tansy.example/alpha.zip", rate=5000)
        # The signal goes to the program alone: Ctrl-C or Ctrl-\ would also
        # end the pane's shell, and the terminal with it. Curses' own handler
        # ends an interrupt and a termination with status 1 once it has
        # restored the terminal; a quit and a hang-up restore it too, then end
        # the process by the signal itself, and the shell reports it with its
        # own line.
        cases = [
            (signal.SIGINT, 1, ""),
            (signal.SIGQUIT, 128 + signal.SIGQUIT, "Quit\n"),
            (signal.SIGTERM, 1, ""),
            (signal.SIGHUP, 128 + signal.SIGHUP, "Hangup\n"),
        ]
        for sig, status, shell in cases:
            for lang in LOCALES:
                with self.subTest(signal=sig.name, LANG=lang):
                    t = self.run_plan([ALPHA, ZULU], {"craftbukkit.jar": EARLIER},
                                      env={"LANG": lang})
                    t.wait_for("Downloading: alpha.zip")  # the progress window
                    self.assertEqual(t.files(), ["alpha.zip", "ca-bundle.crt", "craftbukkit.jar",
                                                 "craftbukkit.jar.part", "zulu.zip"])
                    os.kill(program_pid(t), sig)
                    self.assertEqual(t.wait_exit(), status)
                    self.assertEqual(t.stderr_text(), shell)
                    self.assertEqual(t.files(), ["ca-bundle.crt", "craftbukkit.jar"])
                    self.assertEqual(t.read("craftbukkit.jar"), EARLIER)
                    self.assertFalse(t.in_alternate())
                    self.assertEqual(t.stdout_text(), "")


if __name__ == "__main__":
    unittest.main()
