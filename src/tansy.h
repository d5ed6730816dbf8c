// The driver: the option record and the one fatal-error routine.
#pragma once

struct Settings {
    unsigned verbose : 1;  // "-v": the HTTP client's own trace on standard error
};

extern Settings settings;

// Ends the screen, writes "Error at FILE:LINE: " and the message to standard
// error and exits with status 1. FILE is the calling unit's source file name.
// The file that a fatal end removes before its report, or null: the jar
// being assembled, which must not outlive a failed run.
void removeondie(const char* file);

[[noreturn]] void realdie(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
