// Fuzz target: the reader of fetched lists and the mod entries. Every input
// must end in documents or an error, never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "list.h"
#include "mod.h"
#include "tansy.h"
#include "ui_curses.h"
#include "web.h"

namespace {

// The fatal report ends the process in the program; here it ends the input.
struct Died {};

// Reads NODE one level down the ways the list formats do, then as a mod list
// and as a build list would. An error of the reader ends the document.
void readdoc(const YamlNode& doc)
{
    size_t count = yamlcount(doc);
    for (size_t k = 0; k < count && k < 64; k++) {
        try {
            const YamlNode& item = yamlitem(doc, k);
            yamlcount(item);
            yamltext(item);
        } catch (const std::runtime_error&) {
        }
    }
    try {
        for (const YamlNode* item : yamlitems(doc))
            yamltext(*item);
    } catch (const std::runtime_error&) {
    }

    for (const char* key : {"mods", "1.0", "~", "bukkits", "lists"}) {
        try {
            const YamlNode* entries = yamlfind(doc, key);
            if (!entries)
                continue;
            size_t n = yamlcount(*entries);
            for (size_t k = 0; k < n && k < 256; k++) {
                const YamlNode& entry = yamlitem(*entries, k);
                try {
                    Mod mod(doc, entry);
                    if (!mod.mod || !mod.name || !mod.author || !mod.desc || !mod.filename)
                        __builtin_trap();
                    std::list<Mod> candidates;
                    candidates.push_back(mod);
                } catch (const Died&) {
                }
                // the build list's and the metalist's entries
                yamltext(yamlkey(entry, "name"));
                const YamlNode& url = yamlkey(entry, "url");
                for (size_t i = 0, m = yamlcount(url); i < m && i < 64; i++)
                    yamltext(yamlitem(url, i));
            }
        } catch (const std::runtime_error&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        yamlread(text.c_str(), readdoc);
    } catch (const std::runtime_error&) {
    }
    return 0;
}

// The rest of the program, as far as the two units reach it.
void realdie(const char*, int, const char*, ...) { throw Died{}; }
void status(const char*, ...) {}
void log(const char*, ...) {}
char* fetchurl(const char*) { return nullptr; }
int showmenu(const char*, std::vector<char*>&) { return 0; }
int showmenu(std::list<Mod>&) { return -1; }
