"""The console user interface on a real terminal: the status line, the log
window, the progress window, both menus and the confirmation, each run by
tests/ui_driver in tmux on two screen sizes, checked as exact screen text."""

import os
import re
import tempfile
import unittest

from tansytest import Terminal, SANITIZER_VARS, tmp_base

DRIVER = os.environ["UI_DRIVER"]
SIZES = [(80, 24), (61, 17)]  # the second has an odd width and few rows
STEP = "x"  # the driver moves on to its next step at any key


# tmux 3.3a reports the cells that curses draws in the line-drawing set as
# their plain letters; a terminal that maps them shows the box characters.
# Screens are compared with both forms folded to the letters.
ACS = str.maketrans("┌─┐│└┘", "lqkxmj")


def fold(lines):
    return [line.translate(ACS) for line in lines]


def blank(rows):
    return [""] * rows


def put(lines, row, col, text):
    """Writes TEXT into the screen LINES at ROW, COL (no wrapping)."""
    line = lines[row].ljust(col + len(text))
    lines[row] = (line[:col] + text + line[col + len(text):]).rstrip()


class Window:
    """A curses window of the given size without scrolling, as a grid of
    characters: text wraps at the right edge, a line end blanks the rest
    of its row and moves to the next."""

    def __init__(self, rows, cols):
        self.rows, self.cols = rows, cols
        self.grid = [[" "] * cols for _ in range(rows)]

    def write(self, row, col, text):
        for ch in text:
            if row >= self.rows:
                return
            if ch == "\n":
                self.grid[row][col:] = [" "] * (self.cols - col)
                row, col = row + 1, 0
                continue
            self.grid[row][col] = ch
            col += 1
            if col == self.cols:
                row, col = row + 1, 0

    def box(self):
        for row in self.grid:
            row[0] = row[-1] = "│"
        self.grid[0] = ["┌"] + ["─"] * (self.cols - 2) + ["┐"]
        self.grid[-1] = ["└"] + ["─"] * (self.cols - 2) + ["┘"]

    def line(self, row):
        return "".join(self.grid[row])


class UiTest(unittest.TestCase):
    def start(self, size, scenario, *args):
        env = {name: os.environ[name] for name in SANITIZER_VARS if name in os.environ}
        term = Terminal([DRIVER, scenario] + [str(a) for a in args], self.dir, env, size)
        self.addCleanup(term.close)
        return term

    def setUp(self):
        tmp = tempfile.TemporaryDirectory(dir=tmp_base())
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name

    def expect(self, term, lines, reverse=None):
        """Waits until the screen is LINES, then checks which rows show
        reverse video (REVERSE: a list of row numbers, None to skip)."""
        try:
            term.wait_for(lambda shown: fold(shown) == fold(lines), timeout=5)
        except AssertionError:
            self.assertEqual(fold(term.screen()), fold(lines))
        if reverse is not None:
            self.assertEqual(reverse_rows(term), reverse)

    def finish(self, term, stderr):
        term.keys(STEP)
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(term.stderr_text(), stderr)


def reverse_rows(term):
    out = term._tmux("capture-pane", "-p", "-e", "-t", term.session)
    return [k for k, line in enumerate(out.split("\n")[:term.rows]) if "\x1b[7m" in line]


# ---- Status line and log window ---------------------------------------------

