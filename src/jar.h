// Jar assembly: downloads the server jar and the mod archives and merges the
// mods' entries into "craftbukkit.jar".
#pragma once

#include <vector>

struct BukkitInfo;
struct Mod;

// Returns only when the jar has been written; every failure ends the run.
// The server jar is downloaded and merged as "craftbukkit.jar.part", which
// replaces "craftbukkit.jar" only when it is complete and takes the earlier
// jar's permission bits. The mod archives are removed once the jar is in
// place. A run that ends early, by a fatal report or by a signal, leaves
// an earlier jar as it was and removes every file it created.
void buildjar(const BukkitInfo* build, std::vector<Mod>& mods);

// ---- The steps of the merge, for the tests and the benchmark ---------------

#include <cstddef>
#include <cstdint>

typedef struct zip zip_t;

// Ends the run, before anything is downloaded, when a mod's filename holds a
// '/', is one of the program's own files, is an earlier mod's, or names a
// file that already exists in the current directory.
void checkfilenames(const std::vector<Mod>& mods);

// Whether the protect prefixes of the mods before MODS[P] keep NAME out of
// the jar: a prefix covers the names that begin with it, ignoring ASCII case.
// The plain rule, one comparison for every earlier prefix.
bool isprotected(const std::vector<Mod>& mods, size_t p, const char* name);

// The same answers from one index of every prefix of the install list: each
// prefix folded to ASCII lower case with the first mod that has it, looked
// up only at the lengths that occur. The index points into the mods'
// prefix strings, which must outlive it.
struct ProtectIndex {
    struct Slot {
        uint64_t hash;
        const char* prefix;  // null: an empty slot
        uint32_t length;
        uint32_t mod;        // the first mod with this prefix
    };
    std::vector<Slot> slots;              // open addressing
    std::vector<unsigned char> lengths;   // lengths[n]: some prefix has n bytes
    std::vector<uint64_t> filter;         // a bit for each prefix's hash, to pass over most names
                                          // without a visit to the slots
    size_t everything = SIZE_MAX;         // the first mod with an empty prefix
    size_t first = SIZE_MAX;              // the first mod with any prefix
};
void protectinit(ProtectIndex& index, const std::vector<Mod>& mods);
bool protectcovers(const ProtectIndex& index, size_t p, const char* name);

// The jar's entry names ignoring ASCII case: the answers of
// zip_name_locate(jar, name, ZIP_FL_NOCASE) in the C locale, the lowest index
// of the names equal to NAME, without a scan of every entry. Entries added to
// the jar go in with jarnameadd.
struct JarNames {
    zip_t* jar = nullptr;
    std::vector<uint32_t> slots;  // entry index + 1, or 0; open addressing
    size_t used = 0;
};
void jarnamesinit(JarNames& names, zip_t* jar);
int64_t jarnamelocate(const JarNames& names, const char* name);
void jarnameadd(JarNames& names, const char* name, int64_t index);

// Steps after the downloads: opens FILE, the downloaded server jar, merges
// every mod's downloaded archive into it in install order and writes the
// result under the same name, as a new file with the permission bits MODE
// (-1: a new file's under the umask); a file of the run's own (tansy.h)
// stays so. Reports name the file "craftbukkit.jar". When the write fails
// FILE is gone; the caller's fatal end must not rely on it.
void mergejar(const std::vector<Mod>& mods, const char* file, int mode = -1);
