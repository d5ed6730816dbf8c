/*
 * Fetches the build list and the mod lists as YAML and turns them into records. bukkitversion
 * tries each build-list address in turn, reads the "bukkits" entries of every document into
 * BukkitInfo records and asks the build menu until it returns an index in range. modlist builds
 * the metalist address from the version and reads the lists it names. It fetches each list,
 * collects candidates from "mods" and then from the version key, sorts them and hands them to the
 * selection. Each record owns strdup copies of its strings, which its destructor frees, so copying
 * a record copies every string with vecdup.
 */
#include "list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>

#include "mod.h"
#include "tansy.h"
#include "ui_curses.h"
#include "web.h"

// ---- Records ---------------------------------------------------------------

void vecdup(std::vector<char*>& dst, const std::vector<char*>& src)
{
    dst.reserve(src.size());
    for (const char* s : src)
        dst.push_back(strdup(s));
}

// Frees every element and then empties the vector, so that a later vecdup appends to an empty list
// instead of after freed pointers.
static void freelist(std::vector<char*>& list)
{
    for (char* s : list)
        free(s);
    list.clear();
}

BukkitInfo::BukkitInfo(const BukkitInfo& other)
    : version(strdup(other.version)), name(strdup(other.name))
{
    vecdup(url, other.url);
}

BukkitInfo& BukkitInfo::operator=(const BukkitInfo& other)
{
    // Without this check, assigning a record to itself would free its strings before strdup copies
    // them.
    if (this == &other)
        return *this;
    free(version);
    free(name);
    freelist(url);
    version = strdup(other.version);
    name = strdup(other.name);
    vecdup(url, other.url);
    return *this;
}

BukkitInfo::~BukkitInfo()
{
    free(version);
    free(name);
    freelist(url);
}

ModList::ModList(const ModList& other) : name(strdup(other.name))
{
    vecdup(url, other.url);
}

ModList::~ModList()
{
    free(name);
    freelist(url);
}

// ---- The build list --------------------------------------------------------

// A fetched text, released when its reading is over.
using Fetched = std::unique_ptr<char, void (*)(void*)>;

// These addresses are tried in this order; the first one that gives a non-empty text is used.
static const char* const bukkiturl[] = {
    "https://" TANSY_CDN_HOST "/client/bukkitlist.yml",
    "https://" TANSY_BUCKET_HOST "/client/bukkitlist.yml",
    "http://" TANSY_WEB_HOST "/client/bukkitlist.yml",
};

// Appends the text of each item of URL, read by position, to URLS.
static void readurls(std::vector<char*>& urls, const YamlNode& url)
{
    size_t count = yamlcount(url);
    for (size_t i = 0; i < count; i++)
        urls.push_back(strdup(yamltext(yamlitem(url, i))));
}

// Reads the builds of every document into BUILDS, in text order.
static void readbuilds(const char* text, std::vector<BukkitInfo>& builds)
{
    yamlread(text, [&](const YamlNode& doc) {
        const YamlNode& bukkits = yamlkey(doc, "bukkits");
        size_t count = yamlcount(bukkits);
        for (size_t k = 0; k < count; k++) {
            const YamlNode& entry = yamlitem(bukkits, k);
            BukkitInfo build;
            build.version = strdup(yamltext(yamlkey(entry, "version")));
            build.name = strdup(yamltext(yamlkey(entry, "name")));
            readurls(build.url, yamlkey(entry, "url"));
            // push_back stores a deep copy made by the copy constructor; the local build then
            // frees its own strings when it goes out of scope.
            builds.push_back(build);
        }
    });
}

BukkitInfo bukkitversion()
{
    status("Fetching list of Bukkit versions...");
    char* text = nullptr;
    for (const char* url : bukkiturl) {
        text = fetchurl(url);
        // A null answer and an empty text both move on to the next address; an empty text is freed
        // first.
        if (text && text[0])
            break;
        free(text);
        text = nullptr;
    }
    if (!text)
        realdie("list.cpp", 22, "Could not fetch list of Bukkit versions.\n");

    std::vector<BukkitInfo> builds;
    {
        // The fetched text is freed when this block ends; the records keep nothing from it,
        // because readbuilds gives them strdup copies of every string.
        Fetched owned(text, free);
        try {
            readbuilds(text, builds);
        } catch (const std::exception& e) {
            realdie("list.cpp", 46, "%s\n", e.what());
        }
    }
    if (builds.empty())
        realdie("list.cpp", 50, "The list of Bukkit versions holds no build to choose.\n");

    // The menu gets its own copies of the names, and they are freed once a choice is made.
    std::vector<char*> names;
    for (const BukkitInfo& build : builds)
        names.push_back(strdup(build.name));
    // Only an index of the list is a choice: anything else asks again.
    int chosen;
    do
        chosen = showmenu("Select Bukkit Version", names);
    while (chosen < 0 || static_cast<size_t>(chosen) >= builds.size());
    for (char* name : names)
        free(name);

    // Returns a copy of the chosen record; the vector's destructor frees all of the others.
    return builds[chosen];
}