class StatusTest(UiTest):
    def test_blank_status(self):
        for cols, rows in SIZES:
            with self.subTest(size=(cols, rows)):
                t = self.start((cols, rows), "status-blank")
                s = blank(rows)
                s[0] = s[rows - 1] = "Fetching list of Bukkit versions..."
                self.expect(t, s)
                t.keys(STEP)
                # status(" ") blanks the status line and adds a blank line to the log.
                s[rows - 1] = ""
                s[2] = "after the blank"
                self.expect(t, s)
                self.finish(t, "")

    def test_wide_status_and_line_ends(self):
        text = "".join("<%d-------->" % (k % 10) for k in range(52))[:511]
        for cols, rows in SIZES:
            with self.subTest(size=(cols, rows)):
                t = self.start((cols, rows), "status-wide")
                # All 511 characters wrap in the log; the status line is cut.
                s = blank(rows)
                wrapped = [text[k:k + cols] for k in range(0, len(text), cols)]
                s[:len(wrapped)] = wrapped
                s[rows - 1] = text[:cols]
                self.expect(t, s)
                # A line end ends the status line; the log shows everything.
                t.keys(STEP)
                n = len(wrapped)
                s[n:n + 2] = ["first part", "second part"]
                s[rows - 1] = "first part"
                self.expect(t, s)
                # '%' from an argument is shown as it is; a text without a line
                # end is continued by the next one.
                t.keys(STEP)
                s[n + 2] = "100% sure: %d %s %n"
                s[n + 3] = "no line end and more"
                s[rows - 1] = "100% sure: %d %s %n"
                self.expect(t, s)
                self.finish(t, "")

    def test_log_scrolls_once_full(self):
        for cols, rows in SIZES:
            with self.subTest(size=(cols, rows)):
                t = self.start((cols, rows), "scroll", 30)
                # The log window has rows - 1 rows; its last shows the cursor
                # after the final line end, so rows - 2 lines stay visible.
                s = ["log line %d" % k for k in range(30 - (rows - 3), 31)] + ["", ""]
                self.assertEqual(len(s), rows)
                self.expect(t, s)
                self.finish(t, "")


# ---- Progress window --------------------------------------------------------

def progress_window(file, url, speed, progress, bar):
    w = Window(8, 52)
    w.write(1, 1, "Downloading: %s\n" % file)
    w.write(2, 1, "From: %s\n" % url)
    w.write(4, 1, "Speed: %s kB/s\n" % speed)
    w.write(5, 1, "Progress: %s\n" % progress)
    w.write(6, 1, bar.ljust(50))
    w.box()
    return w


def speeds(now):
    """The speed texts a redraw can show ELAPSED whole seconds after the start."""
    return {"0.00"} | {"%.2f" % (now / e / 1024) for e in range(1, 60)}


