// Jar assembly: the downloads, the merge of the mod archives into
// "craftbukkit.jar" and its fatal reports, checked on the files left in a
// scratch directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "jar.h"
#include "list.h"
#include "mod.h"

namespace fs = std::filesystem;

// The test binary is linked with --wrap for status (see jar.cmake): every
// status text of the units passes here on its way to the test double, so a
// test can look at the directory at the moment a step is shown.
static std::function<void(const std::string&)> onstatus;

// rename is wrapped too: ONRENAME runs once the merged jar has its name. So
// is unlink: ONUNLINK runs after each.
static std::function<void()> onrename;
static std::function<void(const char*)> onunlink;

extern "C" int __real_unlink(const char* path);
extern "C" int __wrap_unlink(const char* path)
{
    int result = __real_unlink(path);
    int saved = errno;
    if (onunlink)
        onunlink(path);
    errno = saved;
    return result;
}

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_rename(const char* from, const char* to)
{
    int result = __real_rename(from, to);
    int saved = errno;
    if (onrename)
        onrename();
    errno = saved;
    return result;
}

extern "C" void __real__Z6statusPKcz(const char* format, ...);
extern "C" void __wrap__Z6statusPKcz(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    char text[4096];
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (onstatus)
        onstatus(text);
    __real__Z6statusPKcz("%s", text);
}

namespace {

// ---- Archives --------------------------------------------------------------

struct Entry {
    std::string name;
    std::string data;
    bool operator==(const Entry& o) const { return name == o.name && data == o.data; }
};
using Entries = std::vector<Entry>;

std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << "{\"" << e.name << "\", " << e.data.size() << " bytes \""
               << e.data.substr(0, 40) << "\"}";
}

uint32_t crc32of(const std::string& data)
{
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(std::string& out, unsigned v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A zip archive of stored entries, byte for byte, in the order given. Written
// by hand so that a test can hold what a tool would refuse to write, such as
// a name that occurs twice. FLAGS is the general purpose bit field of every
// entry (0x800: the names are UTF-8).
std::string ziparchive(const Entries& entries, unsigned flags = 0)
{
    std::string out, cdir;
    for (const Entry& e : entries) {
        uint32_t offset = out.size(), crc = crc32of(e.data), size = e.data.size();
        std::string common;
        put16(common, flags);
        put16(common, 0);       // stored
        put16(common, 0);       // time
        put16(common, 0x21);    // date: 1980-01-01
        put32(common, crc);
        put32(common, size);
        put32(common, size);
        put16(common, e.name.size());
        put16(common, 0);       // extra field
        put32(out, 0x04034b50);
        put16(out, 20);
        out += common + e.name + e.data;
        put32(cdir, 0x02014b50);
        put16(cdir, 20);
        put16(cdir, 20);
        cdir += common;
        put16(cdir, 0);         // comment
        put16(cdir, 0);         // disk
        put16(cdir, 0);         // internal attributes
        put32(cdir, 0);         // external attributes
        put32(cdir, offset);
        cdir += e.name;
    }
    uint32_t cdiroffset = out.size();
    out += cdir;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, entries.size());
    put16(out, entries.size());
    put32(out, cdir.size());
    put32(out, cdiroffset);
    put16(out, 0);
    return out;
}

std::string readfile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writefile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The entries of an archive in index order: the names as stored, the data
// as the library reads it.
Entries entriesof(const std::string& path)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
    EXPECT_NE(z, nullptr) << path << " is not a consistent archive (" << error << ")";
    Entries entries;
    if (!z)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); i++) {
        zip_stat_t st;
        zip_stat_index(z, i, 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, i, 0);
        EXPECT_NE(f, nullptr);
        if (f) {
            EXPECT_EQ(zip_fread(f, &data[0], st.size), zip_int64_t(st.size));
            zip_fclose(f);
        }
        entries.push_back({zip_get_name(z, i, ZIP_FL_ENC_RAW), data});
    }
    zip_discard(z);
    return entries;
}

std::vector<std::string> listdir()
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("."))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Matches exactly TEXT, as a death test's expected standard error.
std::string exactly(const std::string& text)
{
    std::string re = "^";
    for (char c : text) {
        if (strchr("\\^$.|?*+()[]{}", c))
            re += '\\';
        re += c;
    }
    return re + "$";
}

// A scratch directory as the current directory of every test.
class JarFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        char tmpl[] = "/tmp/jar_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override
    {
        onstatus = nullptr;
        onrename = nullptr;
        onunlink = nullptr;
        fs::current_path(old);
        fs::remove_all(dir);
    }
    fs::path dir, old;
};

// ---- The jar's names -------------------------------------------------------

// The index answers as zip_name_locate(..., ZIP_FL_NOCASE) does for every
// name, before and after entries are added: the lowest index of the names
// equal ignoring case, names in CP437 read as libzip converts them.
TEST_F(JarFiles, NameIndexAnswersAsTheLibrary)
{
    Entries jar = {{"A.txt", "1"},    {"a.TXT", "2"},      {"Dir/", ""},   {"dir/x", "3"},
                   {"DIR/X", "4"},    {"\x8e.txt", "5"},   {"\x84.txt", "6"},
                   {"", "7"},         {"[a]", "8"},        {"{A}", "9"},  {"Z", "10"}};
    writefile("jar.zip", ziparchive(jar));
    int error = 0;
    zip_t* z = zip_open("jar.zip", ZIP_CHECKCONS, &error);
    ASSERT_NE(z, nullptr);
    JarNames names;
    jarnamesinit(names, z);

    std::vector<std::string> queries = {"a.txt", "A.TXT", "a.txt ", "dir/", "DIR/", "dir",
                                        "Dir/X", "dir/x", "\u00c4.txt", "\u00e4.txt",
                                        "\u00c4.TXT", "", "[A]", "{a}", "z", "zz", "new",
                                        "NEW/", "New/File", "\u00e4.TXT"};
    auto compare = [&](const char* when) {
        for (const std::string& q : queries)
            EXPECT_EQ(jarnamelocate(names, q.c_str()),
                      zip_name_locate(z, q.c_str(), ZIP_FL_NOCASE))
                << when << ": '" << q << "'";
    };
    compare("as opened");

    // Entries added in the merge, some under a name equal to an earlier one
    // ignoring case (which the merge replaces instead, but the index must
    // still keep the lower index), and enough of them to grow the table.
    std::vector<std::string> added = {"new", "NEW/", "New/File", "\u00e4.TXT"};
    for (int i = 0; i < 300; i++)
        added.push_back("gen/" + std::to_string(i) + (i % 2 ? "/A" : "/a"));
    for (const std::string& name : added) {
        zip_source_t* s = zip_source_buffer(z, "x", 1, 0);
        zip_int64_t index = zip_file_add(z, name.c_str(), s, 0);
        ASSERT_GE(index, 0) << name;
        jarnameadd(names, name.c_str(), index);
        queries.push_back(name);
        queries.push_back("GEN/" + name.substr(name.find('/') + 1));
    }
    compare("after the adds");
    zip_discard(z);
}

// ---- The job ---------------------------------------------------------------

const std::string mirror = "http://files.tansy.example/";

BukkitInfo buildof(const std::vector<std::string>& urls)
{
    BukkitInfo build;
    build.version = strdup("1.0");
    build.name = strdup("Build 1.0");
    for (const std::string& u : urls)
        build.url.push_back(strdup(u.c_str()));
    return build;
}

// The mods of a mod-list document's "mods" sequence, in their order.
std::vector<Mod> modsof(const std::string& yaml)
{
    std::vector<Mod> mods;
    yamlread(yaml.c_str(), [&](const YamlNode& doc) {
        for (const YamlNode* entry : yamlitems(yamlkey(doc, "mods")))
            mods.emplace_back(doc, *entry);
    });
    return mods;
}

