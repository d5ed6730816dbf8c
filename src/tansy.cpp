// The driver: reads the command line, runs the stages of a run in their
// fixed order and owns the fatal-error report.
#include "tansy.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jar.h"
#include "list.h"
#include "mod.h"
#include "ui_curses.h"

Settings settings;

static const char* dieremove;

void removeondie(const char* file)
{
    dieremove = file;
}

void realdie(const char* file, int line, const char* format, ...)
{
    if (dieremove)
        unlink(dieremove);
    uicleanup();
    fprintf(stderr, "Error at %s:%d: ", file, line);
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    fflush(stderr);
#ifdef TANSY_SANITIZE
    // Nothing is released on a fatal end, so the leak checker's at-exit
    // report would list every record alive; the checked build flushes the
    // streams and skips the exit handlers instead.
    fflush(stdout);
    _exit(1);
#else
    exit(1);
#endif
}

#ifndef TANSY_NO_MAIN
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "-v") == 0)
            settings.verbose = 1;

    uiinit();

    BukkitInfo build;
    {
        BukkitInfo chosen = bukkitversion();
        build = chosen;
    }

    std::vector<Mod> mods;
    modlist(&mods, build.version);

    if (!confirm(&build, mods)) {
        uicleanup();
        return 0;
    }

    buildjar(&build, mods);
    status(" ");
    uicleanup();
    for (const Mod& m : mods)
        unlink(m.filename);
    printf("All done. The '%s' file in the current directory now contains all selected mods.\n",
           "craftbukkit.jar");
    return 0;
}
#endif
