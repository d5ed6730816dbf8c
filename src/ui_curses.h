// The console user interface: log window, status line, progress window,
// the two menus and the plan confirmation.
#pragma once

#include <list>
#include <vector>

struct BukkitInfo;
struct Mod;

void uiinit();
void uicleanup();

// A step of the run: shown on the status line and added to the log as a line.
void status(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Details and warnings; the format carries its own line end.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

void pbstart(const char* file, const char* url);
void pbupdate(double now, double total);
void pbdone();

// The build menu: returns the 0-based index of the chosen item.
int showmenu(const char* title, std::vector<char*>& items);
// The mod menu: returns the chosen candidate's 0-based position, or -1 for "Done".
int showmenu(std::list<Mod>& mods);

// Shows the plan and asks; 1 for yes, 0 for no.
int confirm(BukkitInfo* build, std::vector<Mod>& mods);

// ---- Screen logic without a terminal ---------------------------------------
// The menus' key handling, the detail pane's word wrap and the progress
// window's figures, as plain functions that the curses code above calls.
// They touch no window, so tests can drive them directly.

#include <string>

// A key as the menus see it.
enum class MenuKey { Enter, Up, Down, PageUp, PageDown, Home, End, Digit, Other };

// Maps a key code read from the standard screen to a menu key; DIGIT gets
// the value of a digit key.
MenuKey menukey(int code, int* digit);

// What a menu has to do after a key.
enum class MenuAction {
    None,         // draw again
    ShowNumber,   // show the typed number on the status line, then draw again
    ClearNumber,  // blank the status line (a typed number was dropped), then draw again
    Finish,       // Enter: close the menu and return the selection
};

// One menu's state: the selected item, the item on the first item row and
// the number typed so far (0: none).
struct MenuState {
    int sel = 0;
    int top = 0;
    int number = 0;
};

// The last item drawn plus one in the build menu (lim), or the last item
// drawn in the mod menu (last): the smaller of top + LINES - 4 and COUNT.
int menulimit(const MenuState& state, int lines, int count);

// After a change of the screen's size to LINES rows: a selected item that
// would stand below the last item row brings the list along, to stand on row
// LINES - 3 as after End, so that the bar stays in sight. Either menu.
void menufit(MenuState& state, int lines);

// Applies one key to the build menu over COUNT items on a screen of LINES
// rows. DIGIT is the digit's value when KEY is MenuKey::Digit.
MenuAction buildmenustep(MenuState& state, MenuKey key, int digit, int lines, int count);

// Applies one key to the mod menu, whose items are "Done" (0) and the
// candidates 1 to COUNT.
MenuAction modmenustep(MenuState& state, MenuKey key, int digit, int lines, int count);

// The figures of the progress window for NOW of TOTAL bytes after ELAPSED
// whole seconds.
struct ProgressTexts {
    std::string speed;     // "Speed: ... kB/s"
    std::string progress;  // "Progress: .../... kB (...%)"
    std::string bar;       // 50 columns: '=' characters padded with blanks
};
ProgressTexts progresstexts(double now, double total, long elapsed);

// When the progress window is drawn: at most every INTERVAL milliseconds,
// counted from the start of the download. Figures that came in meanwhile are
// PENDING, and a window that has been SHOWN shows them before it closes; a
// download over within the first INTERVAL never shows the window.
struct ProgressPace {
    static constexpr long long interval = 100;
    bool shown = false;    // the window has been drawn
    bool pending = false;  // figures have come in since the last drawing
    long long lastms = 0;  // the start, then the last drawing, in monotonic milliseconds
};
// Takes figures that came in at MS: true when they are to be drawn now.
bool progressdue(ProgressPace& pace, long long ms);

