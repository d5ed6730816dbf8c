"""The files in the operator's directory on a real terminal: a mod list that
names an existing file is refused before anything is downloaded, a failed
run leaves an earlier craftbukkit.jar as it was, and a completed run
replaces it with the merged jar; the server jar's part file never stays."""

import io
import random
import tempfile
import unittest
import zipfile

from mirror import CDN, Mirror
from tansytest import Tansy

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

    def run_plan(self, mod, before):
        """Starts a run whose one candidate is the mod entry MOD, writes the
        files BEFORE into its directory while the build menu waits, picks
        the mod and accepts the plan. Returns the running program."""
        self.mirror.write("lists.tansy.example/files.yml", "mods:\n  - " + mod + "\n")
        t = Tansy(self.mirror)
        self.addCleanup(t.close)
        t.wait_for("Select Bukkit Version")
        for name, data in before.items():
            with open(t.path(name), "wb") as f:
                f.write(data)
        t.keys("Enter")
        t.wait_for("Select Mods")
        t.keys("Down", "Enter")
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
        # The failed attempt's file stays, holding the server's answer.
        self.assertEqual(t.files(), ["ca-bundle.crt", "craftbukkit.jar", "gone.zip"])
        self.assertEqual(t.read("craftbukkit.jar"), EARLIER)
        self.assertEqual(t.read("gone.zip"), b"Not found\n")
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


if __name__ == "__main__":
    unittest.main()
