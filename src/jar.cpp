// Jar assembly: every download first, then one merge of the mod archives into
// the server jar, written once when the jar is closed and put in place of
// "craftbukkit.jar" only when it is complete.
#include "jar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <list>
#include <memory>

#include "list.h"
#include "mod.h"
#include "tansy.h"
#include "ui_curses.h"
#include "web.h"

static const char* const jarfile = "craftbukkit.jar";
static const char* const partfile = "craftbukkit.jar.part";
static const char* const cabundle = "ca-bundle.crt";

// ---- File names ------------------------------------------------------------

// A mod's filename is created, merged and deleted in the current directory,
// so it must stay a plain name there, off the program's own files and the
// operator's, and name one mod's archive only. The empty name, "." and ".."
// are left to the download, which cannot create them.
void checkfilenames(const std::vector<Mod>& mods)
{
    for (size_t p = 0; p < mods.size(); p++) {
        const Mod& m = mods[p];
        if (strchr(m.filename, '/'))
            realdie("jar.cpp", 82, "Mod %s has file name '%s', which is not a plain file name\n",
                    m.name, m.filename);
        if (strcmp(m.filename, jarfile) == 0 || strcmp(m.filename, partfile) == 0 ||
            strcmp(m.filename, cabundle) == 0)
            realdie("jar.cpp", 84, "Mod %s has file name '%s', which the program itself uses\n",
                    m.name, m.filename);
        for (size_t q = 0; q < p; q++)
            if (strcmp(mods[q].filename, m.filename) == 0)
                realdie("jar.cpp", 86, "Mods %s and %s have the same file name '%s'\n",
                        mods[q].name, m.name, m.filename);
        // lstat: a symbolic link is a file of the directory even when it
        // points nowhere, and the download would write through it.
        struct stat st;
        bool special =
            !*m.filename || strcmp(m.filename, ".") == 0 || strcmp(m.filename, "..") == 0;
        if (!special && lstat(m.filename, &st) == 0)
            realdie("jar.cpp", 88,
                    "Mod %s has file name '%s', which already exists in the current directory\n",
                    m.name, m.filename);
    }
}

// ---- Protect prefixes ------------------------------------------------------

bool isprotected(const std::vector<Mod>& mods, size_t p, const char* name)
{
    for (size_t q = 0; q < p && q < mods.size(); q++)
        for (const char* prefix : mods[q].protect)
            if (idncmp(name, prefix, strlen(prefix)) == 0)
                return true;
    return false;
}

// FNV-1a over the bytes folded to ASCII lower case, one byte at a time, so
// that a name's prefixes of every length hash on the way along it.
static const uint64_t hashstart = 14695981039346656037ull;

static inline uint64_t hashstep(uint64_t h, unsigned char c)
{
    return (h ^ asciilower(c)) * 1099511628211ull;
}

// The slot of the prefix of LENGTH bytes at TEXT: the one that holds it, or
// the empty one that ends its probe sequence.
static size_t protectslot(const ProtectIndex& index, const char* text, size_t length,
                          uint64_t hash)
{
    size_t mask = index.slots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const ProtectIndex::Slot& slot = index.slots[s];
        if (!slot.prefix ||
            (slot.hash == hash && slot.length == length && idncmp(slot.prefix, text, length) == 0))
            return s;
    }
}

// The filter's bit for a hash: taken from its high bits, which the slots'
// index does not use.
static inline size_t filterbit(const ProtectIndex& index, uint64_t hash)
{
    return static_cast<size_t>(hash >> 32) & (index.filter.size() * 64 - 1);
}

