"""A whole run on a real terminal: the build list through its mirrors, the
build menu, the metalist and two mod lists, the mod menu with a pick that
pulls in its dependencies, the plan declined or accepted, and the merged jar."""

import io
import tempfile
import unittest
import zipfile

from mirror import BUCKET, CDN, WEB, Mirror
from tansytest import Tansy

BUILDS = """\
bukkits:
  - {version: "1.0", name: "Build one", url: ["http://files.tansy.example/one.jar"]}
  - {version: "1.1", name: "Build two", url: ["http://files.tansy.example/two.jar"]}
---
bukkits:
  - version: "2.0"
    name: "Build three"
    url: ["http://files.tansy.example/missing.jar", "http://files.tansy.example/server.jar"]
  - {version: "2.1", name: "Build four", url: ["http://files.tansy.example/four.jar"]}
"""

METALIST = """\
lists:
  - name: Core list
    url: ["http://lists.tansy.example/core.yml"]
  - name: Extra list
    url: ["https://lists.tansy.example/gone.yml", "https://lists.tansy.example/extra.yml"]
"""

LONG_DESC = " ".join(["aaaa"] * 30)


def core_list():
    text = ["author: Core team", "mods:"]

    def entry(mod, name, extra=""):
        text.append(f"  - mod: {mod}\n    name: {name}\n    desc: \"{name} does things\"\n"
                    f"    url: http://files.tansy.example/mods/{mod}.zip{extra}")

    entry("web", "Web", f"\n    depends: [core, lib]\n    desc: \"{LONG_DESC}\"")
    entry("lib", "Lib", "\n    depends: [base]")
    entry("core", "Core", "\n    protect: [\"com/core\"]")
    entry("base", "Base")
    for i in range(1, 31):
        entry(f"m{i:02}", f"Filler {i:02}")
    text.append('"2.0":\n  - {mod: v20, name: "Version mod", desc: d, url: http://files.tansy.example/mods/v20.zip}')
    text.append('"2.1":\n  - {mod: v21, name: "Other version", desc: d, url: http://files.tansy.example/mods/v21.zip}')
    return "\n".join(text) + "\n"


EXTRA = """\
mods:
  - {mod: zed, name: Zed, desc: last, url: http://files.tansy.example/mods/zed.zip}
  - {mod: BASE, name: Base twin, desc: twin, url: http://files.tansy.example/mods/twin.zip}
"""


