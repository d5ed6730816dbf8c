// Runs one screen of the console user interface on the real terminal, for
// the tmux tests (tests/e2e_ui.py). The scenario is named on the command
// line; between its steps it waits for a key, so the test can read each
// screen. What a menu or the confirmation returned goes to standard error
// after the screen has ended.
#include <curses.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "list.h"
#include "mod.h"
#include "ui_curses.h"

namespace {

// Waits for a key without echoing it, so the screen the test reads stays
// as the program drew it. A change of the terminal's size is no key: it
// shows the new size on the status line, so that the test knows it was
// taken, and the wait goes on.
void step()
{
    noecho();
    while (wgetch(stdscr) == KEY_RESIZE)
        status("%dx%d", COLS, LINES);
    echo();
}

int number(int argc, char** argv, int at, int fallback)
{
    return argc > at ? atoi(argv[at]) : fallback;
}

// The candidates the mod scenarios show, built from a mod-list document as
// the mod stage builds them. Candidate 2 has a long description, candidate
// 3 no URL; the others are short.
std::list<Mod> candidates(int count)
{
    std::string doc = "author: \"Some Author\"\nmods:\n";
    for (int k = 1; k <= count; k++) {
        std::string n = std::to_string(k);
        doc += "  - mod: \"mod" + n + "\"\n    name: \"Mod number " + n + "\"\n";
        if (k == 2) {
            doc += "    desc: \"";
            for (int w = 1; w <= 120; w++)
                doc += "word" + std::to_string(w) + " ";
            doc += "\"\n";
        } else {
            doc += "    desc: \"The mod numbered " + n + ".\"\n";
        }
        if (k == 3)
            doc += "    url: []\n    filename: \"mod3.zip\"\n";
        else
            doc += "    url: \"http://files.tansy.example/mods/mod" + n + ".zip\"\n";
    }
    std::list<Mod> mods;
    yamlread(doc.c_str(), [&](const YamlNode& d) {
        for (const YamlNode* entry : yamlitems(yamlkey(d, "mods")))
            mods.emplace_back(Mod(d, *entry));
    });
    return mods;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string scenario = argc > 1 ? argv[1] : "";
    std::string result;
    uiinit();

    if (scenario == "status-blank") {
        status("Fetching list of Bukkit versions...");
        step();
        status(" ");
        log("after the blank\n");
        step();
    } else if (scenario == "status-wide") {
        // 511 characters: "<" and ">" around groups of ten.
        std::string text;
        for (int k = 0; text.size() < 511; k++)
            text += "<" + std::to_string(k % 10) + "-------->";
        text.resize(511);
        status("%s", text.c_str());
        step();
        status("%s", "first part\nsecond part");
        step();
        status("%s", "100% sure: %d %s %n");
        log("%s", "no line end");
        log(" and %s\n", "more");
        step();
    } else if (scenario == "scroll") {
        for (int k = 1; k <= number(argc, argv, 2, 30); k++)
            log("log line %d\n", k);
        step();
    } else if (scenario == "progress") {
        log("before the download\n");
        pbstart("craftbukkit.jar", "http://www.tansy.example/jars/craftbukkit.jar");
        napms(2 * ProgressPace::interval);  // the window follows at this pace
        pbupdate(0, 0);
        step();
        napms(2 * ProgressPace::interval);
        pbupdate(3.0 * 1024 * 1024 * 1024, 4.0 * 1024 * 1024 * 1024);
        step();
        pbdone();
        status("Downloading: %s", "Next");
        step();
    } else if (scenario == "progress-long") {
        std::string file(60, 'f');
        std::string url = "http://www.tansy.example/" + std::string(70, 'u');
        pbstart(file.c_str(), url.c_str());
        napms(2 * ProgressPace::interval);
        pbupdate(1024, 2048);
        step();
        pbdone();
    } else if (scenario == "progress-resize") {
        // Four downloads; the test changes the screen's size while each of
        // the first three windows shows.
        const char* url = "http://www.tansy.example/jars/craftbukkit.jar";
        log("before the download\n");
        const char* files[] = {"first.jar", "second.jar", "third.jar", "fourth.jar"};
        double got = 0;
        for (const char* file : files) {
            status("Downloading: %s", file);
            pbstart(file, url);
            napms(2 * ProgressPace::interval);
            got += 1024;  // each window shows figures of its own
            pbupdate(got, 8192);
            step();
            pbdone();
        }
        step();
    } else if (scenario == "buildmenu") {
        int count = number(argc, argv, 2, 30);
        std::vector<char*> items;
        for (int k = 1; k <= count; k++)
            items.push_back(strdup(("Bukkit build " + std::to_string(k)).c_str()));
        log("before the menu\n");
        int chosen = showmenu("Select Bukkit Version", items);
        status("chosen: %d", chosen);
        step();
        result = "buildmenu: " + std::to_string(chosen) + "\n";
        for (char* s : items)
            free(s);
    } else if (scenario == "modmenu") {
        std::list<Mod> mods = candidates(number(argc, argv, 2, 30));
        for (;;) {
            int chosen = showmenu(mods);
            result += "modmenu: " + std::to_string(chosen) + "\n";
            if (chosen < 0)
                break;
        }
        status("done");
        step();
    } else if (scenario == "confirm") {
        std::list<Mod> mods = candidates(number(argc, argv, 2, 3));
        std::vector<Mod> install(mods.rbegin(), mods.rend());
        BukkitInfo build;
        build.version = strdup("1.2.3-R0.1");
        build.name = strdup("Bukkit 1.2.3");
        int yes = confirm(&build, install);
        if (yes) {
            status("Downloading files...");
            step();
        }
        result = "confirm: " + std::to_string(yes) + "\n";
    }

    uicleanup();
    fputs(result.c_str(), stderr);
    return 0;
}