void protectinit(ProtectIndex& index, const std::vector<Mod>& mods)
{
    index = ProtectIndex();
    size_t count = 0;
    for (const Mod& m : mods)
        count += m.protect.size();
    size_t size = 16;
    while (size * 3 < count * 4)  // at most three quarters full
        size *= 2;
    index.slots.assign(size, ProtectIndex::Slot{0, nullptr, 0, 0});
    index.filter.assign(size / 4, 0);  // sixteen bits for each slot

    // The mods go in install order, so the first mod that holds a prefix
    // (in any letter case) is the one that stays in its slot.
    for (size_t q = 0; q < mods.size(); q++) {
        for (const char* prefix : mods[q].protect) {
            if (index.first == SIZE_MAX)
                index.first = q;
            size_t length = strlen(prefix);
            if (length == 0) {
                if (index.everything == SIZE_MAX)
                    index.everything = q;
                continue;
            }
            uint64_t h = hashstart;
            for (size_t k = 0; k < length; k++)
                h = hashstep(h, static_cast<unsigned char>(prefix[k]));
            ProtectIndex::Slot& slot = index.slots[protectslot(index, prefix, length, h)];
            if (slot.prefix)
                continue;
            slot = ProtectIndex::Slot{h, prefix, static_cast<uint32_t>(length),
                                      static_cast<uint32_t>(q)};
            size_t bit = filterbit(index, h);
            index.filter[bit / 64] |= uint64_t(1) << (bit % 64);
            if (index.lengths.size() <= length)
                index.lengths.resize(length + 1, 0);
            index.lengths[length] = 1;
        }
    }
}

bool protectcovers(const ProtectIndex& index, size_t p, const char* name)
{
    if (index.first >= p)
        return false;  // no mod before P has a prefix
    if (index.everything < p)
        return true;
    uint64_t h = hashstart;
    size_t longest = index.lengths.size();
    for (size_t n = 1; n < longest && name[n - 1]; n++) {
        h = hashstep(h, static_cast<unsigned char>(name[n - 1]));
        if (!index.lengths[n])
            continue;
        size_t bit = filterbit(index, h);
        if (!(index.filter[bit / 64] >> (bit % 64) & 1))
            continue;
        const ProtectIndex::Slot& slot = index.slots[protectslot(index, name, n, h)];
        if (slot.prefix && slot.mod < p)
            return true;
    }
    return false;
}

// ---- Names of the jar ------------------------------------------------------