// ---- The metalist and the mod lists ----------------------------------------

static const char* const metaurl[] = {
    "https://" TANSY_CDN_HOST "/client/metalist",
    "https://" TANSY_BUCKET_HOST "/client/metalist",
    "http://" TANSY_WEB_HOST "/client/metalist",
};

// Reads the mod lists that every document of the metalist names.
static void readmetalist(const char* text, std::vector<ModList>& lists)
{
    yamlread(text, [&](const YamlNode& doc) {
        const YamlNode& entries = yamlkey(doc, "lists");
        size_t count = yamlcount(entries);
        for (size_t k = 0; k < count; k++) {
            const YamlNode& entry = yamlitem(entries, k);
            ModList list;
            list.name = strdup(yamltext(yamlkey(entry, "name")));
            readurls(list.url, yamlkey(entry, "url"));
            lists.push_back(list);
        }
    });
}

// Appends a candidate for every mod entry of ENTRIES, in item order.
static void addmods(std::list<Mod>& candidates, const YamlNode& doc, const YamlNode& entries)
{
    size_t count = yamlcount(entries);
    for (size_t k = 0; k < count; k++) {
        Mod mod(doc, yamlitem(entries, k));
        candidates.push_back(mod);
    }
}

// Reads the mods of every document of a mod list: those under "mods", then
// those under the build's version.
static void readmodlist(const char* text, const char* version, std::list<Mod>& candidates)
{
    yamlread(text, [&](const YamlNode& doc) {
        if (const YamlNode* mods = yamlfind(doc, "mods"))
            addmods(candidates, doc, *mods);
        if (const YamlNode* mods = yamlfind(doc, version))
            addmods(candidates, doc, *mods);
    });
}

void modlist(std::vector<Mod>* install, const char* version)
{
    status("Fetching metalist...");
    char* address = nullptr;
    size_t size = 0;
    char* text = nullptr;
    for (const char* base : metaurl) {
        // The 6 extra bytes are the '-', ".yml" and the terminating NUL. For example, a 40-byte
        // base with version "1.2.5" needs 40 + 5 + 6 = 51 bytes. The buffer grows only when an
        // address is longer than any before it, and realloc of a null pointer allocates a new
        // buffer.
        size_t need = strlen(base) + strlen(version) + 6;
        if (size < need) {
            address = static_cast<char*>(realloc(address, need));
            size = need;
        }
        snprintf(address, size, "%s-%s.yml", base, version);
        text = fetchurl(address);
        if (text && text[0])
            break;
        free(text);
        text = nullptr;
    }
    free(address);
    if (!text)
        realdie("list.cpp", 71, "Could not fetch metalist.\n");

    std::vector<ModList> lists;
    {
        Fetched owned(text, free);
        try {
            readmetalist(text, lists);
        } catch (const std::exception& e) {
            realdie("list.cpp", 95, "%s\n", e.what());
        }
    }

    // A std::list is used because the sort splices elements and the selection erases them through
    // iterators that must stay valid.
    std::list<Mod> candidates;
    for (const ModList& list : lists) {
        status("Fetching list: %s", list.name);
        char* body = nullptr;
        // Only a null answer moves on to the next URL of the list; the first non-null answer ends
        // the loop, even when it is empty.
        for (const char* url : list.url)
            if ((body = fetchurl(url)))
                break;
        // An empty answer gives the list up, whatever URLs remain.
        if (!body || !body[0]) {
            free(body);
            log("Could not fetch list: %s\n", list.name);
            continue;
        }
        // The body is freed at the end of each iteration, after readmodlist has copied what the
        // Mod records need.
        Fetched owned(body, free);
        try {
            readmodlist(body, version, candidates);
        } catch (const std::exception& e) {
            realdie("list.cpp", 128, "%s\n", e.what());
        }
    }

    // Candidates arrive in list order and then document order; sorting fixes the menu order before
    // the selection shows them.
    sortcandidates(candidates);
    selectmods(install, candidates);
}
