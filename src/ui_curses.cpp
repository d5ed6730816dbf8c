#include "ui_curses.h"

#include <curses.h>
#include <panel.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "list.h"
#include "mod.h"
#include "screentext.h"
#include "tansy.h"

// ---- Screen, status line and log window ------------------------------------

static WINDOW* wmain;    // the log window, every row but the last
static PANEL* pmain;
static WINDOW* wstatus;  // the status line, the last row
static PANEL* pstatus;

// Formats a message once, whatever its length.
static std::string vformat(const char* format, va_list args)
{
    char buf[512];
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(buf, sizeof buf, format, args);
    std::string text;
    if (n < 0) {
        va_end(again);
        return text;
    }
    if (static_cast<size_t>(n) < sizeof buf) {
        text.assign(buf, n);
    } else {
        text.resize(n + 1);
        vsnprintf(&text[0], text.size(), format, again);
        text.resize(n);
    }
    va_end(again);
    return text;
}

// ---- Changes of the terminal's size ----------------------------------------
//
// ncurses (6.4) takes a change of the terminal's size in the key read, or in
// the next update of the screen, and adjusts the windows by their edges: the
// log window, which reaches the bottom, grows or shrinks over the last row
// (losing the rows below the new bottom), the status line moves off the
// screen, and windows that reach the right edge change their width. The
// standard screen is touched all over, and the next key read, which
// refreshes it, would paint it blank over every window.

static int fittedlines, fittedcols;  // the screen's size the windows were placed for

// Gives W its size and place: resized first, as a window is moved only to
// where it fits whole.
static void fitwindow(WINDOW* w, int rows, int cols, int top, int left)
{
    wresize(w, std::max(rows, 1), std::max(cols, 1));
    mvwin(w, top, left);
}

// Puts the log window and the status line back in their places for the
// screen's present size, and has every window drawn again whole. The
// standard screen is updated here, blank, so that the key read has nothing
// of it to paint over them.
static void fitscreen()
{
    fitwindow(wmain, LINES - 1, COLS, 0, 0);
    fitwindow(wstatus, 1, COLS, LINES - 1, 0);
    for (PANEL* p = panel_above(nullptr); p; p = panel_above(p))
        touchwin(panel_window(p));
    wnoutrefresh(stdscr);
    fittedlines = LINES;
    fittedcols = COLS;
}

static bool resized()
{
    return LINES != fittedlines || COLS != fittedcols;
}

static void showscreen()
{
    if (resized())
        fitscreen();
    update_panels();
    doupdate();
    if (resized()) {  // the update itself took a change of size
        fitscreen();
        update_panels();
        doupdate();
    }
}

// Writes TEXT at the window's cursor, with every byte the terminal cannot
// show as itself in curses' printable form.
static void put(WINDOW* w, const std::string& text)
{
    waddstr(w, printable(text).c_str());
}

// As mvwprintw: nothing is written where the window has no such place.
static void mvput(WINDOW* w, int row, int col, const std::string& text)
{
    if (wmove(w, row, col) != ERR)
        put(w, text);
}

// curses puts the terminal back on an interrupt or a termination before the
// process ends; a quit (Ctrl-\) or a hang-up would end it by the default
// action with the terminal still in curses' modes and on its other screen.
// While the screen is up those two end it first, as curses does for the
// others, and then take their default course. A signal that was ignored or
// handled before stays so.
static const int endsignals[] = {SIGQUIT, SIGHUP};
static const size_t endsignalcount = sizeof endsignals / sizeof endsignals[0];
static bool endcaught[endsignalcount];

static void endscreen(int sig)
{
    int saved = errno;
    if (!isendwin())
        endwin();
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    raise(sig);  // delivered, by the default action, once this handler returns
    errno = saved;
}

static void catchendsignals()
{
    struct sigaction action, old;
    memset(&action, 0, sizeof action);
    action.sa_handler = endscreen;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : endsignals)
        sigaddset(&action.sa_mask, sig);
    for (size_t k = 0; k < endsignalcount; k++) {
        endcaught[k] = false;
        if (sigaction(endsignals[k], nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
            old.sa_handler != SIG_DFL)
            continue;
        endcaught[k] = sigaction(endsignals[k], &action, nullptr) == 0;
    }
}

