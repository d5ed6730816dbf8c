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
