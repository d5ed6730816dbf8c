// Jar assembly: downloads the server jar and the mod archives and merges the
// mods' entries into "craftbukkit.jar".
#pragma once

#include <vector>

struct BukkitInfo;
struct Mod;

// Returns only when the jar has been written; every failure ends the run.
void buildjar(const BukkitInfo* build, std::vector<Mod>& mods);

// ---- The steps of the merge, for the tests and the benchmark ---------------

#include <cstddef>
#include <cstdint>

typedef struct zip zip_t;

// Ends the run, before anything is downloaded, when a mod's filename holds a
// '/', is "craftbukkit.jar" or "ca-bundle.crt", or is an earlier mod's.
void checkfilenames(const std::vector<Mod>& mods);

// Whether the protect prefixes of the mods before MODS[P] keep NAME out of
// the jar: a prefix covers the names that begin with it, ignoring ASCII case.
bool isprotected(const std::vector<Mod>& mods, size_t p, const char* name);

// The jar's entry names ignoring case: the answers of
// zip_name_locate(jar, name, ZIP_FL_NOCASE), the lowest index of the names
// equal to NAME, without a scan of every entry. Entries added to the jar go in
// with jarnameadd.
struct JarNames {
    zip_t* jar = nullptr;
    std::vector<uint32_t> slots;  // entry index + 1, or 0; open addressing
    size_t used = 0;
};
void jarnamesinit(JarNames& names, zip_t* jar);
int64_t jarnamelocate(const JarNames& names, const char* name);
void jarnameadd(JarNames& names, const char* name, int64_t index);

// Steps after the downloads: opens "craftbukkit.jar", merges every mod's
// downloaded archive into it in install order and writes it.
void mergejar(const std::vector<Mod>& mods);