// A mod entry named NAME whose archive FILE is served at the mirror.
std::string modentry(const std::string& name, const std::string& file,
                     const std::string& more = "")
{
    return "  - {mod: " + name + ", name: " + name + ", desc: d, url: '" + mirror + file +
           "', filename: '" + file + "'" + more + "}\n";
}

void serve(const std::string& file, const std::string& bytes)
{
    fake::files[mirror + file] = bytes;
}

// Serves the server jar and the mods' archives, then runs the whole job.
class JarJob : public JarFiles {
protected:
    void run(const std::string& mods)
    {
        serve("craftbukkit.jar", serverjar);
        BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
        std::vector<Mod> list = modsof("mods:\n" + mods);
        buildjar(&build, list);
    }
    std::string serverjar;
};

// ---- The merge -------------------------------------------------------------

// Replacements keep the jar's place and spelling and take the mod's data;
// new names go to the end in the mod's spelling; directories are entries like
// any other; a later mod's entry wins over an earlier one's.
TEST_F(JarJob, MergesModsInOrderIntoTheJar)
{
    serverjar = ziparchive({{"META-INF/", ""},
                            {"META-INF/MANIFEST.MF", "jar manifest"},
                            {"Plugin.YML", "jar plugin"},
                            {"org/", ""},
                            {"org/Server.class", "jar server"},
                            {"Config.TXT", "jar config"}});
    serve("a.zip", ziparchive({{"meta-inf/", "A dir"},
                               {"plugin.yml", "A plugin"},
                               {"config.txt", "A config"},
                               {"a/", ""},
                               {"a/Main.class", "A main"}}));
    serve("b.zip", ziparchive({{"PLUGIN.yml", "B plugin"}, {"A/main.CLASS", "B main"}, {"b.txt", "B"}}));
    run(modentry("Alpha", "a.zip") + modentry("Beta", "b.zip"));

    EXPECT_EQ(entriesof("craftbukkit.jar"), (Entries{{"META-INF/", "A dir"},
                                                     {"META-INF/MANIFEST.MF", "jar manifest"},
                                                     {"Plugin.YML", "B plugin"},
                                                     {"org/", ""},
                                                     {"org/Server.class", "jar server"},
                                                     {"Config.TXT", "A config"},
                                                     {"a/", ""},
                                                     {"a/Main.class", "B main"},
                                                     {"b.txt", "B"}}));
    EXPECT_EQ(fake::statuses, (std::vector<std::string>{
                                  "Downloading files...", "Downloading: Bukkit",
                                  "Downloading: Alpha", "Downloading: Beta",
                                  "Building Bukkit jar: Preparing...", "Building Bukkit jar: Alpha",
                                  "Building Bukkit jar: Beta", "Building Bukkit jar: Done!"}));
    EXPECT_EQ(fake::fetched, (std::vector<std::string>{mirror + "craftbukkit.jar", mirror + "a.zip",
                                                       mirror + "b.zip"}));
    // The archives go once the jar is in place.
    EXPECT_EQ(listdir(), (std::vector<std::string>{"craftbukkit.jar"}));
}

// Only earlier mods' prefixes count, as plain text ignoring case; an earlier
// mod's own entries under its prefix are merged, and the first mod may
// replace anything of the server jar.
TEST_F(JarJob, ProtectPrefixesKeepLaterModsOut)
{
    serverjar = ziparchive({{"lib/Shared/jar.txt", "jar"}, {"b/x", "jar b"}});
    serve("a.zip", ziparchive({{"lib/Shared/jar.txt", "A"}, {"lib/Shared/own.txt", "A own"}}));
    serve("b.zip", ziparchive({{"lib/shared/own.txt", "B"},      // covered, other case
                               {"LIB/SHARED/new.txt", "B"},      // covered, not in the jar
                               {"lib/SharedStuff/z", "B"},       // merely begins with it
                               {"lib/Share", "B share"},         // stops short of it
                               {"lib/Sharex/y", "B sharex"},     // differs within it
                               {"b/x", "B b"}}));                // B's own prefix
    serve("c.zip", ziparchive({{"b/x", "C b"},                  // B's prefix
                               {"B", "C B"},                     // shorter than "b/"
                               {"lib/shared", "C"},              // A's prefix
                               {"c/x", "C c"}}));
    run(modentry("Alpha", "a.zip", ", protect: [lib/Shared]") +
        modentry("Beta", "b.zip", ", protect: [b/]") + modentry("Gamma", "c.zip", ", protect: ['']"));

    EXPECT_EQ(entriesof("craftbukkit.jar"), (Entries{{"lib/Shared/jar.txt", "A"},
                                                     {"b/x", "B b"},
                                                     {"lib/Shared/own.txt", "A own"},
                                                     {"lib/Share", "B share"},
                                                     {"lib/Sharex/y", "B sharex"},
                                                     {"B", "C B"},
                                                     {"c/x", "C c"}}));
}

// Prefixes of several lengths in one mod, the shorter first: each covers
// what begins with it, the longer one too.
TEST_F(JarJob, PrefixesOfIncreasingLength)
{
    serverjar = ziparchive({{"xyz/config.yml", "jar config"}});
    serve("a.zip", ziparchive({{"a", "A"}}));
    serve("b.zip", ziparchive({{"xyz/config.yml", "B config"},
                               {"ab", "B ab"},
                               {"xy", "B xy"},
                               {"XYZ", "B XYZ"},
                               {"b", "B"}}));
    run(modentry("Alpha", "a.zip", ", protect: [ab, xyz]") + modentry("Beta", "b.zip"));

    EXPECT_EQ(entriesof("craftbukkit.jar"),
              (Entries{{"xyz/config.yml", "jar config"}, {"a", "A"}, {"xy", "B xy"}, {"b", "B"}}));
}

// An empty prefix covers every name: the later mods are still downloaded,
// opened and shown, and add nothing. An archive without entries adds nothing.
TEST_F(JarJob, EmptyPrefixAndEmptyArchive)
{
    serverjar = ziparchive({{"x", "jar"}});
    serve("a.zip", ziparchive({}));
    serve("b.zip", ziparchive({{"x", "B"}, {"b", "B"}}));
    serve("c.zip", ziparchive({{"x", "C"}, {"c", "C"}}));
    run(modentry("Alpha", "a.zip") + modentry("Beta", "b.zip", ", protect: ['']") +
        modentry("Gamma", "c.zip"));

    EXPECT_EQ(entriesof("craftbukkit.jar"), (Entries{{"x", "B"}, {"b", "B"}}));
    EXPECT_EQ(std::vector<std::string>(fake::statuses.begin() + 6, fake::statuses.end()),
              (std::vector<std::string>{"Building Bukkit jar: Alpha", "Building Bukkit jar: Beta",
                                        "Building Bukkit jar: Gamma", "Building Bukkit jar: Done!"}));
}

// Names equal ignoring case within one archive, or within the jar: the
// lowest index is the one found, so the first spelling stays.
TEST_F(JarJob, NamesThatDifferOnlyInCase)
{
    serverjar = ziparchive({{"X.txt", "jar 1"}, {"x.txt", "jar 2"}});
    serve("a.zip", ziparchive({{"Foo.txt", "A 1"}, {"foo.TXT", "A 2"}, {"x.TXT", "A x"}}));
    run(modentry("Alpha", "a.zip"));

    EXPECT_EQ(entriesof("craftbukkit.jar"),
              (Entries{{"X.txt", "A x"}, {"x.txt", "jar 2"}, {"Foo.txt", "A 2"}}));
}

