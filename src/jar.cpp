// Jar assembly: every download first, then one merge of the mod archives into
// "craftbukkit.jar", written once when the jar is closed.
#include "jar.h"

#include <strings.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <list>

#include "list.h"
#include "mod.h"
#include "tansy.h"
#include "ui_curses.h"
#include "web.h"

static const char* const jarfile = "craftbukkit.jar";
static const char* const cabundle = "ca-bundle.crt";

// ---- File names ------------------------------------------------------------

// A mod's filename is created, merged and deleted in the current directory,
// so it must stay a plain name there, off the program's own files, and name
// one mod's archive only. The empty name, "." and ".." are left to the
// download, which cannot create them.
void checkfilenames(const std::vector<Mod>& mods)
{
    for (size_t p = 0; p < mods.size(); p++) {
        const Mod& m = mods[p];
        if (strchr(m.filename, '/'))
            realdie("jar.cpp", 82, "Mod %s has file name '%s', which is not a plain file name\n",
                    m.name, m.filename);
        if (strcmp(m.filename, jarfile) == 0 || strcmp(m.filename, cabundle) == 0)
            realdie("jar.cpp", 84, "Mod %s has file name '%s', which the program itself uses\n",
                    m.name, m.filename);
        for (size_t q = 0; q < p; q++)
            if (strcmp(mods[q].filename, m.filename) == 0)
                realdie("jar.cpp", 86, "Mods %s and %s have the same file name '%s'\n",
                        mods[q].name, m.name, m.filename);
    }
}

// ---- Protect prefixes ------------------------------------------------------

bool isprotected(const std::vector<Mod>& mods, size_t p, const char* name)
{
    for (size_t q = 0; q < p && q < mods.size(); q++)
        for (const char* prefix : mods[q].protect)
            if (strncasecmp(name, prefix, strlen(prefix)) == 0)
                return true;
    return false;
}

// ---- Names of the jar ------------------------------------------------------

// The hash folds each byte with tolower, as strcasecmp compares them, so two
// names that strcasecmp finds equal always share a hash.
static uint32_t namehash(const char* name)
{
    uint32_t h = 2166136261u;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(name); *s; s++) {
        h ^= static_cast<unsigned char>(tolower(*s));
        h *= 16777619u;
    }
    return h;
}

// The slot of NAME: the one that holds its entry, or the empty one that ends
// its probe sequence. Slots hold entry indexes only, and the names are read
// back from the jar, so the table costs four bytes a slot.
static size_t findslot(const JarNames& names, const char* name, uint32_t hash)
{
    size_t mask = names.slots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        uint32_t slot = names.slots[s];
        if (slot == 0)
            return s;
        const char* held = zip_get_name(names.jar, slot - 1, 0);
        if (held && strcasecmp(name, held) == 0)
            return s;
    }
}

static void growslots(JarNames& names)
{
    std::vector<uint32_t> old;
    old.swap(names.slots);
    names.slots.assign(old.empty() ? 64 : old.size() * 2, 0);
    size_t mask = names.slots.size() - 1;
    for (uint32_t slot : old) {
        if (slot == 0)
            continue;
        size_t s = namehash(zip_get_name(names.jar, slot - 1, 0)) & mask;
        while (names.slots[s] != 0)
            s = (s + 1) & mask;
        names.slots[s] = slot;
    }
}

void jarnamesinit(JarNames& names, zip_t* jar)
{
    names.jar = jar;
    names.slots.clear();
    names.used = 0;
    zip_int64_t n = zip_get_num_entries(jar, 0);
    size_t size = 64;
    while (size / 4 * 3 < static_cast<size_t>(n) + 1)
        size *= 2;
    names.slots.assign(size, 0);
    for (zip_int64_t i = 0; i < n; i++) {
        const char* name = zip_get_name(jar, i, 0);
        // zip_name_locate passes over an entry without a name, and of two
        // names equal ignoring case it finds the one with the lower index.
        if (name && jarnamelocate(names, name) < 0)
            jarnameadd(names, name, i);
    }
}

