// The benchmark's stand-ins for the screen and the network: nothing is
// drawn or fetched.
#include <list>
#include <string>
#include <vector>

#include "mod.h"
#include "ui_curses.h"
#include "web.h"

void uiinit() {}
void uicleanup() {}
void status(const char*, ...) {}
void log(const char*, ...) {}
void pbstart(const char*, const char*) {}
void pbupdate(double, double) {}
void pbdone() {}
int showmenu(const char*, std::vector<char*>&) { return 0; }

// Picks the root of the dependency tree once, then "Done".
int showmenu(std::list<Mod>& mods)
{
    static bool picked;
    if (picked)
        return -1;
    picked = true;
    int k = 0;
    for (const Mod& m : mods) {
        if (std::string(m.mod) == "mod0")
            return k;
        k++;
    }
    return -1;
}
int confirm(BukkitInfo*, std::vector<Mod>&) { return 0; }
char* fetchurl(const char*) { return nullptr; }
int fetchurl(const char*, const char*) { return 0; }
