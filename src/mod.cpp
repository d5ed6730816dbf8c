#include "mod.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "list.h"
#include "tansy.h"
#include "ui_curses.h"

// ---- Identifiers -----------------------------------------------------------

int idncmp(const char* a, const char* b, size_t n)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; n--, x++, y++) {
        int d = asciilower(*x) - asciilower(*y);
        if (d != 0 || *x == '\0')
            return d;
    }
    return 0;
}

int idcmp(const char* a, const char* b)
{
    return idncmp(a, b, static_cast<size_t>(-1));
}

// ---- Records ---------------------------------------------------------------

Mod::Mod(const Mod& other)
    : mod(strdup(other.mod)), name(strdup(other.name)), author(strdup(other.author)),
      desc(strdup(other.desc)), filename(strdup(other.filename))
{
    vecdup(url, other.url);
    vecdup(depends, other.depends);
    vecdup(protect, other.protect);
}

// Frees what a record holds; a construction that stops part way holds
// null strings and shorter lists, which free just as well.
static void release(Mod& m)
{
    free(m.mod);
    free(m.name);
    free(m.author);
    free(m.desc);
    free(m.filename);
    for (auto* list : {&m.url, &m.depends, &m.protect})
        for (char* s : *list)
            free(s);
}

Mod::~Mod()
{
    release(*this);
}

// ---- Reading a mod entry ---------------------------------------------------

// Appends the text of every item of NODE, read by iteration, to LIST.
static void readtexts(std::vector<char*>& list, const YamlNode* node)
{
    if (!node)
        return;
    for (const YamlNode* item : yamlitems(*node))
        list.push_back(strdup(yamltext(*item)));
}

// The lookups go in a fixed order, which decides the error the operator sees
// first. An error leaves the record unmade: what it holds so far is freed.
Mod::Mod(const YamlNode& doc, const YamlNode& entry)
    : mod(nullptr), name(nullptr), author(nullptr), desc(nullptr), filename(nullptr)
{
    try {
        if (const YamlNode* id = yamlfind(entry, "mod")) {
            mod = strdup(yamltext(*id));
            name = strdup(yamltext(yamlkey(entry, "name")));
            desc = strdup(yamltext(yamlkey(entry, "desc")));
        } else {
            mod = strdup(yamltext(yamlkey(entry, "name")));
            name = strdup(yamltext(yamlkey(entry, "desc")));
            desc = strdup("");
        }

        const YamlNode& urls = yamlkey(entry, "url");
        if (urls.kind == YamlNode::Text)
            url.push_back(strdup(yamltext(urls)));
        else if (urls.kind == YamlNode::Seq)
            readtexts(url, &urls);
        else
            realdie("mod.cpp", 30, "url: node was not Scalar or Sequence.\n");

        if (const YamlNode* a = yamlfind(entry, "author"))
            author = strdup(yamltext(*a));
        else if (const YamlNode* a = yamlfind(doc, "author"))
            author = strdup(yamltext(*a));
        else
            author = strdup("???");

        const char* slash = nullptr;
        if (const YamlNode* f = yamlfind(entry, "filename"))
            filename = strdup(yamltext(*f));
        else if (!url.empty() && (slash = strrchr(url[0], '/')))
            filename = strdup(slash + 1);

        readtexts(depends, yamlfind(entry, "depends"));
        readtexts(protect, yamlfind(entry, "protect"));

        // Without "filename" the archive's name comes from the first URL; an
        // entry that gives neither has no file to download into.
        if (!filename)
            realdie("mod.cpp", 37,
                    "Mod %s has no \"filename\", and no file name can be taken from its first URL.\n",
                    mod);
    } catch (...) {
        release(*this);
        throw;
    }
}

// ---- Candidate order and dependencies --------------------------------------

bool Mod::operator==(const Mod& other) const
{
    return idcmp(mod, other.mod) == 0;
}

static bool needs(const Mod& m, const char* id)
{
    for (const char* d : m.depends)
        if (idcmp(d, id) == 0)
            return true;
    return false;
}

