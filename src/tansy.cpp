// The driver: reads the command line, runs the stages of a run in their
// fixed order and owns the fatal-error report.
#include "tansy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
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

// The run's own files, each with a descriptor of its own: while it is open
// no other file can have its inode, so a name that still leads to that inode
// is still the run's file. Every change is made with the signals blocked,
// so a handler that calls removerunfiles sees either the old array or the
// new.
namespace {
struct RunFile {
    const char* name;
    int fd;
};
}  // namespace
static RunFile* runfiles;
static size_t runcapacity;
static volatile sig_atomic_t runcount;

SignalsHeld::SignalsHeld()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
}

SignalsHeld::~SignalsHeld()
{
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

static RunFile* findrunfile(const char* file)
{
    for (sig_atomic_t k = 0; k < runcount; k++)
        if (strcmp(runfiles[k].name, file) == 0)
            return &runfiles[k];
    return nullptr;
}

void removeondie(const char* file, int fd)
{
    SignalsHeld held;
    int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return;
    RunFile* known = findrunfile(file);
    if (known) {
        close(known->fd);
        known->fd = own;
        return;
    }
    if (static_cast<size_t>(runcount) == runcapacity) {
        size_t capacity = runcapacity ? runcapacity * 2 : 16;
        RunFile* grown = new RunFile[capacity];
        std::copy(runfiles, runfiles + runcount, grown);
        delete[] runfiles;
        runfiles = grown;
        runcapacity = capacity;
    }
    runfiles[runcount] = RunFile{file, own};
    runcount = runcount + 1;
}

void renewondie(const char* file, int fd)
{
    SignalsHeld held;
    if (findrunfile(file))
        removeondie(file, fd);
}

void keepondie(const char* file)
{
    SignalsHeld held;
    RunFile* known = findrunfile(file);
    if (!known)
        return;
    close(known->fd);
    *known = runfiles[runcount - 1];
    runcount = runcount - 1;
}

// Removes the file under F's name while the name still leads to it.
static void removeown(const RunFile& f)
{
    struct stat named, own;
    if (lstat(f.name, &named) == 0 && fstat(f.fd, &own) == 0 && named.st_dev == own.st_dev &&
        named.st_ino == own.st_ino)
        unlink(f.name);
}

void removerunfile(const char* file)
{
    SignalsHeld held;
    if (RunFile* known = findrunfile(file))
        removeown(*known);
    keepondie(file);
}

void removerunfiles()
{
    int saved = errno;
    for (sig_atomic_t k = 0; k < runcount; k++)
        removeown(runfiles[k]);
    errno = saved;
}

void realdie(const char* file, int line, const char* format, ...)
{
    removerunfiles();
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

    // The mod archives are gone with the jar's rename: jar assembly removes
    // them while its signal handlers would still do so.
    buildjar(&build, mods);
    status(" ");
    uicleanup();
    printf("All done. The '%s' file in the current directory now contains all selected mods.\n",
           "craftbukkit.jar");
    return 0;
}
#endif