// Nothing to merge: the jar is opened and closed unchanged.
TEST_F(JarJob, EmptyInstallListLeavesTheJarAsDownloaded)
{
    serverjar = ziparchive({{"b", "1"}, {"a", "2"}});
    run("");

    EXPECT_EQ(readfile("craftbukkit.jar"), serverjar);
    EXPECT_EQ(fake::statuses,
              (std::vector<std::string>{"Downloading files...", "Downloading: Bukkit",
                                        "Building Bukkit jar: Preparing...",
                                        "Building Bukkit jar: Done!"}));
    EXPECT_EQ(listdir(), (std::vector<std::string>{"craftbukkit.jar"}));
}

// Each entry reaches the jar with its mod archive's method: compressed data
// byte for byte, nothing decompressed or compressed again, and stored data
// stored, also when a later mod replaces an entry with data of the other
// kind.
TEST_F(JarJob, EntriesKeepTheirMethodAndBytes)
{
    serverjar = ziparchive({{"data.bin", "jar"}, {"old.txt", "jar old"}});
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += std::to_string(i * 7919 % 10007) + (i % 13 ? " " : "\n");
    auto make = [&](const char* path, const std::vector<std::pair<const char*, int>>& entries) {
        int error = 0;
        zip_t* z = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, method] : entries) {
            std::string data = text + path + "/" + name;  // compressible, each its own
            zip_source_t* source = zip_source_buffer(z, strdup(data.c_str()), data.size(), 1);
            zip_int64_t i = zip_file_add(z, name, source, 0);
            zip_set_file_compression(z, i, method, 1);
        }
        ASSERT_EQ(zip_close(z), 0);
    };
    make("alpha.zip", {{"DATA.bin", ZIP_CM_DEFLATE},   // replaces the jar's stored entry
                       {"new.bin", ZIP_CM_DEFLATE},
                       {"stored.txt", ZIP_CM_STORE},
                       {"old.txt", ZIP_CM_STORE},      // then deflated by Beta
                       {"twice.txt", ZIP_CM_STORE},    // added, then deflated by Beta
                       {"back.txt", ZIP_CM_DEFLATE}}); // added, then stored by Beta
    make("beta.zip",
         {{"old.txt", ZIP_CM_DEFLATE}, {"twice.txt", ZIP_CM_DEFLATE}, {"back.txt", ZIP_CM_STORE}});
    serve("a.zip", readfile("alpha.zip"));
    serve("b.zip", readfile("beta.zip"));
    std::string alpha = readfile("alpha.zip"), beta = readfile("beta.zip");
    fs::remove("alpha.zip");
    fs::remove("beta.zip");
    run(modentry("Alpha", "a.zip") + modentry("Beta", "b.zip"));
    // The archives are gone with the run; the served bytes come back to
    // compare with.
    EXPECT_EQ(listdir(), std::vector<std::string>{"craftbukkit.jar"});
    writefile("a.zip", alpha);
    writefile("b.zip", beta);

    auto raw = [](const char* path, const char* name) {
        int error = 0;
        zip_t* z = zip_open(path, ZIP_RDONLY, &error);
        zip_stat_t st;
        zip_stat(z, name, ZIP_FL_NOCASE, &st);
        std::string data(st.comp_size, '\0');
        zip_file_t* f = zip_fopen(z, name, ZIP_FL_NOCASE | ZIP_FL_COMPRESSED);
        zip_fread(f, &data[0], data.size());
        zip_fclose(f);
        zip_discard(z);
        return std::make_pair(st.comp_method, data);
    };
    struct Expected {
        const char* name;
        const char* from;  // the archive whose bytes the jar must hold
    };
    for (const Expected& e : {Expected{"data.bin", "a.zip"}, {"new.bin", "a.zip"},
                              {"stored.txt", "a.zip"}, {"old.txt", "b.zip"},
                              {"twice.txt", "b.zip"}, {"back.txt", "b.zip"}}) {
        auto copied = raw("craftbukkit.jar", e.name), original = raw(e.from, e.name);
        EXPECT_EQ(copied.first, original.first) << e.name;
        EXPECT_TRUE(copied.second == original.second) << e.name;
    }
    EXPECT_EQ(raw("craftbukkit.jar", "stored.txt").first, ZIP_CM_STORE);
    EXPECT_EQ(entriesof("craftbukkit.jar"),
              (Entries{{"data.bin", text + "alpha.zip/DATA.bin"},
                       {"old.txt", text + "beta.zip/old.txt"},
                       {"new.bin", text + "alpha.zip/new.bin"},
                       {"stored.txt", text + "alpha.zip/stored.txt"},
                       {"twice.txt", text + "beta.zip/twice.txt"},
                       {"back.txt", text + "beta.zip/back.txt"}}));
}

// ---- Protect prefixes ------------------------------------------------------

// A list of mods with the given protect prefixes and nothing else.
std::vector<Mod> protecting(const std::vector<std::vector<std::string>>& prefixes)
{
    std::string yaml = "mods:\n";
    for (size_t q = 0; q < prefixes.size(); q++)
        yaml += "  - {mod: m" + std::to_string(q) + ", name: M, desc: d, url: [], filename: f}\n";
    std::vector<Mod> mods = modsof(yaml);
    for (size_t q = 0; q < prefixes.size(); q++)
        for (const std::string& prefix : prefixes[q])
            mods[q].protect.push_back(strdup(prefix.c_str()));
    return mods;
}

