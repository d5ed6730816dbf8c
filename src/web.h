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
