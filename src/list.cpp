#include "list.h"

#include <cstdlib>
#include <cstring>

#include "mod.h"

// ---- Records ---------------------------------------------------------------

void vecdup(std::vector<char*>& dst, const std::vector<char*>& src)
{
    dst.reserve(src.size());
    for (const char* s : src)
        dst.push_back(strdup(s));
}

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
