// Test doubles of the console user interface and the downloads, for unit
// tests of the units that call them. They record what the run would show.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake {

// Console user interface.
extern std::string logtext;               // the log window's text: status lines and log texts
extern std::vector<std::string> statuses;  // every status text, in order
extern std::deque<int> menupicks;          // answers of the menus, in order of the calls
extern std::vector<std::string> menutitles;                  // title of each build menu
extern std::vector<std::vector<std::string>> buildmenus;    // items of each build menu
extern std::vector<std::vector<std::string>> modmenus;      // candidate names of each mod menu
extern std::deque<int> confirmanswers;     // answers of confirm (empty: 0)
extern std::vector<std::string> progress;  // "start FILE URL", "update NOW TOTAL", "done"
extern int cleanups;                       // calls of uicleanup

// Downloads. A URL with a page answers with its bytes (an empty page gives
// null, as no block arrives); std::nullopt, or a URL without a page, fails
// with the log line of a transfer error.
extern std::map<std::string, std::optional<std::string>> pages;
// File fetches: the URL's bytes are written to the file; an unknown URL
// fails with the log line of a transfer error and leaves an empty file.
extern std::map<std::string, std::string> files;
extern std::vector<std::string> fetched;   // every URL asked, in order

void reset();

}  // namespace fake
