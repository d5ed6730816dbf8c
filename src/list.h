// The mod catalogue: the records of the fetched lists, the build list and the
// mod lists. The reading of a fetched YAML text is in yamltree.h.
#pragma once

#include <vector>

#include "yamltree.h"

struct Mod;

// Makes DST (empty) a deep copy of SRC: a new heap string for every element.
void vecdup(std::vector<char*>& dst, const std::vector<char*>& src);

// One server build of the build list.
struct BukkitInfo {
    char* version = nullptr;
    char* name = nullptr;        // the text in the build menu
    std::vector<char*> url;      // server jar addresses, in the order tried

    BukkitInfo() = default;
    BukkitInfo(const BukkitInfo& other);
    BukkitInfo& operator=(const BukkitInfo& other);
    ~BukkitInfo();
};

// One mod list that the metalist names.
struct ModList {
    char* name = nullptr;
    std::vector<char*> url;      // addresses of the list, in the order tried

    ModList() = default;
    ModList(const ModList& other);
    ModList& operator=(const ModList&) = delete;
    ~ModList();
};

// The build stage: fetches and reads the build list, shows the build menu and
// returns a copy of the chosen build. Never returns on failure.
BukkitInfo bukkitversion();

// The mod stage: fetches the metalist for VERSION and every mod list it names,
// runs the selection and appends the chosen mods to INSTALL in install order.
void modlist(std::vector<Mod>* install, const char* version);