def zipbytes(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return out.getvalue()


SERVER = [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n"),
          ("org/bukkit/Server.class", b"server"),
          ("Plugin.yml", b"server plugin\n")]
ARCHIVES = {
    "core": [("com/core/Core.class", b"core")],
    "base": [("com/base/Base.class", b"base"), ("com/core/Base.class", b"base over core")],
    "lib": [("com/lib/Lib.class", b"lib"), ("com/CORE2/Lib.class", b"lib under core")],
    "web": [("plugin.yml", b"web plugin\n"), ("com/web/", b""), ("com/web/Web.class", b"web")],
}

# The candidates in menu order: the base twin from the extra list keeps its
# place after the core list's base.
MENU = (["Base", "Base twin", "Core", "Lib"] + [f"Filler {i:02}" for i in range(1, 31)]
        + ["Version mod", "Web", "Zed"])
PLAN = ["About to download Bukkit 2.0, and add the following mods in this order:",
        "1: Core", "2: Base", "3: Lib", "4: Web", "Are you sure? (y/N):"]


class RunTest(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.addCleanup(self.root.cleanup)
        m = self.mirror = Mirror(self.root.name)
        m.write(WEB + "/client/bukkitlist.yml", BUILDS)
        m.write(CDN + "/client/bukkitlist.yml", BUILDS)
        m.fault(CDN + "/client/bukkitlist.yml", code=404)
        m.write(BUCKET + "/client/bukkitlist.yml", "")
        m.write(BUCKET + "/client/metalist-2.0.yml", METALIST)
        m.write(WEB + "/client/metalist-2.0.yml", "lists: []\n")
        m.write("lists.tansy.example/core.yml", core_list())
        m.write("lists.tansy.example/extra.yml", EXTRA)
        m.write("files.tansy.example/server.jar", zipbytes(SERVER))
        for mod, entries in ARCHIVES.items():
            m.write(f"files.tansy.example/mods/{mod}.zip", zipbytes(entries))
        m.start()
        self.addCleanup(m.stop)

    def choose_build_three(self, t, rows):
        lines = t.wait_for("Select Bukkit Version")
        self.assertEqual(lines[:7], ["Select Bukkit Version", "", "",
                                     "1: Build one", "2: Build two", "3: Build three",
                                     "4: Build four"])
        t.keys("Down", "Down", "Enter")

    def pick_web(self, t, cols, rows):
        lines = t.wait_for("Select Mods")
        left = (cols - 1) // 2
        shown = [line[:left].rstrip() for line in lines[3:rows - 1]]
        expected = ["Done"] + [f"{k}: {n}" for k, n in enumerate(MENU, 1)]
        self.assertEqual(shown, expected[:rows - 4])
        t.keys("End", "Up")  # Zed, then Web above it
        lines = t.wait_for(lambda l: l[0][left:cols - 1].rstrip() == "Name: Web")
        detail = [line[left:cols - 1].rstrip() for line in lines]  # the last column is neither pane's
        self.assertEqual(detail[2], "Mod: web")
        self.assertEqual(detail[4], "Author: Core team")
        # a URL wider than the pane runs on into the row below, which the
        # next line end clears
        self.assertEqual(detail[6], "URL: http://files.tansy.example/mods/web.zip"[:cols // 2])
        self.assertEqual(detail[8], "Filename: web.zip")
        self.assertEqual(detail[10], "Description:")
        # the word rule: on the first row a word and its blank end before the
        # pane's last column; on later rows the blank may take that column
        first, later = (cols // 2 - 5) // 5, (cols // 2) // 5
        self.assertEqual(detail[11], " ".join(["aaaa"] * first))
        self.assertEqual(detail[12], " ".join(["aaaa"] * later))
        t.keys("Enter")
        # the menu again, without the pick, its dependencies and the twin
        lines = t.wait_for(lambda l: l[0].startswith("Select Mods") and "1: Filler 01" in l[4])
        self.assertEqual(lines[3][:left].rstrip(), "Done")

    def plan_lines(self, lines):
        start = max(i for i, l in enumerate(lines) if l.startswith("About to download"))
        return [l.rstrip() for l in lines[start:start + 6]]

    def test_declined_plan_leaves_nothing(self):
        for cols, rows in ((80, 24), (100, 30)):
            with self.subTest(size=(cols, rows)):
                self.mirror.clear_requests()
                with Tansy(self.mirror, size=(cols, rows)) as t:
                    self.choose_build_three(t, rows)
                    self.pick_web(t, cols, rows)
                    t.keys("Enter")
                    lines = t.wait_for("Are you sure? (y/N):")
                    self.assertEqual(self.plan_lines(lines), PLAN)
                    self.assertIn("Adding mod: Web", lines)
                    t.keys("n")
                    self.assertEqual(t.wait_exit(), 0)
                    self.assertEqual(t.stdout_text(), "")
                    self.assertEqual(t.stderr_text(), "")
                    self.assertEqual(t.files(), ["ca-bundle.crt"])
                self.assertEqual(self.mirror.urls(), [
                    "https://%s/client/bukkitlist.yml" % CDN,
                    "https://%s/client/bukkitlist.yml" % BUCKET,
                    "http://%s/client/bukkitlist.yml" % WEB,
                    "https://%s/client/metalist-2.0.yml" % CDN,
                    "https://%s/client/metalist-2.0.yml" % BUCKET,
                    "http://lists.tansy.example/core.yml",
                    "https://lists.tansy.example/gone.yml",
                    "https://lists.tansy.example/extra.yml",
                ])

    def test_accepted_plan_builds_the_jar(self):
        with Tansy(self.mirror) as t:
            self.choose_build_three(t, 24)
            self.pick_web(t, 80, 24)
            t.keys("Enter")
            t.wait_for("Are you sure? (y/N):")
            t.keys("y")
            self.assertEqual(t.wait_exit(), 0)
            self.assertEqual(t.stderr_text(), "")
            self.assertEqual(t.stdout_text(), "All done. The 'craftbukkit.jar' file in the "
                             "current directory now contains all selected mods.\n")
            self.assertEqual(t.files(), ["ca-bundle.crt", "craftbukkit.jar"])
            with zipfile.ZipFile(io.BytesIO(t.read("craftbukkit.jar"))) as jar:
                merged = [(i.filename, jar.read(i)) for i in jar.infolist()]
        self.assertEqual(merged, [
            ("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n"),
            ("org/bukkit/Server.class", b"server"),
            ("Plugin.yml", b"web plugin\n"),        # the jar's spelling, the mod's data
            ("com/core/Core.class", b"core"),
            ("com/base/Base.class", b"base"),       # com/core/Base.class: protected by core
            ("com/lib/Lib.class", b"lib"),          # com/CORE2/Lib.class: covered, the prefix is plain text
            ("com/web/", b""),
            ("com/web/Web.class", b"web"),
        ])
        urls = self.mirror.urls()
        self.assertEqual(urls[-6:], [
            "http://files.tansy.example/missing.jar",
            "http://files.tansy.example/server.jar",
            "http://files.tansy.example/mods/core.zip",
            "http://files.tansy.example/mods/base.zip",
            "http://files.tansy.example/mods/lib.zip",
            "http://files.tansy.example/mods/web.zip",
        ])


if __name__ == "__main__":
    unittest.main()