static void releaseendsignals()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (size_t k = 0; k < endsignalcount; k++)
        if (endcaught[k]) {
            sigaction(endsignals[k], &action, nullptr);
            endcaught[k] = false;
        }
}

void uiinit()
{
    // Only the character set follows the environment: numbers keep their
    // '.' and messages their words.
    setlocale(LC_CTYPE, "");
    initscr();
    catchendsignals();
    // Until the screen has been ended once, ncurses (6.4) sends its output
    // to the terminal at every cursor movement: a drawing of the progress
    // window took some twenty writes. Ended and taken up again before
    // anything is drawn, it sends each update in one write.
    endwin();
    refresh();
    cbreak();
    keypad(stdscr, TRUE);
    wstatus = newwin(1, COLS, LINES - 1, 0);
    pstatus = new_panel(wstatus);
    wmain = newwin(LINES - 1, COLS, 0, 0);
    pmain = new_panel(wmain);
    scrollok(wmain, TRUE);
    fittedlines = LINES;
    fittedcols = COLS;
    showscreen();
}

void uicleanup()
{
    delwin(wmain);
    delwin(wstatus);
    endwin();
    releaseendsignals();
}

void status(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);

    // The one-row window neither wraps nor scrolls: the text is cut at its
    // end or at a line end, and the final line end blanks the rest.
    text = printable(text);
    wmove(wstatus, 0, 0);
    waddstr(wstatus, text.c_str());
    waddch(wstatus, '\n');
    waddstr(wmain, text.c_str());
    waddch(wmain, '\n');
    showscreen();
}

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    put(wmain, text);
    showscreen();
}

// ---- Progress window -------------------------------------------------------

static struct {
    WINDOW* window;
    PANEL* panel;
    const char* file;
    const char* from;
    time_t started;
    double now, total;  // the latest figures of the client
    ProgressPace pace;
} progressinfo;

// Whole kilobytes of a byte count, in 64 bits so that large files show
// their true size.
static long long kilobytes(double bytes)
{
    if (bytes >= 9223372036854775807.0)
        return LLONG_MAX / 1024;
    return static_cast<long long>(bytes) / 1024;
}

static std::string textf(const char* format, ...) __attribute__((format(printf, 1, 2)));

static std::string textf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

ProgressTexts progresstexts(double now, double total, long elapsed)
{
    // Figures the client does not know yet, or cannot give, count as 0: the
    // window shows no "nan", "inf" or negative figure.
    if (!(now > 0) || !std::isfinite(now))
        now = 0;
    if (!(total > 0) || !std::isfinite(total))
        total = 0;
    double fraction = total > 0 ? now / total : 0;
    int n = fraction * 50 >= 50 ? 50 : static_cast<int>(fraction * 50);
    double speed = elapsed > 0 ? now / elapsed : 0;

    ProgressTexts texts;
    texts.speed = textf("Speed: %.2lf kB/s", speed * 0.0009765625);
    texts.progress = textf("Progress: %lld/%lld kB (%.2lf%%)", kilobytes(now), kilobytes(total),
                           fraction * 100);
    texts.bar = textf("%-50s", std::string(n, '=').c_str());
    return texts;
}

bool progressdue(ProgressPace& pace, long long ms)
{
    if (ms - pace.lastms < ProgressPace::interval) {
        pace.pending = true;
        return false;
    }
    pace.shown = true;
    pace.pending = false;
    pace.lastms = ms;
    return true;
}

static long long monotonicms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The window is made once and kept, hidden, between downloads: deleting a
// curses window makes the next update repaint the whole screen, and a job of
// many small archives would pay that for every one of them.
// After a change of the screen's size it is made anew: curses moves or
// stretches a window by the screen's edges (a box grown to 66 columns), and
// the middle of the screen has moved.
static WINDOW* keptwindow;
static PANEL* keptpanel;
static int keptlines, keptcols;  // the screen's size when it was made