// The index of every prefix answers as the plain rule does, and both answer
// as the rule says: only earlier mods count, case is ASCII case, a prefix is
// plain text, an empty prefix covers every name and a longer one none.
TEST(Protect, IndexAnswersAsThePlainRule)
{
    struct Case {
        std::vector<std::vector<std::string>> prefixes;  // of each mod
        size_t p;                                        // the mod of the entry
        std::string name;
        bool covered;
    };
    const std::vector<std::vector<std::string>> shared = {{"lib/Shared"}, {}};
    std::vector<Case> cases = {
        {shared, 1, "lib/Shared/x", true},
        {shared, 1, "LIB/SHARED/X", true},
        {shared, 1, "lib/Shared", true},            // the whole name
        {shared, 1, "lib/SharedStuff", true},       // plain text, not path parts
        {shared, 1, "lib/Share", false},            // stops short of it
        {shared, 1, "lib/Sharex/y", false},         // differs within it
        {shared, 0, "lib/Shared/x", false},         // its own prefix
        {{{}, {"b/"}, {}}, 1, "b/x", false},
        {{{}, {"b/"}, {}}, 2, "B/x", true},
        {{{}, {"b/"}, {}}, 2, "B", false},          // longer than the name
        {{{""}, {}}, 1, "anything", true},          // the empty prefix
        {{{""}, {}}, 1, "", true},
        {{{""}, {}}, 0, "anything", false},
        {{{}, {""}, {"x"}}, 1, "anything", false},
        {{{"ab", "xyz"}, {}}, 1, "xyz/config.yml", true},  // prefixes growing in length
        {{{"ab", "xyz"}, {}}, 1, "ab", true},
        {{{"ab", "xyz"}, {}}, 1, "xy", false},
        {{{}, {"abc"}, {"ABC"}, {}}, 1, "abcd", false},
        {{{}, {"abc"}, {"ABC"}, {}}, 2, "AbCd", true},  // the first mod that has it counts
        {{{}, {"ABC"}, {"abc", ""}, {}}, 3, "zzz", true},
        {{{"[a]", "@"}, {}}, 1, "{A}", false},      // only letters fold
        {{{"[a]", "@"}, {}}, 1, "`x", false},
        {{{"[a]", "@"}, {}}, 1, "[A]x", true},
        {{{"\xc9"}, {}}, 1, "\xe9.txt", false},     // Latin-1 letters do not fold
        {{{"\xc9"}, {}}, 1, "\xc9.txt", true},
        {{{"\xc3\x89"}, {}}, 1, "\xc3\xa9.txt", false},  // nor UTF-8 ones
        {{{"a/b/c/d"}, {"x", "ab/c"}, {}}, 2, "AB/CD", true},
        {{{"a/b/c/d"}, {"x", "ab/c"}, {}}, 2, "a/b/c", false},
        {{{"a/b/c/d"}, {"x", "ab/c"}, {}}, 2, "a/b/c/D/e", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in mod " + std::to_string(c.p));
        std::vector<Mod> mods = protecting(c.prefixes);
        ProtectIndex index;
        protectinit(index, mods);
        EXPECT_EQ(isprotected(mods, c.p, c.name.c_str()), c.covered);
        EXPECT_EQ(protectcovers(index, c.p, c.name.c_str()), c.covered);
    }

    // Many prefixes of a small alphabet, in both cases and over several
    // mods, against every short name: the index agrees with the plain rule
    // for every mod.
    const std::string letters = "aB/";
    std::vector<std::vector<std::string>> prefixes(6);
    uint32_t seed = 7;
    for (int k = 0; k < 120; k++) {
        seed = seed * 1103515245u + 12345u;
        std::string prefix;
        for (uint32_t n = (seed >> 16) % 6, r = seed >> 8; n > 0; n--, r /= 3) {
            char c = letters[r % 3];
            prefix += (r & 8) ? char(toupper(c)) : c;
        }
        if (!prefix.empty() || k == 100)
            prefixes[(seed >> 4) % 6].push_back(prefix);
    }
    std::vector<Mod> mods = protecting(prefixes);
    ProtectIndex index;
    protectinit(index, mods);
    std::vector<std::string> names = {""};
    for (size_t from = 0; names.back().size() < 5; ) {
        size_t to = names.size();
        for (size_t k = from; k < to; k++)
            for (char c : std::string("aAbB/x"))
                names.push_back(names[k] + c);
        from = to;
    }
    int disagreements = 0;
    for (size_t p = 0; p <= mods.size(); p++)
        for (const std::string& name : names)
            disagreements +=
                isprotected(mods, p, name.c_str()) != protectcovers(index, p, name.c_str());
    EXPECT_EQ(disagreements, 0);
}

// The comparisons fold ASCII letters only, in every locale: under Latin-1,
// where the C library's case folding takes "\xc9" (É) for "\xe9" (é), they
// are two names, and a prefix "\xc9" does not cover a name that begins
// with the byte 0xe9 (here the first byte of a Chinese letter in UTF-8).
TEST_F(JarJob, FoldingIsAsciiInALatin1Locale)
{
    if (!setlocale(LC_CTYPE, "fr_FR.ISO-8859-1"))
        GTEST_SKIP() << "no fr_FR.ISO-8859-1 locale on this machine";
    struct Restore {
        ~Restore() { setlocale(LC_CTYPE, "C"); }
    } restore;
    ASSERT_EQ(tolower(0xc9), 0xe9) << "the locale does not fold Latin-1 letters";

    std::vector<Mod> mods = protecting({{"\xc9"}, {}});
    ProtectIndex index;
    protectinit(index, mods);
    for (const char* name : {"\xe9.txt", "\xe9\x80\x80.txt"}) {
        EXPECT_FALSE(isprotected(mods, 1, name)) << name;
        EXPECT_FALSE(protectcovers(index, 1, name)) << name;
    }

    // Valid UTF-8 names: the library hands them over as they are (names in
    // no valid UTF-8 it reads as CP437).
    serverjar = ziparchive({{"\xc3\x89.txt", "jar"}});                      // É.txt
    serve("a.zip", ziparchive({{"\xc3\xa9.txt", "A"}}));                    // é.txt
    serve("b.zip", ziparchive({{"\xe9\x80\x80.txt", "B"}, {"\xc9\x80.txt", "B covered"}}));
    serve("craftbukkit.jar", serverjar);
    BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
    std::vector<Mod> list =
        modsof("mods:\n" + modentry("Alpha", "a.zip") + modentry("Beta", "b.zip"));
    list[0].protect.push_back(strdup("\xc9"));
    buildjar(&build, list);

    EXPECT_EQ(entriesof("craftbukkit.jar"),
              (Entries{{"\xc3\x89.txt", "jar"}, {"\xc3\xa9.txt", "A"}, {"\xe9\x80\x80.txt", "B"}}));
}

// Each download tries its URLs in turn; the failed attempt is in the log.
TEST_F(JarFiles, DownloadsTryEachUrlInTurn)
{
    std::string jar = ziparchive({{"a", "jar"}});
    serve("second.jar", jar);
    serve("good.zip", ziparchive({{"a", "mod"}}));
    BukkitInfo build = buildof({mirror + "first.jar", mirror + "second.jar"});
    std::vector<Mod> mods = modsof("mods:\n  - {mod: a, name: Alpha, desc: d, filename: a.zip, url: ['" +
                                   mirror + "bad.zip', '" + mirror + "good.zip']}\n");
    buildjar(&build, mods);

    EXPECT_EQ(fake::fetched, (std::vector<std::string>{mirror + "first.jar", mirror + "second.jar",
                                                       mirror + "bad.zip", mirror + "good.zip"}));
    EXPECT_NE(fake::logtext.find("Could not fetch URL '" + mirror + "first.jar' to file 'craftbukkit.jar'\n"),
              std::string::npos) << fake::logtext;
    EXPECT_NE(fake::logtext.find("Could not fetch URL '" + mirror + "bad.zip' to file 'a.zip'\n"),
              std::string::npos) << fake::logtext;
    EXPECT_EQ(entriesof("craftbukkit.jar"), (Entries{{"a", "mod"}}));
}

// ---- Fatal reports ---------------------------------------------------------

struct Fatal {
    const char* what;
    std::string mods;                 // the mod entries
    std::string report;               // the whole of standard error
    std::vector<std::string> left;    // the files left in the directory
};

// The reports before and during the downloads. Every file that the run
// created goes: the archives downloaded so far, what failed attempts wrote
// and the server jar's part file.
TEST_F(JarFiles, DownloadReports)
{
    const std::string jar = ziparchive({{"a", "jar"}});
    std::vector<Fatal> cases = {
        {"a build without URLs", "",
         "Error at jar.cpp:23: Could not download craftbukkit.jar from any URL\n", {}},
        {"a build whose URLs all fail", "",
         "Error at jar.cpp:23: Could not download craftbukkit.jar from any URL\n", {}},
        {"a mod without URLs",
         modentry("Alpha", "a.zip") + "  - {mod: b, name: Beta, desc: d, url: [], filename: b.zip}\n",
         "Error at jar.cpp:31: Could not download mod Beta from any URL\n", {}},
        {"a mod whose URLs all fail",
         "  - {mod: b, name: Beta, desc: d, url: ['" + mirror + "x', '" + mirror + "y'], filename: b.zip}\n" +
             modentry("Alpha", "a.zip"),
         "Error at jar.cpp:31: Could not download mod Beta from any URL\n", {}},
        {"an empty file name", modentry("Alpha", "a.zip") + modentry("Beta", ""),
         "Error at web.cpp:90: Could not open file '' for writing: No such file or directory\n",
         {}},
        {"the file name '.'", modentry("Beta", "."),
         "Error at web.cpp:90: Could not open file '.' for writing: File exists\n", {}},
        {"the file name '..'", modentry("Beta", ".."),
         "Error at web.cpp:90: Could not open file '..' for writing: File exists\n", {}},
    };
    for (size_t k = 0; k < cases.size(); k++) {
        const Fatal& c = cases[k];
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator("."))
            fs::remove(e.path());
        fake::files.clear();
        serve("a.zip", ziparchive({{"a", "A"}}));
        serve("craftbukkit.jar", jar);
        serve("", ziparchive({}));
        serve(".", ziparchive({}));
        serve("..", ziparchive({}));
        std::vector<std::string> urls;
        if (k == 1)
            urls = {mirror + "gone.jar", mirror + "also-gone.jar"};  // both write the part file
        else if (k > 1)
            urls = {mirror + "craftbukkit.jar"};
        BukkitInfo build = buildof(urls);
        std::vector<Mod> mods = modsof("mods:\n" + c.mods);
        EXPECT_EXIT(buildjar(&build, mods), ::testing::ExitedWithCode(1), exactly(c.report));
        EXPECT_EQ(listdir(), c.left);
    }
}