class ProgressTest(UiTest):
    def check_window(self, term, size, base, file, url, now, progress, bar):
        cols, rows = size
        top, left = (rows - 8) // 2, (cols - 52) // 2
        shown = term.wait_for(lambda lines: "Progress: %s" % progress in "\n".join(lines),
                              timeout=5)
        speed = re.search(r"Speed: (\S+) kB/s", "\n".join(shown)).group(1)
        self.assertIn(speed, speeds(now))
        s = list(base)
        w = progress_window(file, url, speed, progress, bar)
        for r in range(8):
            put(s, top + r, left, w.line(r))
        self.expect(term, s)

    def test_progress_rows(self):
        url = "http://www.tansy.example/jars/craftbukkit.jar"
        for size in SIZES + [(52, 8)]:
            cols, rows = size
            with self.subTest(size=size):
                t = self.start(size, "progress")
                base = blank(rows)
                base[0] = "before the download"
                # A total of 0 in the first second: 0 kB, 0.00 and no bar.
                self.check_window(t, size, base, "craftbukkit.jar", url, 0,
                                  "0/0 kB (0.00%)", "")
                # 3 GiB of 4 GiB.
                t.keys(STEP)
                self.check_window(t, size, base, "craftbukkit.jar", url, 3 << 30,
                                  "3145728/4194304 kB (75.00%)", "=" * 37)
                # Closed: the next status brings the log window back over it.
                t.keys(STEP)
                s = list(base)
                s[1] = s[rows - 1] = "Downloading: Next"
                self.expect(t, s)
                self.finish(t, "")

    def test_long_file_and_address_wrap(self):
        size = SIZES[0]
        t = self.start(size, "progress-long")
        file = "f" * 60
        url = "http://www.tansy.example/" + "u" * 70
        self.check_window(t, size, blank(size[1]), file, url, 1024, "1/2 kB (50.00%)",
                          "=" * 25)
        # The address's end shows on row 3, which nothing else writes.
        self.assertIn("x" + "u" * 49 + " x", fold(t.screen())[(size[1] - 8) // 2 + 3])
        t.keys(STEP)
        self.assertEqual(t.wait_exit(), 0)

    def test_window_follows_a_change_of_size_at_the_next_download(self):
        url = "http://www.tansy.example/jars/craftbukkit.jar"
        t = self.start((80, 24), "progress-resize")

        def resize(cols, rows):
            t._tmux("resize-window", "-t", t.session, "-x", str(cols), "-y", str(rows))
            t.cols, t.rows = cols, rows
            # (The window that shows may cover the rest of the status line.)
            size = "%dx%d " % (cols, rows)
            t.wait_for(lambda lines: (lines[rows - 1] + " ").startswith(size), timeout=5)

        def log(rows, *lines):
            s = blank(rows)
            s[:len(lines)] = lines
            s[rows - 1] = lines[-1]
            return s

        t.wait_for("Progress: 1/8 kB", timeout=5)
        # Narrower than the window, then as wide as before: curses cuts the
        # window to the screen's width and then stretches it with the screen,
        # to 80 columns from column 14.
        resize(40, 24)
        resize(80, 24)
        lines = ["before the download", "Downloading: first.jar", "40x24", "80x24",
                 "Downloading: second.jar"]
        t.keys(STEP)
        self.check_window(t, (80, 24), log(24, *lines), "second.jar", url, 2048,
                          "2/8 kB (25.00%)", "=" * 12)
        # Larger: the next window stands in the new middle.
        resize(100, 30)
        lines += ["100x30", "Downloading: third.jar"]
        t.keys(STEP)
        self.check_window(t, (100, 30), log(30, *lines), "third.jar", url, 3072,
                          "3/8 kB (37.50%)", "=" * 18)
        # Under 8 rows by 52 columns: no window at all.
        resize(51, 12)
        lines += ["51x12", "Downloading: fourth.jar"]
        t.keys(STEP)
        self.expect(t, log(12, *lines))
        t.keys(STEP)
        self.finish(t, "")

    def test_too_small_a_screen_shows_no_window(self):
        t = self.start((51, 12), "progress")
        s = blank(12)
        s[0] = "before the download"
        self.expect(t, s)
        t.keys(STEP, STEP)
        s[1] = s[11] = "Downloading: Next"
        self.expect(t, s)
        self.finish(t, "")


# ---- Build menu -------------------------------------------------------------

def build_menu(rows, count, top, sel, status=""):
    s = blank(rows)
    s[0] = "Select Bukkit Version"
    for i in range(top, min(top + rows - 4, count)):
        s[i - top + 3] = "%d: Bukkit build %d" % (i + 1, i + 1)
    s[rows - 1] = status
    on = [sel - top + 3] if top <= sel < min(top + rows - 4, count) else []
    return s, on


class BuildMenuTest(UiTest):
    def test_scrolling_and_typed_number(self):
        n = 30
        for cols, rows in SIZES:
            with self.subTest(size=(cols, rows)):
                t = self.start((cols, rows), "buildmenu", n)
                steps = [
                    ((), 0, 0, ""),
                    # Down scrolls once the bar stands on row LINES - 3.
                    (("Down",) * (rows - 3), 3, rows - 3, ""),
                    # Up moves the bar up to row 5, then scrolls back.
                    (("Up",) * (rows - 8), 3, 5, ""),
                    (("Up", "Up"), 1, 3, ""),
                    (("Home",), 0, 0, ""),
                    (("PageDown",), 2, rows - 4, ""),
                    (("End",), 35 - rows, 29, ""),
                    (("PageUp",), 32 - rows, 33 - rows, ""),
                    # 1, Page Down, 2 selects the item numbered 12.
                    (("Home", "1"), 0, 0, "1"),
                    (("PageDown",), 2, rows - 4, "1"),
                    (("2",), 2, 11, "12"),
                ]
                for keys, top, sel, status in steps:
                    t.keys(*keys)
                    self.expect(t, *build_menu(rows, n, top, sel, status))
                t.keys("Enter")
                # The typed numbers and the blanks went to the log as lines.
                s = blank(rows)
                s[0:5] = ["before the menu", "", "1", "12", "chosen: 11"]
                s[rows - 1] = "chosen: 11"
                self.expect(t, s)
                self.finish(t, "buildmenu: 11\n")

    def test_list_that_fills_the_window(self):
        for cols, rows in SIZES:
            with self.subTest(size=(cols, rows)):
                n = rows - 4
                t = self.start((cols, rows), "buildmenu", n)
                self.expect(t, *build_menu(rows, n, 0, 0))
                # Selecting the last item scrolls by one line; the last row stays empty.
                t.keys("End")
                self.expect(t, *build_menu(rows, n, 1, n - 1))
                t.keys("Home", "99")
                self.expect(t, *build_menu(rows, n, 0, n - 1, "99"))
                t.keys("Enter")
                t.wait_for("chosen: %d" % (n - 1))
                self.finish(t, "buildmenu: %d\n" % (n - 1))


# ---- Mod menu ---------------------------------------------------------------

def mod_url(k):
    return "" if k == 3 else "http://files.tansy.example/mods/mod%d.zip" % k


def mod_desc(k):
    if k == 2:
        return " ".join("word%d" % w for w in range(1, 121)) + " "
    return "The mod numbered %d." % k


def wrap(desc, width, rows):
    """The description's rows: a word goes on a new row when the column
    counter plus its length reaches the pane's width."""
    out, c, r, last = {}, 0, 11, rows - 2
    for word in [w for w in desc.split(" ") if w]:
        c += 1
        if c + len(word) >= width:
            if r == last:
                break
            r, c = r + 1, len(word)
            out[r] = word
        else:
            out[r] = (out.get(r, "") + " " + word).strip()
            c += len(word)
    return out


def detail_pane(k, width, rows):
    w = Window(rows - 1, width)
    for row, text in [(0, "Name: Mod number %d\n" % k), (1, "\n"), (2, "Mod: mod%d\n" % k),
                      (3, "\n"), (4, "Author: Some Author\n"), (5, "\n"),
                      (6, "URL: %s\n" % mod_url(k)), (7, "\n"),
                      (8, "Filename: mod%d.zip\n" % k), (9, "\n"), (10, "Description:\n")]:
        w.write(row, 0, text)
    lines = [w.line(r).rstrip() for r in range(rows - 1)]
    for row, text in wrap(mod_desc(k), width, rows).items():
        lines[row] = text
    return lines


def mod_menu(cols, rows, count, top, sel, detail, status=""):
    width, at = cols // 2, (cols - 1) // 2
    s = blank(rows)
    s[0] = "Select Mods"
    last = min(top + rows - 4, count)
    for j in range(top, last + 1):
        if j - top + 3 <= rows - 2:
            s[j - top + 3] = "Done" if j == 0 else "%d: Mod number %d" % (j, j)
    if detail:
        for row, text in enumerate(detail_pane(detail, width, rows)):
            if text:
                put(s, row, at, text)
    s[rows - 1] = status
    on = [sel - top + 3] if top <= sel <= last and sel - top + 3 <= rows - 2 else []
    return s, on


class ModMenuTest(UiTest):
    def test_panes_scrolling_and_details(self):
        n = 30
        for cols, rows in SIZES:
            with self.subTest(size=(cols, rows)):
                t = self.start((cols, rows), "modmenu", n)
                steps = [
                    ((), 0, 0, None, ""),
                    # The long description ends at the pane's last row.
                    (("2",), 0, 2, 2, "2"),
                    # A candidate without a URL.
                    (("Down",), 0, 3, 3, ""),
                    # Back to "Done": the last candidate's details stay.
                    (("Up",) * 3, 0, 0, 1, ""),
                    # Scrolled by one line: row 3 shows candidate 1.
                    (("Down",) * (rows - 5), 1, rows - 5, rows - 5, ""),
                    (("End",), 36 - rows, n, n, ""),
                ]
                for keys, top, sel, detail, status in steps:
                    t.keys(*keys)
                    self.expect(t, *mod_menu(cols, rows, n, top, sel, detail, status))
                t.keys("Enter")
                # The next call starts afresh. The number of the item one row
                # below the pane shows its details and no bar.
                self.expect(t, *mod_menu(cols, rows, n, 0, 0, None))
                below = rows - 4
                t.keys(str(below))
                self.expect(t, *mod_menu(cols, rows, n, 0, below, below, str(below)))
                # Down then scrolls and puts the bar on the pane's last row.
                t.keys("Down")
                self.expect(t, *mod_menu(cols, rows, n, 1, below, below))
                self.assertEqual(reverse_rows(t), [rows - 2])
                t.keys("Enter")
                self.expect(t, *mod_menu(cols, rows, n, 0, 0, None))
                t.keys("Enter")
                t.wait_for(lambda lines: lines[rows - 1] == "done")
                self.finish(t, "modmenu: %d\nmodmenu: %d\nmodmenu: -1\n" % (n - 1, below - 1))

    def test_empty_list_offers_done(self):
        t = self.start(SIZES[0], "modmenu", 0)
        self.expect(t, *mod_menu(80, 24, 0, 0, 0, None))
        t.keys("Down", "End", "PageDown", "7")
        self.expect(t, *mod_menu(80, 24, 0, 0, 0, None, "7"))
        t.keys("Enter")
        t.wait_for(lambda lines: lines[23] == "done")
        self.finish(t, "modmenu: -1\n")


class MenuResizeTest(UiTest):
    def test_a_smaller_screen_keeps_the_bar_in_sight(self):
        n = 30

        def resize(t, cols, rows):
            t._tmux("resize-window", "-t", t.session, "-x", str(cols), "-y", str(rows))
            t.cols, t.rows = cols, rows

        # The last item selected on 24 rows stands on row 21; on a smaller
        # screen the list scrolls with it to row LINES - 3, and a larger
        # screen again scrolls nothing back.
        t = self.start((80, 24), "buildmenu", n)
        t.keys("End")
        self.expect(t, *build_menu(24, n, 11, 29))
        resize(t, 80, 12)
        self.expect(t, *build_menu(12, n, 23, 29))
        resize(t, 80, 24)
        self.expect(t, *build_menu(24, n, 23, 29))
        t.keys("Enter")
        t.wait_for("chosen: 29")
        self.finish(t, "buildmenu: 29\n")

        t = self.start((80, 24), "modmenu", n)
        t.keys("End")
        self.expect(t, *mod_menu(80, 24, n, 12, n, n))
        resize(t, 70, 14)
        self.expect(t, *mod_menu(70, 14, n, 22, n, n))
        t.keys("Up")
        self.expect(t, *mod_menu(70, 14, n, 22, n - 1, n - 1))
        t.keys("Enter", "Enter")
        t.wait_for("done")
        self.finish(t, "modmenu: %d\nmodmenu: -1\n" % (n - 2))


# ---- Plan confirmation ------------------------------------------------------

def plan(cols, rows, mods):
    text = "\nAbout to download Bukkit 1.2.3-R0.1, and add the following mods in this order:\n"
    text += "".join("%d: Mod number %d\n" % (k + 1, m) for k, m in enumerate(mods))
    w = Window(rows - 1, cols)
    w.write(0, 0, " \n" + text + "Are you sure? (y/N): ")
    s = [w.line(r).rstrip() for r in range(rows - 1)] + [""]
    return s


class ConfirmTest(UiTest):
    def test_yes(self):
        for cols, rows in SIZES:
            for answer in ("y", "Y"):
                with self.subTest(size=(cols, rows), answer=answer):
                    t = self.start((cols, rows), "confirm", 3)
                    s = plan(cols, rows, [3, 2, 1])
                    self.expect(t, s)
                    t.keys(answer)
                    # The next status continues the prompt's row. The answer is
                    # echoed by curses at the top left corner.
                    prompt = max(k for k, line in enumerate(s) if line.startswith("Are you"))
                    s[prompt] = "Are you sure? (y/N): Downloading files..."
                    s[rows - 1] = "Downloading files..."
                    s[0] = answer
                    self.expect(t, s)
                    self.finish(t, "confirm: 1\n")

    def test_no(self):
        for answer in ("n", "Enter", "Up", "5"):
            with self.subTest(answer=answer):
                t = self.start(SIZES[0], "confirm", 3)
                self.expect(t, plan(80, 24, [3, 2, 1]))
                t.keys(answer)
                self.assertEqual(t.wait_exit(), 0)
                self.assertEqual(t.stderr_text(), "confirm: 0\n")

    def test_no_mods(self):
        t = self.start(SIZES[1], "confirm", 0)
        self.expect(t, plan(61, 17, []))
        t.keys("n")
        self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(t.stderr_text(), "confirm: 0\n")


if __name__ == "__main__":
    unittest.main()