void pbstart(const char* file, const char* url)
{
    // curses would make a window larger than the screen; on a screen too
    // small for it the download goes on without one.
    bool fits = LINES >= 8 && COLS >= 52;
    int top = (LINES - 8) / 2, left = (COLS - 52) / 2;
    if (keptwindow && (!fits || keptlines != LINES || keptcols != COLS ||
                       getmaxy(keptwindow) != 8 || getmaxx(keptwindow) != 52 ||
                       getbegy(keptwindow) != top || getbegx(keptwindow) != left)) {
        del_panel(keptpanel);
        delwin(keptwindow);
        keptwindow = nullptr;
        keptpanel = nullptr;
    }
    if (fits && !keptwindow) {
        keptwindow = newwin(8, 52, top, left);
        keptpanel = keptwindow ? new_panel(keptwindow) : nullptr;
        keptlines = LINES;
        keptcols = COLS;
        if (keptpanel)
            hide_panel(keptpanel);
    }
    progressinfo.window = keptpanel ? keptwindow : nullptr;
    progressinfo.panel = progressinfo.window ? keptpanel : nullptr;
    progressinfo.file = file;
    progressinfo.from = url;
    progressinfo.started = time(nullptr);
    progressinfo.pace = ProgressPace();
    progressinfo.pace.lastms = monotonicms();
}

static void pbdraw()
{
    WINDOW* w = progressinfo.window;
    ProgressTexts texts = progresstexts(progressinfo.now, progressinfo.total,
                                        static_cast<long>(time(nullptr) - progressinfo.started));
    werase(w);
    mvput(w, 1, 1, textf("Downloading: %s\n", progressinfo.file));
    mvput(w, 2, 1, textf("From: %s\n", progressinfo.from));
    mvwprintw(w, 4, 1, "%s\n", texts.speed.c_str());
    mvwprintw(w, 5, 1, "%s\n", texts.progress.c_str());
    mvwprintw(w, 6, 1, "%s", texts.bar.c_str());
    box(w, 0, 0);
    if (panel_hidden(progressinfo.panel))
        show_panel(progressinfo.panel);  // above every other panel
    showscreen();
}

void pbupdate(double now, double total)
{
    if (!progressinfo.window)
        return;  // the screen is too small for the window
    // The client reports progress many times a second; the window follows
    // at most every tenth of a second, the first time a tenth of a second
    // after the start, and pbdone brings a shown window up to its last
    // figures. A file fetched within that first tenth shows no window: it
    // would be gone before it could be read.
    progressinfo.now = now;
    progressinfo.total = total;
    if (progressdue(progressinfo.pace, monotonicms()))
        pbdraw();
}

void pbdone()
{
    if (progressinfo.window && progressinfo.pace.pending && progressinfo.pace.shown)
        pbdraw();
    if (progressinfo.panel && !panel_hidden(progressinfo.panel))
        hide_panel(progressinfo.panel);
    progressinfo.panel = nullptr;
    progressinfo.window = nullptr;
    // The windows below show again at once over the window's place only; a
    // refresh of the standard screen would blank the screen below the
    // window until the next message, and cost a repaint of all of it.
    showscreen();
}

// ---- Menu keys -------------------------------------------------------------

// A key for a menu. Once standard input has ended, or the terminal has gone,
// every read fails at once; a menu that took that as a key would redraw for
// ever, so the run ends instead. A read cut short by a signal is repeated.
static int readmenukey()
{
    for (;;) {
        errno = 0;
        int code = wgetch(stdscr);
        if (code != ERR)
            return code;
        if (errno != EINTR)
            realdie("ui_curses.cpp", 289, "No input from the terminal.\n");
    }
}

MenuKey menukey(int code, int* digit)
{
    switch (code) {
    case '\n':
        return MenuKey::Enter;
    case KEY_UP:
        return MenuKey::Up;
    case KEY_DOWN:
        return MenuKey::Down;
    case KEY_PPAGE:
        return MenuKey::PageUp;
    case KEY_NPAGE:
        return MenuKey::PageDown;
    case KEY_HOME:
        return MenuKey::Home;
    case KEY_END:
        return MenuKey::End;
    default:
        if (code >= '0' && code <= '9') {
            *digit = code - '0';
            return MenuKey::Digit;
        }
        return MenuKey::Other;
    }
}

