"""The real program on a real terminal outside the happy path: texts in
UTF-8 and bytes that are no text, under a UTF-8 locale and under LANG=C; a
standard input that has ended or a terminal that has gone; a change of the
terminal's size while the plan waits for its answer."""

import io
import os
import stat
import tempfile
import time
import unicodedata
import unittest
import zipfile

from mirror import Mirror, WEB
from tansytest import Tansy

BUILDS = """\
bukkits:
  - {version: "1.0", name: "Build \u00e9t\u00e9 ancienne version", url: ["http://files.tansy.example/server.jar"]}
  - {version: "2.0", name: "Build two", url: ["http://files.tansy.example/server.jar"]}
"""
METALIST = 'lists:\n  - name: Les mods\n    url: ["http://lists.tansy.example/mods.yml"]\n'
MODS = """\
author: "Autor \u00dcn\u00efcode"
mods:
  - mod: abad
    name: "Bad @xe4 byte"
    desc: "caf@xe9 \\x85"
    url: http://files.tansy.example/mods/bad.zip
  - mod: rocket
    name: "\U0001F680 Rocket Boots \U0001F97E\u2728"
    desc: "Fly \u2728 high above the \u4e16\u754c with boots that have rockets in them"
    url: http://files.tansy.example/mods/rocket-emoji.zip
  - mod: world
    name: "\u4e16\u754c\u4fdd\u62a4 WorldGuard \u4e2d\u6587\u7248"
    desc: "\u4fdd\u62a4 regions"
    url: http://files.tansy.example/mods/world-zh.zip
"""


def zipbytes(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in entries:
            z.writestr(name, data)
    return out.getvalue()


def cells(line, start, end=None):
    """The part of a screen line from column START to END, counted in the
    terminal's cells: wide characters take two."""
    out, col = "", 0
    for ch in line:
        width = 2 if unicodedata.east_asian_width(ch) in "WF" else 1
        if col >= start and (end is None or col + width <= end):
            out += ch
        col += width
    return out.rstrip()


def width(text):
    """The cells TEXT takes on the terminal."""
    return sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in text)