// A mod's file name that would leave the current directory, overwrite the
// program's own files or another mod's archive is refused before anything
// is downloaded.
TEST_F(JarFiles, UnsafeFileNamesAreRefusedFirst)
{
    std::vector<Fatal> cases = {
        {"a directory part", modentry("Alpha", "a.zip") + modentry("Beta", "plugins/b.zip"),
         "Error at jar.cpp:82: Mod Beta has file name 'plugins/b.zip', which is not a plain file name\n", {}},
        {"an absolute path", modentry("Beta", "/tmp/b.zip"),
         "Error at jar.cpp:82: Mod Beta has file name '/tmp/b.zip', which is not a plain file name\n", {}},
        {"a trailing slash", modentry("Beta", "b/"),
         "Error at jar.cpp:82: Mod Beta has file name 'b/', which is not a plain file name\n", {}},
        {"the server jar", modentry("Beta", "craftbukkit.jar"),
         "Error at jar.cpp:84: Mod Beta has file name 'craftbukkit.jar', which the program itself uses\n", {}},
        {"the server jar's part file", modentry("Beta", "craftbukkit.jar.part"),
         "Error at jar.cpp:84: Mod Beta has file name 'craftbukkit.jar.part', which the program itself uses\n", {}},
        {"the certificate bundle", modentry("Beta", "ca-bundle.crt"),
         "Error at jar.cpp:84: Mod Beta has file name 'ca-bundle.crt', which the program itself uses\n", {}},
        {"another mod's archive",
         modentry("Alpha", "a.zip") + modentry("Beta", "b.zip") + modentry("Gamma", "a.zip"),
         "Error at jar.cpp:86: Mods Alpha and Gamma have the same file name 'a.zip'\n", {}},
        {"the archive of the mod just before",
         modentry("Alpha", "a.zip") + modentry("Beta", "b.zip") + modentry("Gamma", "b.zip"),
         "Error at jar.cpp:86: Mods Beta and Gamma have the same file name 'b.zip'\n", {}},
    };
    for (const Fatal& c : cases) {
        SCOPED_TRACE(c.what);
        serve("craftbukkit.jar", ziparchive({}));
        BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
        std::vector<Mod> mods = modsof("mods:\n" + c.mods);
        EXPECT_EXIT(buildjar(&build, mods), ::testing::ExitedWithCode(1), exactly(c.report));
        EXPECT_EQ(listdir(), std::vector<std::string>{});
    }
    // Names that differ only in case are two files.
    serve("craftbukkit.jar", ziparchive({}));
    serve("a.zip", ziparchive({{"a", "a"}}));
    serve("A.zip", ziparchive({{"b", "A"}}));
    serve("CraftBukkit.jar", ziparchive({{"c", "C"}}));
    BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
    std::vector<Mod> mods =
        modsof("mods:\n" + modentry("Alpha", "a.zip") + modentry("Beta", "A.zip") +
               modentry("Gamma", "CraftBukkit.jar"));
    buildjar(&build, mods);
    EXPECT_EQ(entriesof("craftbukkit.jar"), (Entries{{"a", "a"}, {"b", "A"}, {"c", "C"}}));
}

// A mod's archive never takes the place of a file that is already there,
// whatever kind of file it is; the run ends before anything is downloaded,
// and the refusals of the names the program keeps to itself come first.
TEST_F(JarFiles, ExistingFilesAreNeverOverwritten)
{
    struct Case {
        const char* what;
        std::string mods;
        std::string report;
    };
    const std::string notes = "my notes\n\x01\xff kept as they are\n";
    std::vector<Case> cases = {
        {"the operator's notes", modentry("Alpha", "a.zip") + modentry("Notes", "notes.txt"),
         "Error at jar.cpp:88: Mod Notes has file name 'notes.txt', which already exists in the current directory\n"},
        {"a link that points nowhere", modentry("Link", "link.zip"),
         "Error at jar.cpp:88: Mod Link has file name 'link.zip', which already exists in the current directory\n"},
        {"a directory", modentry("Plugins", "plugins"),
         "Error at jar.cpp:88: Mod Plugins has file name 'plugins', which already exists in the current directory\n"},
        {"the earlier server jar", modentry("Alpha", "a.zip") + modentry("Jar", "craftbukkit.jar"),
         "Error at jar.cpp:84: Mod Jar has file name 'craftbukkit.jar', which the program itself uses\n"},
        {"the first mod's name first", modentry("Notes", "notes.txt") + modentry("Beta", "b/c"),
         "Error at jar.cpp:88: Mod Notes has file name 'notes.txt', which already exists in the current directory\n"},
    };
    writefile("notes.txt", notes);
    writefile("craftbukkit.jar", "earlier jar");
    ASSERT_EQ(symlink("nowhere", "link.zip"), 0);
    fs::create_directory("plugins");
    const std::vector<std::string> before = listdir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serve("craftbukkit.jar", ziparchive({}));
        serve("a.zip", ziparchive({{"a", "A"}}));
        for (const char* name : {"notes.txt", "link.zip", "plugins", "b/c"})
            serve(name, ziparchive({{"x", "overwritten"}}));
        BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
        std::vector<Mod> mods = modsof("mods:\n" + c.mods);
        EXPECT_EXIT(buildjar(&build, mods), ::testing::ExitedWithCode(1), exactly(c.report));
        EXPECT_EQ(listdir(), before);
        EXPECT_EQ(readfile("notes.txt"), notes);
        EXPECT_EQ(readfile("craftbukkit.jar"), "earlier jar");
        EXPECT_TRUE(fs::is_empty("plugins"));
        EXPECT_FALSE(fs::exists("nowhere"));
    }
}

