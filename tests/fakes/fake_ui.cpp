/*
 * Test doubles of the console interface that record into the fake:: globals instead of drawing.
 * Status and log texts accumulate in logtext; status texts are also kept one per line in statuses,
 * with a line end added in logtext. Progress-bar calls become text lines. Menus record what they
 * showed and answer from the queued menupicks, and confirm answers from confirmanswers. Tests
 * queue answers before the call under test and read the records afterwards.
 */
#include <cstdarg>
#include <cstdio>

#include "fakes.h"
#include "mod.h"
#include "ui_curses.h"

namespace fake {
std::string logtext;
std::vector<std::string> statuses;
std::deque<int> menupicks;
std::vector<std::string> menutitles;
std::vector<std::vector<std::string>> buildmenus;
std::vector<std::vector<std::string>> modmenus;
std::deque<int> confirmanswers;
std::vector<std::string> progress;
int cleanups;
}  // namespace fake

static std::string vformat(const char* format, va_list ap)
{
    va_list copy;
    va_copy(copy, ap);
    // The first vsnprintf only measures, on a copy, because measuring consumes the va_list that
    // the second call still needs. A negative result from a format error gives an empty string.
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? n : 0, '\0');
    if (n > 0)
        vsnprintf(&text[0], n + 1, format, ap);
    return text;
}

void uiinit() {}
void uicleanup() { fake::cleanups++; }

void status(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    fake::statuses.push_back(text);
    fake::logtext += text + "\n";
}

void log(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // Log texts go in unchanged: their callers supply the line ends.
    fake::logtext += vformat(format, ap);
    va_end(ap);
}

void pbstart(const char* file, const char* url)
{
    fake::progress.push_back(std::string("start ") + file + " " + url);
}

void pbupdate(double now, double total)
{
    char line[80];
    // Both numbers are rounded to whole units, so update(1536.4, 4096) records "update 1536 4096".
    snprintf(line, sizeof line, "update %.0f %.0f", now, total);
    fake::progress.push_back(line);
}

void pbdone() { fake::progress.push_back("done"); }

// With the queue empty, the menu's default answer is given instead.
static int nextpick(int otherwise)
{
    if (fake::menupicks.empty())
        return otherwise;
    int pick = fake::menupicks.front();
    fake::menupicks.pop_front();
    return pick;
}

int showmenu(const char* title, std::vector<char*>& items)
{
    fake::menutitles.push_back(title);
    // The item strings are copied into std::string so the record outlives the caller's buffers.
    fake::buildmenus.emplace_back(items.begin(), items.end());
    return nextpick(0);
}

int showmenu(std::list<Mod>& mods)
{
    std::vector<std::string> names;
    for (const Mod& m : mods)
        names.push_back(m.name);
    fake::modmenus.push_back(names);
    // A mod menu with nothing queued answers -1, while a build menu answers 0, its first item.
    return nextpick(-1);
}

int confirm(BukkitInfo*, std::vector<Mod>&)
{
    if (fake::confirmanswers.empty())
        return 0;
    int answer = fake::confirmanswers.front();
    fake::confirmanswers.pop_front();
    return answer;
}