// The hash folds each byte to ASCII lower case, as the comparison does, so
// two names that compare equal always share a hash.
static uint32_t namehash(const char* name)
{
    uint32_t h = 2166136261u;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(name); *s; s++) {
        h ^= asciilower(*s);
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
        if (held && idcmp(name, held) == 0)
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
        if (name)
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

// ---- The jar's file --------------------------------------------------------

// The jar as libzip reads and writes it. Reads come from the downloaded file
// through a buffer. The merged archive is written under the same name: the
// old file is unlinked and read on through its open descriptor, and a new
// one takes its name. So the jar never has a second name beside it, which a
// signal would leave behind, and libzip makes no temporary file of its own:
// the random name of one starts OpenSSL's generator, which takes over two
// megabytes, a third of the memory of a small merge.
namespace {
struct JarFile {
    const char* path;
    int mode = -1;               // of the archive written, or -1: as created
    int in = -1;                 // the archive being read
    int out = -1;                // the archive being written, once begun
    zip_uint64_t size = 0;       // of the archive read
    time_t mtime = 0;
    zip_uint64_t at = 0;         // read position
    std::unique_ptr<char[]> cache;  // bytes of the archive read from cachestart
    zip_uint64_t cachestart = 0;
    size_t cached = 0;
    std::vector<char> pending;   // bytes to be written at pendingstart
    zip_uint64_t pendingstart = 0;
    zip_uint64_t wat = 0;        // write position
    zip_uint64_t wend = 0;       // size of the archive written so far
    zip_error_t error;
};
}  // namespace

static const size_t jarbuffer = 64 * 1024;

static zip_int64_t jarfail(JarFile& f, int ze)
{
    zip_error_set(&f.error, ze, errno);
    return -1;
}

static bool jarflush(JarFile& f)
{
    const char* p = f.pending.data();
    size_t n = f.pending.size();
    zip_uint64_t off = f.pendingstart;
    while (n > 0) {
        ssize_t w = pwrite(f.out, p, n, static_cast<off_t>(off));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0) {
            zip_error_set(&f.error, ZIP_ER_WRITE, errno);
            f.pending.clear();
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        off += static_cast<zip_uint64_t>(w);
    }
    f.pending.clear();
    return true;
}

static zip_int64_t jarread(JarFile& f, char* data, zip_uint64_t len)
{
    if (f.at >= f.size)
        return 0;
    if (len > f.size - f.at)
        len = f.size - f.at;
    if (f.at < f.cachestart || f.at >= f.cachestart + f.cached) {
        if (len >= jarbuffer) {
            // A large read goes straight to the caller's buffer.
            ssize_t r;
            do
                r = pread(f.in, data, len, static_cast<off_t>(f.at));
            while (r < 0 && errno == EINTR);
            if (r < 0)
                return jarfail(f, ZIP_ER_READ);
            f.at += static_cast<zip_uint64_t>(r);
            return r;
        }
        ssize_t r;
        do
            r = pread(f.in, f.cache.get(), jarbuffer, static_cast<off_t>(f.at));
        while (r < 0 && errno == EINTR);
        if (r < 0)
            return jarfail(f, ZIP_ER_READ);
        f.cachestart = f.at;
        f.cached = static_cast<size_t>(r);
        if (r == 0)
            return 0;
    }
    size_t offset = static_cast<size_t>(f.at - f.cachestart);
    size_t n = f.cached - offset;
    if (n > len)
        n = static_cast<size_t>(len);
    memcpy(data, f.cache.get() + offset, n);
    f.at += n;
    return static_cast<zip_int64_t>(n);
}

static zip_int64_t jarwrite(JarFile& f, const char* data, zip_uint64_t len)
{
    // The buffer holds one run of bytes. libzip goes back to complete each
    // entry's local header once its data is written, so a write inside the
    // run, or at its end, stays in the buffer; one elsewhere sends it out.
    zip_uint64_t end = f.pendingstart + f.pending.size();
    if (!f.pending.empty() && (f.wat < f.pendingstart || f.wat > end) && !jarflush(f))
        return -1;
    if (f.pending.empty())
        f.pendingstart = end = f.wat;
    size_t offset = static_cast<size_t>(f.wat - f.pendingstart);
    size_t inside = static_cast<size_t>(std::min<zip_uint64_t>(len, end - f.wat));
    if (inside)
        memcpy(f.pending.data() + offset, data, inside);
    f.pending.insert(f.pending.end(), data + inside, data + len);
    f.wat += len;
    if (f.wat > f.wend)
        f.wend = f.wat;
    if (f.pending.size() >= jarbuffer && !jarflush(f))
        return -1;
    return static_cast<zip_int64_t>(len);
}

static zip_int64_t jarsource(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    JarFile& f = *static_cast<JarFile*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE |
               ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
    case ZIP_SOURCE_ACCEPT_EMPTY:
        return 0;  // an empty file is not an archive, as for any file
    case ZIP_SOURCE_OPEN:
        f.at = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return jarread(f, static_cast<char*>(data), len);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &f.error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = f.size;
        st->mtime = f.mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&f.error, data, len);
    case ZIP_SOURCE_SEEK: {
        zip_int64_t to = zip_source_seek_compute_offset(f.at, f.size, data, len, &f.error);
        if (to < 0)
            return -1;
        f.at = static_cast<zip_uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(f.at);
    case ZIP_SOURCE_BEGIN_WRITE: {
        int error = 0;
        {
            // The new file is the run's own from the moment it has the
            // name: no signal comes between the two.
            SignalsHeld held;
            if (unlink(f.path) == 0 || errno == ENOENT)
                f.out = open(f.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            error = errno;
            if (f.out >= 0) {
                renewondie(f.path, f.out);
                if (f.mode >= 0)
                    fchmod(f.out, static_cast<mode_t>(f.mode));
            }
        }
        if (f.out < 0) {
            errno = error;
            return jarfail(f, ZIP_ER_TMPOPEN);
        }
        f.pending.clear();
        f.pending.reserve(jarbuffer);
        f.wat = f.wend = 0;
        return 0;
    }
    case ZIP_SOURCE_WRITE:
        return jarwrite(f, static_cast<const char*>(data), len);
    case ZIP_SOURCE_SEEK_WRITE: {
        zip_int64_t to = zip_source_seek_compute_offset(f.wat, f.wend, data, len, &f.error);
        if (to < 0)
            return -1;
        f.wat = static_cast<zip_uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(f.wat);
    case ZIP_SOURCE_COMMIT_WRITE: {
        bool flushed = jarflush(f);
        int closed = close(f.out);
        f.out = -1;
        if (!flushed)
            return -1;
        if (closed != 0)
            return jarfail(f, ZIP_ER_WRITE);
        return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
        // The old archive has no name any more: nothing is left rather
        // than a part of an archive.
        close(f.out);
        f.out = -1;
        f.pending.clear();
        unlink(f.path);
        return 0;
    case ZIP_SOURCE_REMOVE:
        if (unlink(f.path) != 0)
            return jarfail(f, ZIP_ER_REMOVE);
        return 0;
    case ZIP_SOURCE_FREE:
        if (f.out >= 0)
            close(f.out);
        close(f.in);
        zip_error_fini(&f.error);
        delete &f;
        return 0;
    default:
        zip_error_set(&f.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Opens the jar as zip_open(FILE, ZIP_CHECKCONS) would, ending the run with
// the same report and library text when it cannot.
static zip_t* openjar(const char* file, int mode)
{
    int ze = ZIP_ER_OK, se = 0;
    zip_t* jar = nullptr;
    JarFile* f = new JarFile();
    f->path = file;
    f->mode = mode;
    zip_error_init(&f->error);
    struct stat st;
    f->in = open(file, O_RDONLY | O_CLOEXEC);
    // The mode is set on the descriptors already open, which read and write
    // on whatever it is.
    if (f->in >= 0 && mode >= 0)
        fchmod(f->in, static_cast<mode_t>(mode));
    if (f->in < 0 || fstat(f->in, &st) != 0) {
        ze = errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN;
        se = errno;
        if (f->in >= 0)
            close(f->in);
        delete f;
    } else {
        f->size = static_cast<zip_uint64_t>(st.st_size);
        f->mtime = st.st_mtime;
        f->cache.reset(new char[jarbuffer]);
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_function_create(jarsource, f, &error);
        if (!source) {
            close(f->in);
            delete f;
        } else if (!(jar = zip_open_from_source(source, ZIP_CHECKCONS, &error))) {
            zip_source_free(source);
        }
        ze = zip_error_code_zip(&error);
        se = zip_error_code_system(&error);
        zip_error_fini(&error);
    }
    if (!jar) {
        char text[256];
        zip_error_to_str(text, sizeof text, ze, se);
        realdie("jar.cpp", 39, "Could not open '%s' for writing: %s\n", jarfile, text);
    }
    return jar;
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

static bool isstored(zip_t* archive, zip_int64_t i)
{
    zip_stat_t st;
    return zip_stat_index(archive, i, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_METHOD) &&
           st.comp_method == ZIP_CM_STORE;
}

void mergejar(const std::vector<Mod>& mods, const char* file, int mode)
{
    status("Building Bukkit jar: Preparing...");
    zip_t* jar = openjar(file, mode);
    JarNames names;
    jarnamesinit(names, jar);
    ProtectIndex protect;
    protectinit(protect, mods);
    // For each entry of the jar: whether the data it ends up with is stored
    // in its mod archive.
    std::vector<char> stored(static_cast<size_t>(zip_get_num_entries(jar, 0)), 0);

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
            if (protectcovers(protect, p, name))
                continue;
            zip_int64_t index = jarnamelocate(names, name);
            zip_source_t* source = zip_source_zip(jar, archive, i, 0, 0, -1);
            if (!source)
                realdie("jar.cpp", 68, "Could not read %s/%s: %s\n", m.filename, name,
                        zip_strerror(jar));
            if (index < 0) {
                index = zip_file_add(jar, name, source, 0);
                if (index < 0)
                    realdie("jar.cpp", 72, "Could not add %s: %s\n", name, zip_strerror(jar));
                jarnameadd(names, name, index);
                stored.resize(static_cast<size_t>(index) + 1, 0);
            } else if (zip_file_replace(jar, index, source, 0) < 0) {
                realdie("jar.cpp", 75, "Could not replace %s: %s\n", name, zip_strerror(jar));
            }
            stored[static_cast<size_t>(index)] = isstored(archive, i);
        }
    }

    // libzip deflates every entry whose method is left at its default; data
    // that a mod archive stores is copied as stored instead. The method is
    // set once, for the data each entry ends up with: set on an entry that
    // a later mod replaces, it would stay and make libzip inflate that mod's
    // data. Should it fail, the entry is deflated as it would have been.
    for (size_t index = 0; index < stored.size(); index++)
        if (stored[index])
            zip_set_file_compression(jar, index, ZIP_CM_STORE, 0);

    status("Building Bukkit jar: Done!");
    if (zip_close(jar) < 0)
        realdie("jar.cpp", 80, "Could not write '%s': %s\n", jarfile, zip_strerror(jar));
    for (zip_t* archive : archives)
        zip_close(archive);
}

// ---- Signals ---------------------------------------------------------------

// From the first download on, an interrupt, a quit, a termination or a
// hang-up removes the run's own files (tansy.h) and then takes its usual
// course: the handler that was there before (curses' own restores the
// terminal) or the default end. A signal that was ignored stays ignored.
static const int runsignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
static const size_t runsignalcount = sizeof runsignals / sizeof runsignals[0];
static struct sigaction runsaved[runsignalcount];
static bool runcaught[runsignalcount];

static void removefiles(int sig)
{
    int saved = errno;
    removerunfiles();
    for (size_t k = 0; k < runsignalcount; k++)
        if (runsignals[k] == sig)
            sigaction(sig, &runsaved[k], nullptr);
    raise(sig);  // delivered to the old handler once this one returns
    errno = saved;
}

static void catchsignals()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = removefiles;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : runsignals)
        sigaddset(&action.sa_mask, sig);
    for (size_t k = 0; k < runsignalcount; k++) {
        runcaught[k] = false;
        if (sigaction(runsignals[k], nullptr, &runsaved[k]) != 0)
            continue;
        if (!(runsaved[k].sa_flags & SA_SIGINFO) && runsaved[k].sa_handler == SIG_IGN)
            continue;
        runcaught[k] = sigaction(runsignals[k], &action, nullptr) == 0;
    }
}

static void restoresignals()
{
    for (size_t k = 0; k < runsignalcount; k++)
        if (runcaught[k])
            sigaction(runsignals[k], &runsaved[k], nullptr);
}

// ---- Downloads -------------------------------------------------------------

// Whatever stands at the part file's name (a file, a link, a FIFO: never
// what it points to) is an earlier run's left-over or planted there; it goes
// before anything is downloaded. A directory cannot go, and ends the run.
static void clearpart()
{
    if (unlink(partfile) != 0 && errno != ENOENT)
        realdie("jar.cpp", 92, "Could not remove '%s': %s\n", partfile, strerror(errno));
}

// The permission bits of the earlier jar, which the new one takes, or -1
// when there is no earlier jar or it is not a regular file (a link is
// replaced by the new jar, and says nothing of the mode it should have).
static int earliermode()
{
    struct stat st;
    if (lstat(jarfile, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int>(st.st_mode & 0777);
}

// Tries each of URLS in turn into FILE. The file is created on the first
// try, as a new file of the run's own; later tries write it again from its
// start.
static bool download(const std::vector<char*>& urls, const char* file, const char* shown)
{
    int fd = -1;
    bool done = false;
    for (const char* url : urls) {
        if (fd < 0) {
            SignalsHeld held;  // the run's own from its creation on
            fd = fetchfile(file, shown);
            removeondie(file, fd);
        }
        if (fetchurl(url, fd, shown) == 1) {
            done = true;
            break;
        }
    }
    if (fd >= 0)
        close(fd);
    return done;
}

void buildjar(const BukkitInfo* build, std::vector<Mod>& mods)
{
    checkfilenames(mods);
    clearpart();
    int mode = earliermode();

    status("Downloading files...");
    status("Downloading: Bukkit");
    catchsignals();
    if (!download(build->url, partfile, jarfile))
        realdie("jar.cpp", 23, "Could not download craftbukkit.jar from any URL\n");
    for (const Mod& m : mods) {
        status("Downloading: %s", m.name);
        if (!download(m.url, m.filename, m.filename))
            realdie("jar.cpp", 31, "Could not download mod %s from any URL\n", m.name);
    }

    mergejar(mods, partfile, mode);
    int renamed, error;
    {
        SignalsHeld held;  // the jar is the run's to remove until it has its name
        renamed = rename(partfile, jarfile);
        error = errno;
        if (renamed == 0)
            keepondie(partfile);
    }
    if (renamed != 0)
        realdie("jar.cpp", 90, "Could not write '%s': %s\n", jarfile, strerror(error));
    // The archives are merged and of no more use; they go while a signal
    // would still remove them.
    for (const Mod& m : mods)
        removerunfile(m.filename);
    restoresignals();
}