// The reports of the merge. An earlier craftbukkit.jar stays as it was, and
// the downloaded server jar and every archive go.
TEST_F(JarFiles, MergeReports)
{
    const std::string jar = ziparchive({{"a", "jar"}});
    std::vector<Fatal> cases = {
        {"a server jar that is not an archive", "", "Error at jar.cpp:39: Could not open 'craftbukkit.jar' for writing: Not a zip archive\n", {}},
        {"an empty server jar", "", "Error at jar.cpp:39: Could not open 'craftbukkit.jar' for writing: Not a zip archive\n", {}},
        {"a mod archive that is not an archive", "", "Error at jar.cpp:49: Could not open 'b.zip' for reading: Not a zip archive\n", {}},
        {"a name twice in one archive", "", "Error at jar.cpp:49: Could not open 'b.zip' for reading: File already exists\n", {}},
        {"a server jar whose local header disagrees with its central directory", "",
         "Error at jar.cpp:39: Could not open 'craftbukkit.jar' for writing: Zip archive inconsistent\n", {}},
    };
    // The same archive with the local header's name changed ("a" to "b"),
    // which only a consistency check sees.
    std::string inconsistent = jar;
    ASSERT_EQ(inconsistent[30], 'a');
    inconsistent[30] = 'b';
    std::vector<std::pair<std::string, std::string>> served = {
        {"<html>Not found</html>", ziparchive({{"b", "B"}})},
        {"", ziparchive({{"b", "B"}})},
        {jar, "<html>Not found</html>"},
        {jar, ziparchive({{"b", "1"}, {"c", "2"}, {"b", "3"}})},
        {inconsistent, ziparchive({{"b", "B"}})},
    };
    for (size_t k = 0; k < cases.size(); k++) {
        SCOPED_TRACE(cases[k].what);
        for (const auto& e : fs::directory_iterator("."))
            fs::remove(e.path());
        writefile("craftbukkit.jar", "earlier jar");
        serve("craftbukkit.jar", served[k].first);
        serve("a.zip", ziparchive({{"a", "A"}}));
        serve("b.zip", served[k].second);
        serve("c.zip", ziparchive({{"c", "C"}}));
        BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
        std::vector<Mod> mods = modsof("mods:\n" + modentry("Alpha", "a.zip") + modentry("Beta", "b.zip") +
                                       modentry("Gamma", "c.zip"));
        EXPECT_EXIT(buildjar(&build, mods), ::testing::ExitedWithCode(1), exactly(cases[k].report));
        EXPECT_EQ(listdir(), (std::vector<std::string>{"craftbukkit.jar"}));
        EXPECT_EQ(readfile("craftbukkit.jar"), "earlier jar");
    }
}

// "Building Bukkit jar: Done!" is on the status line while the jar is
// written: when it shows, the part file still holds the server jar as it was
// downloaded, and an earlier craftbukkit.jar is still there, until the
// merged jar takes its place.
TEST_F(JarJob, DoneIsShownBeforeTheJarIsWritten)
{
    serverjar = ziparchive({{"a", "jar"}});
    serve("a.zip", ziparchive({{"a", "A"}, {"b", "B"}}));
    writefile("craftbukkit.jar", "earlier jar");
    std::string part, earlier;
    onstatus = [&](const std::string& text) {
        if (text == "Building Bukkit jar: Done!") {
            part = readfile("craftbukkit.jar.part");
            earlier = readfile("craftbukkit.jar");
        }
    };
    run(modentry("Alpha", "a.zip"));

    EXPECT_EQ(part, serverjar);
    EXPECT_EQ(earlier, "earlier jar");
    EXPECT_EQ(entriesof("craftbukkit.jar"), (Entries{{"a", "A"}, {"b", "B"}}));
    EXPECT_EQ(listdir(), (std::vector<std::string>{"craftbukkit.jar"}));
}

// A jar that cannot be written (here: past the limit of a file's size) ends
// the run after "Building Bukkit jar: Done!" has been shown, whether the
// limit is reached in the first block that the jar sends out or in its last;
// the earlier jar stays as it was and nothing is left beside it.
TEST_F(JarFiles, JarThatCannotBeWritten)
{
    const std::string jar = ziparchive({{"a", "jar"}});
    std::string mods;
    uint32_t seed = 1;
    std::vector<std::pair<std::string, std::string>> archives;
    for (const char* name : {"a", "b", "c"}) {
        std::string noise(40000, '\0');  // data that does not compress
        for (char& c : noise)
            c = char((seed = seed * 1103515245u + 12345u) >> 24);
        archives.emplace_back(std::string(name) + ".zip", ziparchive({{name, noise}}));
        mods += modentry(name, std::string(name) + ".zip");
    }
    auto serveall = [&] {
        serve("craftbukkit.jar", jar);
        for (const auto& [file, bytes] : archives)
            serve(file, bytes);
    };
    BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
    std::vector<Mod> list = modsof("mods:\n" + mods);

    // The size of the merged jar, from a run without a limit.
    serveall();
    buildjar(&build, list);
    const off_t size = static_cast<off_t>(fs::file_size("craftbukkit.jar"));
    const off_t block = 64 * 1024;
    ASSERT_GT(size, 2 * block - 16 * 1024) << "the jar must be written in more than one block";

    struct Limit {
        const char* what;
        rlim_t bytes;
    };
    for (const Limit& l : {Limit{"in the first block", 64000},
                           Limit{"in the last block", static_cast<rlim_t>(size - 100)}}) {
        SCOPED_TRACE(l.what);
        for (const auto& e : fs::directory_iterator("."))
            fs::remove(e.path());
        writefile("craftbukkit.jar", "earlier jar");
        serveall();
        auto limited = [&] {
            // Each status text on standard error as it is shown, with the
            // state of the part file at "Done!".
            onstatus = [&](const std::string& text) {
                fprintf(stderr, "status: %s\n", text.c_str());
                if (text == "Building Bukkit jar: Done!")
                    fprintf(stderr, "part file %s\n",
                            readfile("craftbukkit.jar.part") == jar ? "as downloaded" : "changed");
            };
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {l.bytes, l.bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
            buildjar(&build, list);
        };
        EXPECT_EXIT(limited(), ::testing::ExitedWithCode(1),
                    exactly("status: Downloading files...\n"
                            "status: Downloading: Bukkit\n"
                            "status: Downloading: a\n"
                            "status: Downloading: b\n"
                            "status: Downloading: c\n"
                            "status: Building Bukkit jar: Preparing...\n"
                            "status: Building Bukkit jar: a\n"
                            "status: Building Bukkit jar: b\n"
                            "status: Building Bukkit jar: c\n"
                            "status: Building Bukkit jar: Done!\n"
                            "part file as downloaded\n"
                            "Error at jar.cpp:80: Could not write 'craftbukkit.jar': Write error: File too large\n"));
        EXPECT_EQ(listdir(), (std::vector<std::string>{"craftbukkit.jar"}));
        EXPECT_EQ(readfile("craftbukkit.jar"), "earlier jar");
    }
}

// The merged jar takes the place of craftbukkit.jar last of all; when it
// cannot (here a directory holds the name), the run ends and the part file
// and the archives go.
TEST_F(JarFiles, JarThatCannotTakeItsPlace)
{
    serve("craftbukkit.jar", ziparchive({{"a", "jar"}}));
    serve("a.zip", ziparchive({{"a", "A"}}));
    fs::create_directory("craftbukkit.jar");
    BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
    std::vector<Mod> mods = modsof("mods:\n" + modentry("Alpha", "a.zip"));
    EXPECT_EXIT(buildjar(&build, mods), ::testing::ExitedWithCode(1),
                exactly("Error at jar.cpp:90: Could not write 'craftbukkit.jar': Is a directory\n"));
    EXPECT_EQ(listdir(), (std::vector<std::string>{"craftbukkit.jar"}));
    EXPECT_TRUE(fs::is_empty("craftbukkit.jar"));
}

// From the first download on, an interrupt, a quit, a termination or a
// hang-up removes every file that the run created and then takes its
// course: the handler that was there before, or the default end. An ignored
// signal stays ignored, and the handlers are given back when the jar is
// done. A signal that comes once the merged jar has taken its place leaves
// that jar and removes the archives.
TEST_F(JarFiles, SignalsRemoveThePartFile)
{
    const std::string server = ziparchive({{"a", "jar"}});
    serve("craftbukkit.jar", server);
    serve("a.zip", ziparchive({{"a", "A"}}));
    serve("b.zip", ziparchive({{"b", "B"}}));
    BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
    std::vector<Mod> mods = modsof("mods:\n" + modentry("Alpha", "a.zip") + modentry("Beta", "b.zip"));
    writefile("craftbukkit.jar", "earlier jar");
    auto raisewhen = [](int sig, const std::string& shown) {
        onstatus = [=](const std::string& text) {
            if (text == shown) {
                if (!fs::exists("craftbukkit.jar.part"))
                    _exit(9);  // too early to tell
                raise(sig);
            }
        };
    };
    const std::string merged = "merged";
    struct Moment {
        std::string when;         // a status text, or "renamed"
        std::string there;        // what the run has made by then
        std::string jar;          // craftbukkit.jar afterwards
    };
    const std::vector<Moment> moments = {
        {"Downloading: Alpha", "craftbukkit.jar.part", "earlier jar"},
        {"Downloading: Beta", "a.zip craftbukkit.jar.part", "earlier jar"},
        {"Building Bukkit jar: Done!", "a.zip b.zip craftbukkit.jar.part", "earlier jar"},
        {"renamed", "a.zip b.zip", merged},
    };
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        for (const Moment& m : moments) {
            SCOPED_TRACE(m.when);
            auto interrupted = [&] {
                signal(sig, SIG_DFL);
                // The files of the run at that moment, to show it is the one.
                auto said = [&] {
                    std::string names;
                    for (const std::string& name : listdir())
                        if (name != "craftbukkit.jar")
                            names += (names.empty() ? "" : " ") + name;
                    fprintf(stderr, "%s\n", names.c_str());
                };
                if (m.when == "renamed") {
                    onrename = [=] {
                        said();
                        raise(sig);
                    };
                } else {
                    raisewhen(sig, m.when);
                    auto raising = onstatus;
                    onstatus = [=](const std::string& text) {
                        if (text == m.when)
                            said();
                        raising(text);
                    };
                }
                buildjar(&build, mods);
            };
            EXPECT_EXIT(interrupted(), ::testing::KilledBySignal(sig), exactly(m.there + "\n"));
            EXPECT_EQ(listdir(), std::vector<std::string>{"craftbukkit.jar"});
            if (m.jar == merged)
                EXPECT_EQ(entriesof("craftbukkit.jar"), (Entries{{"a", "A"}, {"b", "B"}}));
            else
                EXPECT_EQ(readfile("craftbukkit.jar"), m.jar);
            writefile("craftbukkit.jar", "earlier jar");
        }
    }

    // A handler of the program's own (curses installs one) runs after the
    // run's files have gone.
    auto handled = [&] {
        signal(SIGTERM, [](int) {
            const char* text = access("craftbukkit.jar.part", F_OK) == 0 || access("a.zip", F_OK) == 0
                                   ? "files left\n"
                                   : "files gone\n";
            ssize_t ignored = write(2, text, strlen(text));
            (void)ignored;
            _exit(3);
        });
        raisewhen(SIGTERM, "Downloading: Beta");
        buildjar(&build, mods);
    };
    EXPECT_EXIT(handled(), ::testing::ExitedWithCode(3), exactly("files gone\n"));
    EXPECT_EQ(listdir(), std::vector<std::string>{"craftbukkit.jar"});
    EXPECT_EQ(readfile("craftbukkit.jar"), "earlier jar");

    // Ignored, the signal changes nothing; afterwards the old handlers are
    // back.
    auto ignored = [&] {
        signal(SIGHUP, SIG_IGN);
        void (*mine)(int) = [](int) {};
        signal(SIGINT, mine);
        raisewhen(SIGHUP, "Downloading: Alpha");
        buildjar(&build, mods);
        struct sigaction now;
        sigaction(SIGINT, nullptr, &now);
        fprintf(stderr, "%s, SIGINT handler %s\n",
                entriesof("craftbukkit.jar") == Entries{{"a", "A"}, {"b", "B"}} ? "merged" : "not merged",
                now.sa_handler == mine ? "given back" : "not given back");
        exit(0);
    };
    EXPECT_EXIT(ignored(), ::testing::ExitedWithCode(0), exactly("merged, SIGINT handler given back\n"));
    EXPECT_EQ(listdir(), std::vector<std::string>{"craftbukkit.jar"});
}