int menulimit(const MenuState& state, int lines, int count)
{
    return std::min(state.top + lines - 4, count);
}

static MenuAction clearnumber(MenuState& s)
{
    if (s.number == 0)
        return MenuAction::None;
    s.number = 0;
    return MenuAction::ClearNumber;
}

// Adds a typed digit; false when the number has no room for it, and then it
// stays as it is.
static bool adddigit(MenuState& s, int digit)
{
    if (s.number > (INT_MAX - digit) / 10)
        return false;
    s.number = s.number * 10 + digit;
    return true;
}

// The keys shared by both menus. HIGH is the highest item (count - 1 in the
// build menu, count in the mod menu); DOWNMAX the highest item Down may reach.
static MenuAction movekey(MenuState& s, MenuKey key, int lines, int high, int downmax)
{
    int rows = lines - 4;
    // With fewer than two item rows the scrolling rules cannot keep the
    // selection in sight; there the selected item is always the first shown.
    bool small = lines < 6;
    MenuAction action = MenuAction::None;
    switch (key) {
    case MenuKey::Down:
        if (small) {
            s.sel = std::min(s.sel + 1, high);
        } else {
            s.sel = std::min(s.sel + 1, downmax);
            if (s.sel - s.top + 5 >= lines)
                s.top++;
        }
        action = clearnumber(s);
        break;
    case MenuKey::Up:
        s.sel--;
        if (s.sel < 0) {
            s.sel = 0;
            s.top = std::max(s.top - 1, 0);
        } else if (s.top >= s.sel - 1) {
            s.top = std::max(s.top - 1, 0);
        }
        action = clearnumber(s);
        break;
    case MenuKey::PageDown:
        s.sel = std::min(s.sel + std::max(rows, 1), high);
        s.top = std::max(s.sel - lines + 6, 0);
        break;
    case MenuKey::PageUp:
        s.sel -= std::max(rows, 1);
        if (s.sel < 0) {
            s.sel = 0;
            s.top = 0;
        } else {
            s.top = std::max(s.sel - 1, 0);
        }
        break;
    case MenuKey::Home:
        s.sel = 0;
        s.top = 0;
        break;
    case MenuKey::End:
        s.sel = high;
        s.top = std::max(high - lines + 6, 0);
        break;
    default:
        break;
    }
    if (small)
        s.top = s.sel;
    return action;
}

void menufit(MenuState& s, int lines)
{
    if (lines < 6)
        s.top = s.sel;  // as after any key on so small a screen
    else if (s.sel - s.top + 3 > lines - 2)
        s.top = std::max(s.sel - lines + 6, 0);
}

MenuAction buildmenustep(MenuState& s, MenuKey key, int digit, int lines, int count)
{
    if (key == MenuKey::Enter)
        return MenuAction::Finish;
    if (count <= 0)
        return MenuAction::None;  // nothing to select: the selection stays 0
    int lim = menulimit(s, lines, count);
    MenuAction action = MenuAction::None;
    if (key == MenuKey::Digit) {
        // A 0 with no number typed would select the item before the first:
        // it is not taken, and neither is a digit past the largest number.
        if ((s.number == 0 && digit == 0) || !adddigit(s, digit))
            return MenuAction::None;
        s.sel = std::min(s.number - 1, count - 1);
        if (lines < 6)
            s.top = s.sel;
        action = MenuAction::ShowNumber;
    } else {
        action = movekey(s, key, lines, count - 1, lim - 1);
    }
    s.sel = std::clamp(s.sel, 0, count - 1);
    return action;
}

MenuAction modmenustep(MenuState& s, MenuKey key, int digit, int lines, int count)
{
    if (key == MenuKey::Enter)
        return MenuAction::Finish;
    count = std::max(count, 0);
    int last = menulimit(s, lines, count);
    MenuAction action = MenuAction::None;
    if (key == MenuKey::Digit) {
        if (!adddigit(s, digit))
            return MenuAction::None;
        s.sel = std::min(s.number, count);
        if (lines < 6)
            s.top = s.sel;
        action = MenuAction::ShowNumber;
    } else {
        action = movekey(s, key, lines, count, last);
    }
    s.sel = std::clamp(s.sel, 0, count);
    return action;
}