def detail(lines, cols=80):
    return [cells(line, (cols - 1) // 2, cols - 1) for line in lines]


def listpane(lines, cols=80):
    return [cells(line, 0, (cols - 1) // 2) for line in lines]


def reverse_rows(t):
    """The rows that show reverse video."""
    out = t._tmux("capture-pane", "-p", "-e", "-t", t.session)
    return [k for k, line in enumerate(out.split("\n")[:t.rows]) if "\x1b[7m" in line]


class TerminalTest(unittest.TestCase):

    def setUp(self):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        m = self.mirror = Mirror(root.name)
        m.write(f"{WEB}/client/bukkitlist.yml", BUILDS)
        for version in ("1.0", "2.0"):
            m.write(f"{WEB}/client/metalist-{version}.yml", METALIST)
        # Raw bytes that are no UTF-8 in two texts, and the control
        # character U+0085 (YAML's "\x85") in one.
        m.write("lists.tansy.example/mods.yml",
                MODS.encode().replace(b"@xe4", b"\xe4").replace(b"@xe9", b"\xe9"))
        m.write("files.tansy.example/server.jar", zipbytes([("a.class", b"server")]))
        for name in ("bad", "rocket-emoji", "world-zh"):
            m.write(f"files.tansy.example/mods/{name}.zip", zipbytes([(name, name.encode())]))
        m.start()
        self.addCleanup(m.stop)

    def first_mod(self, t, build_line):
        """Checks the build menu's first line, takes that build and selects
        the first mod; returns the screen that shows its details."""
        lines = t.wait_for("Select Bukkit Version")
        self.assertEqual(lines[3], build_line)
        t.keys("Enter")
        t.wait_for("Select Mods")
        t.keys("Down")
        return t.wait_for(lambda l: detail(l)[0] == "Name: Bad M-d byte")

    def test_utf8_text_shows_as_itself(self):
        with Tansy(self.mirror) as t:
            lines = self.first_mod(t, "1: Build \u00e9t\u00e9 ancienne version")
            self.assertEqual(listpane(lines)[3:7], [
                "Done", "1: Bad M-d byte", "2: \U0001F680 Rocket Boots \U0001F97E\u2728",
                "3: \u4e16\u754c\u4fdd\u62a4 WorldGuard \u4e2d\u6587\u7248"])
            self.assertEqual(detail(lines)[4], "Author: Autor \u00dcn\u00efcode")
            self.assertEqual(detail(lines)[11:13], ["cafM-i M-B~E", ""])
            t.keys("Down")
            lines = t.wait_for(lambda l: detail(l)[0].startswith("Name: \U0001F680"))
            self.assertEqual(detail(lines)[:15], [
                "Name: \U0001F680 Rocket Boots \U0001F97E\u2728", "",
                "Mod: rocket", "",
                "Author: Autor \u00dcn\u00efcode", "",
                "URL: http://files.tansy.example/mods/roc",  # the rest wraps into row 7,
                "",                                           # which the next line end clears
                "Filename: rocket-emoji.zip", "",
                "Description:",
                # the word rule counts cells: "\u2728" and "\u4e16" take two
                "Fly \u2728 high above the \u4e16\u754c with boots",
                "that have rockets in them",
                "", ""])
            # Moving on redraws the whole pane: nothing of the emoji mod stays.
            t.keys("Down")
            lines = t.wait_for(lambda l: detail(l)[0].startswith("Name: \u4e16"))
            self.assertEqual(detail(lines)[:15], [
                "Name: \u4e16\u754c\u4fdd\u62a4 WorldGuard \u4e2d\u6587\u7248", "",
                "Mod: world", "",
                "Author: Autor \u00dcn\u00efcode", "",
                "URL: http://files.tansy.example/mods/wor", "",
                "Filename: world-zh.zip", "",
                "Description:",
                "\u4fdd\u62a4 regions",
                "", "", ""])
            # Pick the emoji mod and let a slow server jar show its window,
            # whose border is drawn in lines.
            self.mirror.fault("files.tansy.example/server.jar", rate=40)
            t.keys("Up", "Enter", "Enter")
            t.wait_for("Are you sure? (y/N):")
            t.keys("y")
            lines = t.wait_for("Downloading: craftbukkit.jar")
            self.assertIn("\u250c" + "\u2500" * 50 + "\u2510", lines[8])
            self.assertIn("\u2502Downloading: craftbukkit.jar" + " " * 22 + "\u2502", lines[9])
            self.assertEqual(t.wait_exit(timeout=30), 0)
            self.assertEqual(t.stderr_text(), "")
            self.assertEqual(t.files(), ["ca-bundle.crt", "craftbukkit.jar"])

    def test_c_locale_shows_every_other_byte_escaped(self):
        with Tansy(self.mirror, env={"LANG": "C"}) as t:
            lines = self.first_mod(t, "1: Build M-CM-)tM-CM-) ancienne version")
            self.assertEqual(detail(lines)[4], "Author: Autor M-C~\\nM-CM-/code")
            self.assertEqual(detail(lines)[11], "cafM-i M-B~E")
            self.assertEqual(listpane(lines)[5], "2: M-p~_~Z~@ Rocket Boots M-p~_M-%M->M-")

    def test_detail_pane_places_words_by_the_columns_they_show(self):
        # A pane of 51 columns. The long text fills every row of the
        # description, and the texts shown after it replace all of it.
        alps = ("S\u00e9curit\u00e9 des r\u00e9gions alpha beta gamma delta epsilon zeta eta "
                "theta iota kappa lambda")
        mods = ('author: "A"\nmods:\n'
                '  - {mod: long, name: Long, url: "http://files.tansy.example/l.zip", desc: "%s"}\n'
                '  - {mod: alps, name: Alps, url: "http://files.tansy.example/a.zip", desc: "%s"}\n'
                '  - {mod: raw, name: Raw, url: "http://files.tansy.example/r.zip", desc: "%s"}\n'
                % ("-----=----- " * 60, alps, "@xe9" * 30 + " alpha beta gamma delta"))
        self.mirror.write("lists.tansy.example/mods.yml",
                          mods.encode().replace(b"@xe9", b"\xe9"))
        shown = {
            "C": ["SM-CM-)curitM-CM-) des rM-CM-)gions alpha beta",
                  "gamma delta epsilon zeta eta theta iota kappa", "lambda"],
            "C.UTF-8": ["S\u00e9curit\u00e9 des r\u00e9gions alpha beta gamma delta",
                        "epsilon zeta eta theta iota kappa lambda"],
        }
        for lang in ("C", "C.UTF-8"):
            with self.subTest(LANG=lang), Tansy(self.mirror, size=(102, 24),
                                                 env={"LANG": lang}) as t:
                t.wait_for("Select Bukkit Version")
                t.keys("Enter")
                t.wait_for("Select Mods")

                def pane(name, url, rows):
                    return ["Name: " + name, "", "Mod: " + name.lower(), "", "Author: A", "",
                            "URL: " + url, "", "Filename: " + url.rsplit("/", 1)[1], "",
                            "Description:"] + rows + [""] * (12 - len(rows))

                def expect(rows):
                    try:
                        t.wait_for(lambda l: detail(l, 102)[:23] == rows, timeout=5)
                    except AssertionError:
                        self.assertEqual(detail(t.screen(), 102)[:23], rows)

                alpsrows = pane("Alps", "http://files.tansy.example/a.zip", shown[lang])
                t.keys("Down")
                expect(alpsrows)
                t.keys("Down")
                expect(pane("Long", "http://files.tansy.example/l.zip",
                            ["-----=----- -----=----- -----=----- -----=-----"] * 12))
                # 30 escapes of three columns: 17 fill a row, and the rest
                # of the word and the words after it follow on the next.
                t.keys("Down")
                expect(pane("Raw", "http://files.tansy.example/r.zip",
                            ["", "M-i" * 17, "M-i" * 13 + " alpha beta", "gamma delta"]))
                # Back over the long text: nothing of it stays.
                t.keys("Up", "Up")
                expect(alpsrows)
                t.keys("Home", "Enter")
                t.wait_for("Are you sure? (y/N):")
                t.keys("n")
                self.assertEqual(t.wait_exit(), 0)

    def wrapped(self, script):
        """A tansy that the shell SCRIPT starts as "$TANSY" in its directory."""
        path = os.path.join(self.mirror.root, "start.sh")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + script + "\n")
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return Tansy(self.mirror, binary=path,
                     env={"TANSY": os.path.abspath(os.environ["TANSY_BIN"])})

    def test_input_at_its_end_ends_the_run(self):
        with self.wrapped('exec "$TANSY" </dev/null') as t:
            self.assertEqual(t.wait_exit(), 1)
            self.assertEqual(t.stderr_text(),
                             "Error at ui_curses.cpp:289: No input from the terminal.\n")
            self.assertEqual(t.stdout_text(), "")
            self.assertEqual(t.files(), ["ca-bundle.crt"])

    def test_terminal_that_went_away_ends_the_run(self):
        with self.wrapped("trap '' HUP; \"$TANSY\"; echo $? >status") as t:
            t.wait_for("Select Bukkit Version")
            t._tmux("kill-server")
            status = t.path("status")
            deadline = time.monotonic() + 15
            while not (os.path.exists(status) and t.read("status").endswith(b"\n")):
                self.assertLess(time.monotonic(), deadline, "the program did not end")
                time.sleep(0.05)
            self.assertEqual(t.read("status"), b"1\n")
            self.assertEqual(t.stderr_text(),
                             "Error at ui_curses.cpp:289: No input from the terminal.\n")

    def test_resize_redraws_menus_and_plan_within_the_new_size(self):
        def resize(t, cols, rows):
            t._tmux("resize-window", "-t", t.session, "-x", str(cols), "-y", str(rows))
            t.cols, t.rows = cols, rows

        def expect(t, lines, reverse=None, panes=False):
            # Beside the mod menu's panes the screen's last column shows the
            # log window below them, which is not compared.
            def seen(shown):
                if panes:
                    return [cells(line, 0, t.cols - 1) for line in shown[:-1]] + shown[-1:]
                return shown
            try:
                t.wait_for(lambda shown: seen(shown) == lines, timeout=5)
            except AssertionError:
                self.assertEqual(seen(t.screen()), lines)
            if reverse is not None:
                self.assertEqual(reverse_rows(t), reverse)

        def build_menu(rows):
            s = [""] * rows
            s[0] = "Select Bukkit Version"
            s[3:5] = ["1: Build \u00e9t\u00e9 ancienne version", "2: Build two"]
            return s

        def mod_menu(cols, rows):
            """The mod menu with the first candidate selected."""
            at, pane = (cols - 1) // 2, cols // 2
            url = "URL: http://files.tansy.example/mods/bad.zip"
            left = ["Select Mods", "", "", "Done", "1: Bad M-d byte",
                    "2: \U0001F680 Rocket Boots \U0001F97E\u2728",
                    "3: \u4e16\u754c\u4fdd\u62a4 WorldGuard \u4e2d\u6587\u7248"]
            right = ["Name: Bad M-d byte", "", "Mod: abad", "", "Author: Autor \u00dcn\u00efcode",
                     "", url[:pane], "", "Filename: bad.zip", "", "Description:",
                     "cafM-i M-B~E"]
            left += [""] * (rows - 1 - len(left))
            right += [""] * (rows - 1 - len(right))
            return [l + " " * (at - width(l)) + r if r else l
                    for l, r in zip(left, right)] + [""]

        with Tansy(self.mirror) as t:
            t.wait_for("Select Bukkit Version")
            t.keys("Down")
            t.wait_for(lambda l: reverse_rows(t) == [4])
            resize(t, 60, 14)
            expect(t, build_menu(14), [4])
            resize(t, 100, 30)
            expect(t, build_menu(30), [4])
            t.keys("Enter")  # still the second build
            t.wait_for("Select Mods")
            t.keys("Down")
            t.wait_for(lambda l: detail(l, 100)[0] == "Name: Bad M-d byte")
            resize(t, 60, 14)
            expect(t, mod_menu(60, 14), [4], panes=True)
            resize(t, 80, 24)
            expect(t, mod_menu(80, 24), [4], panes=True)
            t.keys("Home", "Enter")
            before = t.wait_for("Are you sure? (y/N):")
            prompt = max(k for k, line in enumerate(before) if line.startswith("Are you sure?"))
            self.assertEqual(before[prompt - 1:prompt + 1], [
                "About to download Bukkit 2.0, and add the following mods in this order:",
                "Are you sure? (y/N):"])
            # Smaller: the log's rows up to the prompt, as many as fit, each
            # cut at the new width; the status line stays blank below.
            resize(t, 70, 12)
            start = max(prompt - 10, 0)
            shown = [cells(line, 0, 70) for line in before[start:start + 11]]
            expect(t, shown + [""] * (12 - len(shown)))
            # Larger again: the whole plan as it was shown.
            resize(t, 90, 26)
            expect(t, before[:23] + [""] * 3)
            self.assertIsNone(t.poll())  # a resize is no answer
            t.keys("y")
            self.assertEqual(t.wait_exit(), 0)
            self.assertEqual(t.stdout_text(), "All done. The 'craftbukkit.jar' file in the "
                             "current directory now contains all selected mods.\n")
        self.assertIn("http://%s/client/metalist-2.0.yml" % WEB, self.mirror.urls())

if __name__ == "__main__":
    unittest.main()
