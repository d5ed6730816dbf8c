// Downloads: one HTTP client handle for the whole run.
#pragma once

// Fetches URL into memory. Returns the body as a new heap string (NUL added),
// or null after a logged failure or when no body arrived.
char* fetchurl(const char* url);

// Fetches URL into FILE in the current directory with the progress window.
// Returns 1 on success and 0 after a logged failure. A file that cannot be
// created ends the run.
int fetchurl(const char* url, const char* file);

// The same, with SHOWN as the file's name in the progress window and in every
// report: the file being written is not the one the operator knows.
int fetchurl(const char* url, const char* file, const char* shown);

// Creates FILE in the current directory for the downloads of one file: a new
// file (mode 0666 under the umask), never one that is there already and
// never through a symbolic link. Returns its descriptor; a file that cannot
// be created ends the run with the report of the fetch above, naming SHOWN.
int fetchfile(const char* file, const char* shown);

// Fetches URL into the open file FD, from its start: what an earlier try
// wrote there goes first. Otherwise as fetchurl(url, file, shown).
int fetchurl(const char* url, int fd, const char* shown);
