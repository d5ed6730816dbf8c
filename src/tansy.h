// The driver: the option record and the one fatal-error routine.
#pragma once

#include <csignal>

struct Settings {
    unsigned verbose : 1;  // "-v": the HTTP client's own trace on standard error
};

extern Settings settings;

// The files that this run has created and that must not outlive a failed
// run: the server jar's part file and the mod archives. A fatal end removes
// them before its report, and the jar assembly's signal handlers remove them
// through removerunfiles. FILE is a name that stays valid until the process
// ends, added once the run has created it and while it is open as FD; the
// list keeps a descriptor of its own. A file is removed only while the name
// still leads to that file, so one that took its place since is left alone.
// Adding a name again makes FD the run's file under it (a file written anew
// under the same name).
void removeondie(const char* file, int fd);
// FILE, if it is on the list, is now the file open as FD.
void renewondie(const char* file, int fd);
// The run keeps FILE, or has removed it itself: it leaves the list.
void keepondie(const char* file);
// Removes FILE, while it is still the run's, and takes it off the list.
void removerunfile(const char* file);
// Removes every file on the list that is still the run's. Safe in a signal
// handler: it only reads a fixed array, with lstat, fstat and unlink.
void removerunfiles();

// Holds back every signal for as long as it lives: a step of the run's files
// under it is seen by a signal handler whole or not at all.
struct SignalsHeld {
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    sigset_t old;
};

// Ends the screen, writes "Error at FILE:LINE: " and the message to standard
// error and exits with status 1. FILE is the calling unit's source file name.

[[noreturn]] void realdie(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