// ---- Build menu ------------------------------------------------------------

int showmenu(const char* title, std::vector<char*>& items)
{
    int count = static_cast<int>(items.size());
    if (count == 0)
        return -1;  // nothing to choose; the caller refuses an empty list first

    WINDOW* w = newwin(LINES - 1, COLS, 0, 0);
    PANEL* p = new_panel(w);
    status(" ");
    MenuState s;
    for (;;) {
        werase(w);
        mvput(w, 0, 0, title);
        int lim = menulimit(s, LINES, count);
        for (int i = s.top; i < lim; i++) {
            mvput(w, i - s.top + 3, 0, textf("%d: %s\n", i + 1, items[i]));
            if (i == s.sel)
                mvwchgat(w, i - s.top + 3, 0, -1, A_REVERSE, 0, nullptr);
        }
        showscreen();

        int digit = 0;
        int code = readmenukey();
        if (code == KEY_RESIZE) {  // drawn again for the new size
            fitwindow(w, LINES - 1, COLS, 0, 0);
            fitscreen();
            menufit(s, LINES);
        }
        MenuKey key = menukey(code, &digit);
        switch (buildmenustep(s, key, digit, LINES, count)) {
        case MenuAction::Finish:
            del_panel(p);
            delwin(w);
            refresh();
            return s.sel;
        case MenuAction::ShowNumber:
            status("%d", s.number);
            break;
        case MenuAction::ClearNumber:
            status(" ");
            break;
        case MenuAction::None:
            break;
        }
    }
}

// ---- Mod menu --------------------------------------------------------------

static void drawdetails(WINDOW* w, const Mod& m)
{
    werase(w);
    mvput(w, 0, 0, textf("Name: %s\n", m.name));
    mvwprintw(w, 1, 0, "\n");
    mvput(w, 2, 0, textf("Mod: %s\n", m.mod));
    mvwprintw(w, 3, 0, "\n");
    mvput(w, 4, 0, textf("Author: %s\n", m.author));
    mvwprintw(w, 5, 0, "\n");
    mvput(w, 6, 0, textf("URL: %s\n", m.url.empty() ? "" : m.url[0]));
    mvwprintw(w, 7, 0, "\n");
    mvput(w, 8, 0, textf("Filename: %s\n", m.filename));
    mvwprintw(w, 9, 0, "\n");
    mvwprintw(w, 10, 0, "Description:\n");
    // The description's rows are drawn whole: every cell of them gets a
    // blank or its text, so nothing of the mod shown before stays. Each
    // row's text is already in its printable form and fits the pane.
    int width = getmaxx(w);
    int height = getmaxy(w);
    std::vector<PaneRow> rows = wrapdesc(m.desc, width, height);
    auto row = rows.begin();
    for (int r = 11; r < height; r++) {
        wmove(w, r, 0);
        wclrtoeol(w);
        if (row != rows.end() && row->row == r)
            waddstr(w, (row++)->text.c_str());
    }
}

namespace {

// Walks the candidate list to a position from the nearest of its start, its
// end and the position reached last, so that a key costs about as many
// steps as the rows it moves.
struct ListCursor {
    std::list<Mod>& mods;
    std::list<Mod>::iterator at;
    int pos = 0;

    explicit ListCursor(std::list<Mod>& list) : mods(list), at(list.begin()) {}

    std::list<Mod>::iterator seek(int target)
    {
        int count = static_cast<int>(mods.size());
        int fromhere = target > pos ? target - pos : pos - target;
        if (target < fromhere) {
            at = mods.begin();
            pos = 0;
        } else if (count - target < fromhere) {
            at = mods.end();
            pos = count;
        }
        std::advance(at, target - pos);
        pos = target;
        return at;
    }
};

}  // namespace

