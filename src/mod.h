// One mod of a mod list, built from its mod entry.
#pragma once

#include <cstddef>
#include <list>
#include <vector>

struct YamlNode;

// The identifier comparison: ASCII upper-case letters count as lower-case,
// bytes compare as unsigned values, in every locale (strcasecmp would follow
// LC_CTYPE). idncmp compares at most N bytes.
int idcmp(const char* a, const char* b);
int idncmp(const char* a, const char* b, size_t n);
inline unsigned char asciilower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

struct Mod {
    char* mod;       // identifier, compared ignoring ASCII case
    char* name;      // display name
    char* author;
    char* desc;
    char* filename;  // local file of the downloaded archive
    std::vector<char*> url;      // download addresses, in the order tried
    std::vector<char*> depends;  // identifiers of the mods this one needs
    std::vector<char*> protect;  // entry-name prefixes later mods may not write

    // Reads ENTRY, one mod entry of the mod-list document DOC.
    Mod(const YamlNode& doc, const YamlNode& entry);
    Mod(const Mod& other);
    Mod& operator=(const Mod&) = delete;
    ~Mod();

    bool operator==(const Mod& other) const;
    bool operator<(const Mod& other) const;
};

// Sorts the candidate list by Mod::operator< with the bottom-up merge
// pattern that the menu order depends on (the relation is not a strict weak
// order, so the pattern decides the result).
void sortcandidates(std::list<Mod>& candidates);

// Appends to INSTALL, depth first, every mod that M needs and that INSTALL
// lacks, taking each out of CANDIDATES; warns about the ones no candidate has.
void processdeps(std::vector<Mod>* install, std::list<Mod>* candidates, const Mod& m);

// The selection: runs the mod menu over CANDIDATES until "Done", moving each
// pick with its dependencies into INSTALL.
void selectmods(std::vector<Mod>* install, std::list<Mod>& candidates);