// A mod goes after a mod that it names and before a mod that names it;
// otherwise the identifiers decide. Only the two records' own depends count.
bool Mod::operator<(const Mod& other) const
{
    if (needs(*this, other.mod))
        return false;
    if (needs(other, mod))
        return true;
    return idcmp(mod, other.mod) < 0;
}

// Merges the later run LATER into the earlier run EARLIER: an element of the
// later run goes first only when it is strictly less.
static void mergeruns(std::list<Mod>& earlier, std::list<Mod>& later)
{
    auto e = earlier.begin();
    auto l = later.begin();
    while (e != earlier.end() && l != later.end()) {
        if (*l < *e) {
            auto next = std::next(l);
            earlier.splice(e, later, l);
            l = next;
        } else {
            ++e;
        }
    }
    earlier.splice(earlier.end(), later, l, later.end());
}

// Bottom-up merge sort over buckets of at most 2^i elements. The order
// relation is not a strict weak order, so this exact pattern is what fixes
// the menu order; it must not be swapped for another sort.
void sortcandidates(std::list<Mod>& candidates)
{
    if (candidates.size() < 2)
        return;
    std::vector<std::list<Mod>> buckets(1);
    size_t used = 0;
    while (!candidates.empty()) {
        std::list<Mod> carry;
        carry.splice(carry.begin(), candidates, candidates.begin());
        size_t i = 0;
        for (; i < used && !buckets[i].empty(); i++) {
            mergeruns(buckets[i], carry);
            carry.swap(buckets[i]);
        }
        if (i == buckets.size())
            buckets.emplace_back();
        carry.swap(buckets[i]);
        if (i == used)
            used++;
    }
    for (size_t i = 1; i < used; i++)
        mergeruns(buckets[i], buckets[i - 1]);
    candidates.swap(buckets[used - 1]);
}

static std::string foldcase(const char* id)
{
    std::string key(id);
    for (char& c : key)
        c = static_cast<char>(asciilower(static_cast<unsigned char>(c)));
    return key;
}

// Resolves depth first with a stack of its own, so that a long chain of
// dependencies cannot exhaust the call stack. Identifiers are looked up by
// their folded form, which is the same test as the case-blind comparison.
void processdeps(std::vector<Mod>* install, std::list<Mod>* candidates, const Mod& m)
{
    std::unordered_set<std::string> installed;
    for (const Mod& done : *install)
        installed.insert(foldcase(done.mod));
    std::unordered_map<std::string, std::vector<std::list<Mod>::iterator>> offered;
    for (auto it = candidates->begin(); it != candidates->end(); ++it)
        offered[foldcase(it->mod)].push_back(it);

    std::deque<Mod> chain;      // the mods being resolved below m, innermost last
    std::vector<size_t> next;   // per level: the next depends entry to handle
    next.push_back(0);
    while (!next.empty()) {
        size_t level = next.size() - 1;
        const Mod& current = level == 0 ? m : chain.back();
        if (next[level] == current.depends.size()) {
            if (level > 0) {
                install->push_back(chain.back());
                installed.insert(foldcase(chain.back().mod));
                log("Added as dependency: %s\n", install->back().name);
                chain.pop_back();
            }
            next.pop_back();
            continue;
        }
        const char* d = current.depends[next[level]++];
        std::string key = foldcase(d);
        if (installed.count(key))
            continue;
        auto found = offered.find(key);
        if (found == offered.end()) {
            log("Warning: Unsatisfied dependency '%s'\n", d);
            continue;
        }
        // The first in candidate order is taken; every candidate equal to
        // it leaves the list with it.
        chain.push_back(*found->second.front());
        for (auto it : found->second)
            candidates->erase(it);
        offered.erase(found);
        next.push_back(0);
    }
}

void selectmods(std::vector<Mod>* install, std::list<Mod>& candidates)
{
    for (;;) {
        int k = showmenu(candidates);
        if (k < 0)
            return;
        if (static_cast<size_t>(k) >= candidates.size())
            continue;
        Mod pick(*std::next(candidates.begin(), k));
        candidates.remove(pick);
        log("Adding mod: %s\n", pick.name);
        processdeps(install, &candidates, pick);
        install->push_back(pick);
    }
}