int showmenu(std::list<Mod>& mods)
{
    int count = static_cast<int>(mods.size());
    WINDOW* wlist = newwin(LINES - 1, (COLS - 1) / 2, 0, 0);
    PANEL* plist = new_panel(wlist);
    WINDOW* wdetail = newwin(LINES - 1, COLS / 2, 0, (COLS - 1) / 2);
    PANEL* pdetail = new_panel(wdetail);
    status(" ");
    MenuState s;
    ListCursor cursor(mods);
    const Mod* shown = nullptr;  // the candidate in the detail pane
    for (;;) {
        werase(wlist);
        mvwprintw(wlist, 0, 0, "Select Mods");
        int last = menulimit(s, LINES, count);
        auto it = mods.end();
        if (s.top <= last && last >= 1)
            it = cursor.seek(std::max(s.top, 1) - 1);
        for (int j = s.top; j <= last; j++) {
            int row = j - s.top + 3;
            if (j == 0) {
                mvwprintw(wlist, row, 0, "Done\n");
            } else {
                mvput(wlist, row, 0, textf("%d: %s\n", j, it->name));
            }
            if (j == s.sel) {
                mvwchgat(wlist, row, 0, -1, A_REVERSE, 0, nullptr);
                if (j >= 1) {
                    shown = &*it;
                    drawdetails(wdetail, *shown);
                }
            }
            if (j >= 1)
                ++it;
        }
        showscreen();

        int digit = 0;
        int code = readmenukey();
        if (code == KEY_RESIZE) {
            // Both panes take their places for the new size, and the
            // candidate shown is laid out again for the new width.
            fitwindow(wlist, LINES - 1, (COLS - 1) / 2, 0, 0);
            fitwindow(wdetail, LINES - 1, COLS / 2, 0, (COLS - 1) / 2);
            if (shown)
                drawdetails(wdetail, *shown);
            fitscreen();
            menufit(s, LINES);
        }
        MenuKey key = menukey(code, &digit);
        switch (modmenustep(s, key, digit, LINES, count)) {
        case MenuAction::Finish:
            del_panel(pdetail);
            delwin(wdetail);
            del_panel(plist);
            delwin(wlist);
            showscreen();
            return s.sel - 1;
        case MenuAction::ShowNumber:
            status("%d", s.number);
            break;
        case MenuAction::ClearNumber:
            status(" ");
            break;
        case MenuAction::None:
            break;
        }
    }
}

// ---- Plan confirmation -----------------------------------------------------

// Puts the log window's rows as SAVED held them back into the log window,
// which may now have another size: the rows up to the cursor's ROW, as
// many as fit, the cursor's row on the last at most; each row cut at the
// window's width. The cursor goes back to the end of the text.
static void restorelog(WINDOW* saved, int row, int col)
{
    int rows = getmaxy(wmain), cols = getmaxx(wmain);
    int from = std::max(row - (rows - 1), 0);
    werase(wmain);
    copywin(saved, wmain, from, 0, 0, 0, std::min(rows, getmaxy(saved) - from) - 1,
            std::min(cols, getmaxx(saved)) - 1, FALSE);
    wmove(wmain, row - from, std::min(col, cols - 1));
}

int confirm(BukkitInfo* build, std::vector<Mod>& mods)
{
    status(" ");
    put(wmain, textf("\nAbout to download Bukkit %s, and add the following mods in this order:\n",
                     build->version));
    int number = 1;
    for (const Mod& m : mods)
        put(wmain, textf("%d: %s\n", number++, m.name));
    wprintw(wmain, "Are you sure? (y/N): ");
    showscreen();
    // A change of the terminal's size comes as a key, and is no answer. By
    // then curses has cut the log window to the new size, rows of the plan
    // with it; the plan is kept as it was shown, and after each change the
    // log window shows it again from that copy, up to the prompt's row.
    // (A pad, which curses does not resize.)
    int rows = getmaxy(wmain), cols = getmaxx(wmain);
    WINDOW* shown = newpad(rows, cols);
    if (shown)
        copywin(wmain, shown, 0, 0, 0, 0, rows - 1, cols - 1, FALSE);
    int row, col;
    getyx(wmain, row, col);
    int key;
    while ((key = wgetch(stdscr)) == KEY_RESIZE) {
        fitscreen();
        if (shown)
            restorelog(shown, row, col);
        showscreen();
    }
    if (shown)
        delwin(shown);
    if (key == 'y' || key == 'Y')
        return 1;
    wprintw(wmain, "Exiting.\n");
    return 0;
}