// ---- The files of a run ----------------------------------------------------

// What stands at the part file's name goes before the download, and only
// the name: a link's target, however it was planted, is never written.
TEST_F(JarFiles, WhateverHoldsThePartFileNameGoes)
{
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const std::string target = "the operator's file\n";
    const std::vector<Case> cases = {
        {"an earlier run's part file", [] { writefile("craftbukkit.jar.part", "half a jar"); }},
        {"a link to a file elsewhere",
         [] { ASSERT_EQ(symlink("elsewhere/target", "craftbukkit.jar.part"), 0); }},
        {"a link to a directory", [] { ASSERT_EQ(symlink("elsewhere", "craftbukkit.jar.part"), 0); }},
        {"a link that points nowhere",
         [] { ASSERT_EQ(symlink("elsewhere/none", "craftbukkit.jar.part"), 0); }},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("craftbukkit.jar.part", 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator("."))
            fs::remove_all(e.path());
        fs::create_directory("elsewhere");
        writefile("elsewhere/target", target);
        c.plant();
        serve("craftbukkit.jar", ziparchive({{"a", "jar"}}));
        serve("a.zip", ziparchive({{"b", "A"}}));
        BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
        std::vector<Mod> mods = modsof("mods:\n" + modentry("Alpha", "a.zip"));
        buildjar(&build, mods);

        EXPECT_EQ(listdir(), (std::vector<std::string>{"craftbukkit.jar", "elsewhere"}));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("craftbukkit.jar")));
        EXPECT_EQ(entriesof("craftbukkit.jar"), (Entries{{"a", "jar"}, {"b", "A"}}));
        EXPECT_EQ(readfile("elsewhere/target"), target);
        std::vector<std::string> there;
        for (const auto& e : fs::directory_iterator("elsewhere"))
            there.push_back(e.path().filename().string());
        EXPECT_EQ(there, std::vector<std::string>{"target"});
    }
}

// A directory at the part file's name cannot go: the run ends before
// anything is shown or downloaded, and leaves it as it is.
TEST_F(JarFiles, DirectoryAtThePartFileName)
{
    serve("craftbukkit.jar", ziparchive({{"a", "jar"}}));
    serve("a.zip", ziparchive({{"b", "A"}}));
    fs::create_directory("craftbukkit.jar.part");
    writefile("craftbukkit.jar.part/inside", "kept");
    writefile("craftbukkit.jar", "earlier jar");
    BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
    std::vector<Mod> mods = modsof("mods:\n" + modentry("Alpha", "a.zip"));
    auto shown = [&] {
        onstatus = [](const std::string& text) { fprintf(stderr, "status: %s\n", text.c_str()); };
        buildjar(&build, mods);
    };
    EXPECT_EXIT(shown(), ::testing::ExitedWithCode(1),
                exactly("Error at jar.cpp:92: Could not remove 'craftbukkit.jar.part': Is a directory\n"));
    EXPECT_EQ(listdir(), (std::vector<std::string>{"craftbukkit.jar", "craftbukkit.jar.part"}));
    EXPECT_EQ(readfile("craftbukkit.jar.part/inside"), "kept");
    EXPECT_EQ(readfile("craftbukkit.jar"), "earlier jar");
}