zip_int64_t jarnamelocate(const JarNames& names, const char* name)
{
    uint32_t slot = names.slots[findslot(names, name, namehash(name))];
    return slot == 0 ? -1 : static_cast<zip_int64_t>(slot) - 1;
}

void jarnameadd(JarNames& names, const char* name, zip_int64_t index)
{
    if ((names.used + 1) * 4 > names.slots.size() * 3)
        growslots(names);
    uint32_t& slot = names.slots[findslot(names, name, namehash(name))];
    if (slot != 0)
        return;  // the lower index keeps the name
    slot = static_cast<uint32_t>(index) + 1;
    names.used++;
}

// ---- The merge -------------------------------------------------------------

static zip_t* openarchive(const char* file, int line, const char* format)
{
    int error = 0;
    zip_t* archive = zip_open(file, ZIP_CHECKCONS, &error);
    if (!archive) {
        char text[256];
        zip_error_to_str(text, sizeof text, error, errno);
        realdie("jar.cpp", line, format, file, text);
    }
    return archive;
}

void mergejar(const std::vector<Mod>& mods)
{
    status("Building Bukkit jar: Preparing...");
    zip_t* jar = openarchive(jarfile, 39, "Could not open '%s' for writing: %s\n");
    JarNames names;
    jarnamesinit(names, jar);

    std::list<zip_t*> archives;
    for (size_t p = 0; p < mods.size(); p++) {
        const Mod& m = mods[p];
        status("Building Bukkit jar: %s", m.name);
        zip_t* archive = openarchive(m.filename, 49, "Could not open '%s' for reading: %s\n");
        archives.push_back(archive);

        zip_int64_t n = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < n; i++) {
            const char* name = zip_get_name(archive, i, 0);
            if (!name)
                realdie("jar.cpp", 68, "Could not read %s/%s: %s\n", m.filename, "",
                        zip_strerror(archive));
            if (isprotected(mods, p, name))
                continue;
            zip_int64_t found = jarnamelocate(names, name);
            zip_source_t* source = zip_source_zip(jar, archive, i, 0, 0, -1);
            if (!source)
                realdie("jar.cpp", 68, "Could not read %s/%s: %s\n", m.filename, name,
                        zip_strerror(jar));
            if (found < 0) {
                zip_int64_t added = zip_file_add(jar, name, source, 0);
                if (added < 0)
                    realdie("jar.cpp", 72, "Could not add %s: %s\n", name, zip_strerror(jar));
                jarnameadd(names, name, added);
            } else if (zip_file_replace(jar, found, source, 0) < 0) {
                realdie("jar.cpp", 75, "Could not replace %s: %s\n", name, zip_strerror(jar));
            }
        }
    }

    status("Building Bukkit jar: Done!");
    // The close writes the jar through a temporary file, so a failure leaves
    // the downloaded jar as it was.
    if (zip_close(jar) < 0)
        realdie("jar.cpp", 80, "Could not write '%s': %s\n", jarfile, zip_strerror(jar));
    for (zip_t* archive : archives)
        zip_close(archive);
}

// ---- Downloads -------------------------------------------------------------

static bool download(const std::vector<char*>& urls, const char* file)
{
    for (const char* url : urls)
        if (fetchurl(url, file) == 1)
            return true;
    return false;
}

void buildjar(const BukkitInfo* build, std::vector<Mod>& mods)
{
    checkfilenames(mods);

    status("Downloading files...");
    status("Downloading: Bukkit");
    if (!download(build->url, jarfile))
        realdie("jar.cpp", 23, "Could not download craftbukkit.jar from any URL\n");
    for (const Mod& m : mods) {
        status("Downloading: %s", m.name);
        if (!download(m.url, m.filename))
            realdie("jar.cpp", 31, "Could not download mod %s from any URL\n", m.name);
    }

    mergejar(mods);
}