// The merged jar is written as a new file under the part file's name. A link
// planted there after the old one has gone is not followed: the write fails,
// the link stays (it is not the run's) and its target is untouched.
TEST_F(JarFiles, MergedJarIsNotWrittenThroughALink)
{
    serve("craftbukkit.jar", ziparchive({{"a", "jar"}}));
    serve("a.zip", ziparchive({{"b", "A"}}));
    writefile("target", "the operator's file\n");
    writefile("craftbukkit.jar", "earlier jar");
    BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
    std::vector<Mod> mods = modsof("mods:\n" + modentry("Alpha", "a.zip"));
    auto planted = [&] {
        bool merging = false;
        onstatus = [&](const std::string& text) { merging = text == "Building Bukkit jar: Done!"; };
        onunlink = [&](const char* path) {
            if (merging && strcmp(path, "craftbukkit.jar.part") == 0) {
                merging = false;
                ssize_t ignored = symlink("target", "craftbukkit.jar.part");
                (void)ignored;
            }
        };
        buildjar(&build, mods);
    };
    EXPECT_EXIT(planted(), ::testing::ExitedWithCode(1),
                exactly("Error at jar.cpp:80: Could not write 'craftbukkit.jar': "
                        "Failure to create temporary file: File exists\n"));
    EXPECT_EQ(listdir(), (std::vector<std::string>{"craftbukkit.jar", "craftbukkit.jar.part", "target"}));
    EXPECT_TRUE(fs::is_symlink("craftbukkit.jar.part"));
    EXPECT_EQ(readfile("target"), "the operator's file\n");
    EXPECT_EQ(readfile("craftbukkit.jar"), "earlier jar");
}

// The new jar takes the permission bits of the earlier one, whether or not
// the merge writes it anew; without an earlier regular file it has a new
// file's mode under the umask. An earlier jar that is a link is replaced by
// the new jar, and what it points to is left as it was.
TEST_F(JarFiles, NewJarTakesTheEarlierJarsMode)
{
    struct Case {
        const char* what;
        std::function<void()> earlier;
        mode_t umask;
        bool mods;
        mode_t mode;  // of the new jar
    };
    auto jarof = [](mode_t mode) {
        return [mode] {
            writefile("craftbukkit.jar", "earlier jar");
            ASSERT_EQ(chmod("craftbukkit.jar", mode), 0);
        };
    };
    const std::vector<Case> cases = {
        {"0640", jarof(0640), 022, true, 0640},
        {"0600 and no mod to merge", jarof(0600), 022, false, 0600},
        {"0755 under a umask that would take more", jarof(0755), 077, true, 0755},
        {"0444, which no one may write", jarof(0444), 022, true, 0444},
        {"0640 with the set-group-ID bit", jarof(02640), 022, true, 0640},
        {"none, umask 022", [] {}, 022, true, 0644},
        {"none, umask 027", [] {}, 027, true, 0640},
        {"none and no mod to merge, umask 027", [] {}, 027, false, 0640},
        {"a link to a jar of mode 0600",
         [] {
             writefile("elsewhere.jar", "linked jar");
             ASSERT_EQ(chmod("elsewhere.jar", 0600), 0);
             ASSERT_EQ(symlink("elsewhere.jar", "craftbukkit.jar"), 0);
         },
         022, true, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator("."))
            fs::remove(e.path());
        c.earlier();
        mode_t saved = umask(c.umask);
        serve("craftbukkit.jar", ziparchive({{"a", "jar"}}));
        serve("a.zip", ziparchive({{"b", "A"}}));
        BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
        std::vector<Mod> mods = modsof("mods:\n" + (c.mods ? modentry("Alpha", "a.zip") : ""));
        buildjar(&build, mods);
        umask(saved);

        struct stat st;
        ASSERT_EQ(lstat("craftbukkit.jar", &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(entriesof("craftbukkit.jar"),
                  c.mods ? (Entries{{"a", "jar"}, {"b", "A"}}) : (Entries{{"a", "jar"}}));
        if (fs::exists("elsewhere.jar")) {
            EXPECT_EQ(readfile("elsewhere.jar"), "linked jar");
            EXPECT_EQ(fs::status("elsewhere.jar").permissions(), fs::perms(0600));
        }
    }
}

// Files that the run did not create are never removed, nor written: one
// that appears at a mod's name after the check, a link planted there, and
// one put in place of an archive that the run downloaded. A failed run
// removes only its own.
TEST_F(JarFiles, FilesTheRunDidNotCreateStay)
{
    struct Case {
        const char* what;
        std::function<void()> meanwhile;  // while "Downloading: Beta" shows
        bool beta;                        // Beta's archive is served
        std::string report;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"a file at the next archive's name", [] { writefile("b.zip", "the operator's\n"); }, true,
         "Error at web.cpp:90: Could not open file 'b.zip' for writing: File exists\n",
         {"b.zip", "craftbukkit.jar", "target"}},
        {"a link at the next archive's name",
         [] { ASSERT_EQ(symlink("target", "b.zip"), 0); }, true,
         "Error at web.cpp:90: Could not open file 'b.zip' for writing: File exists\n",
         {"b.zip", "craftbukkit.jar", "target"}},
        {"a file in place of a downloaded archive",
         [] {
             ASSERT_EQ(unlink("a.zip"), 0);
             writefile("a.zip", "the operator's\n");
         },
         false, "Error at jar.cpp:31: Could not download mod Beta from any URL\n",
         {"a.zip", "craftbukkit.jar", "target"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator("."))
            fs::remove(e.path());
        writefile("craftbukkit.jar", "earlier jar");
        writefile("target", "the operator's target\n");
        fake::files.clear();
        serve("craftbukkit.jar", ziparchive({{"a", "jar"}}));
        serve("a.zip", ziparchive({{"a", "A"}}));
        if (c.beta)
            serve("b.zip", ziparchive({{"b", "B"}}));
        BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
        std::vector<Mod> mods =
            modsof("mods:\n" + modentry("Alpha", "a.zip") + modentry("Beta", "b.zip"));
        auto meanwhile = [&] {
            onstatus = [&](const std::string& text) {
                if (text == "Downloading: Beta")
                    c.meanwhile();
            };
            buildjar(&build, mods);
        };
        EXPECT_EXIT(meanwhile(), ::testing::ExitedWithCode(1), exactly(c.report));
        EXPECT_EQ(listdir(), c.left);
        EXPECT_EQ(readfile("craftbukkit.jar"), "earlier jar");
        EXPECT_EQ(readfile("target"), "the operator's target\n");
        for (const char* name : {"a.zip", "b.zip"})
            if (fs::is_regular_file(fs::symlink_status(name))) {
                EXPECT_EQ(readfile(name), "the operator's\n") << name;
            }
    }
}

// After a network failure the directory holds what it held before the run,
// so the same plan run again, once the server answers, goes through.
TEST_F(JarFiles, RetryAfterAFailedRun)
{
    serve("craftbukkit.jar", ziparchive({{"a", "jar"}}));
    serve("a.zip", ziparchive({{"a", "A"}}));
    writefile("notes.txt", "notes\n");
    const std::vector<std::string> before = listdir();
    BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
    std::vector<Mod> mods =
        modsof("mods:\n" + modentry("Alpha", "a.zip") + modentry("Beta", "b.zip"));
    EXPECT_EXIT(buildjar(&build, mods), ::testing::ExitedWithCode(1),
                exactly("Error at jar.cpp:31: Could not download mod Beta from any URL\n"));
    EXPECT_EQ(listdir(), before);

    serve("b.zip", ziparchive({{"b", "B"}}));
    buildjar(&build, mods);
    EXPECT_EQ(listdir(), (std::vector<std::string>{"craftbukkit.jar", "notes.txt"}));
    EXPECT_EQ(entriesof("craftbukkit.jar"), (Entries{{"a", "A"}, {"b", "B"}}));
}

}  // namespace
