// Jar assembly: the downloads, the merge of the mod archives into
// "craftbukkit.jar" and its fatal reports, checked on the files left in a
// scratch directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "jar.h"
#include "list.h"
#include "mod.h"

namespace fs = std::filesystem;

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
    EXPECT_EQ(listdir(), (std::vector<std::string>{"a.zip", "b.zip", "craftbukkit.jar"}));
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

// The entries' compressed data reach the jar byte for byte: nothing is
// decompressed or compressed again.
TEST_F(JarJob, CompressedDataIsCopiedAsItIs)
{
    serverjar = ziparchive({{"data.bin", "jar"}});
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += std::to_string(i * 7919 % 10007) + (i % 13 ? " " : "\n");
    int error = 0;
    zip_t* z = zip_open("made.zip", ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const char* name : {"DATA.bin", "new.bin"}) {
        zip_int64_t i = zip_file_add(z, name, zip_source_buffer(z, text.data(), text.size(), 0), 0);
        zip_set_file_compression(z, i, ZIP_CM_DEFLATE, 1);
    }
    ASSERT_EQ(zip_close(z), 0);
    serve("a.zip", readfile("made.zip"));
    run(modentry("Alpha", "a.zip"));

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
    for (const char* name : {"data.bin", "new.bin"}) {
        auto copied = raw("craftbukkit.jar", name), original = raw("made.zip", name);
        EXPECT_EQ(copied.first, ZIP_CM_DEFLATE) << name;
        EXPECT_TRUE(copied.second == original.second) << name;
    }
    EXPECT_EQ(entriesof("craftbukkit.jar"), (Entries{{"data.bin", text}, {"new.bin", text}}));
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

// The reports before and during the downloads, and the files left by them.
TEST_F(JarFiles, DownloadReports)
{
    const std::string jar = ziparchive({{"a", "jar"}});
    std::vector<Fatal> cases = {
        {"a build without URLs", "", "Error at jar.cpp:23: Could not download craftbukkit.jar from any URL\n", {}},
        {"a mod without URLs",
         modentry("Alpha", "a.zip") + "  - {mod: b, name: Beta, desc: d, url: [], filename: b.zip}\n",
         "Error at jar.cpp:31: Could not download mod Beta from any URL\n",
         {"a.zip", "craftbukkit.jar"}},
        {"a mod whose URLs all fail",
         "  - {mod: b, name: Beta, desc: d, url: ['" + mirror + "x', '" + mirror + "y'], filename: b.zip}\n" +
             modentry("Alpha", "a.zip"),
         "Error at jar.cpp:31: Could not download mod Beta from any URL\n",
         {"b.zip", "craftbukkit.jar"}},
        {"an empty file name", modentry("Alpha", "a.zip") + modentry("Beta", ""),
         "Error at web.cpp:90: Could not open file '' for writing: No such file or directory\n",
         {"a.zip", "craftbukkit.jar"}},
        {"the file name '.'", modentry("Beta", "."),
         "Error at web.cpp:90: Could not open file '.' for writing: Is a directory\n", {"craftbukkit.jar"}},
        {"the file name '..'", modentry("Beta", ".."),
         "Error at web.cpp:90: Could not open file '..' for writing: Is a directory\n", {"craftbukkit.jar"}},
    };
    for (const Fatal& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator("."))
            fs::remove(e.path());
        fake::files.clear();
        serve("a.zip", ziparchive({{"a", "A"}}));
        serve("craftbukkit.jar", jar);
        serve("", ziparchive({}));
        serve(".", ziparchive({}));
        serve("..", ziparchive({}));
        BukkitInfo build = buildof(c.mods.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{mirror + "craftbukkit.jar"});
        std::vector<Mod> mods = modsof("mods:\n" + c.mods);
        EXPECT_EXIT(buildjar(&build, mods), ::testing::ExitedWithCode(1), exactly(c.report));
        EXPECT_EQ(listdir(), c.left);
        if (!c.left.empty()) {
            EXPECT_EQ(readfile("craftbukkit.jar"), jar);
        }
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
        {"the certificate bundle", modentry("Beta", "ca-bundle.crt"),
         "Error at jar.cpp:84: Mod Beta has file name 'ca-bundle.crt', which the program itself uses\n", {}},
        {"another mod's archive",
         modentry("Alpha", "a.zip") + modentry("Beta", "b.zip") + modentry("Gamma", "a.zip"),
         "Error at jar.cpp:86: Mods Alpha and Gamma have the same file name 'a.zip'\n", {}},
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

// The reports of the merge. Until the jar is written, the jar on disk is the
// downloaded one, and every archive stays.
TEST_F(JarFiles, MergeReports)
{
    const std::string jar = ziparchive({{"a", "jar"}});
    std::vector<Fatal> cases = {
        {"a server jar that is not an archive", "", "Error at jar.cpp:39: Could not open 'craftbukkit.jar' for writing: Not a zip archive\n", {}},
        {"a mod archive that is not an archive", "", "Error at jar.cpp:49: Could not open 'b.zip' for reading: Not a zip archive\n", {}},
        {"a name twice in one archive", "", "Error at jar.cpp:49: Could not open 'b.zip' for reading: File already exists\n", {}},
    };
    std::vector<std::pair<std::string, std::string>> served = {
        {"<html>Not found</html>", ziparchive({{"b", "B"}})},
        {jar, "<html>Not found</html>"},
        {jar, ziparchive({{"b", "1"}, {"c", "2"}, {"b", "3"}})},
    };
    for (size_t k = 0; k < cases.size(); k++) {
        SCOPED_TRACE(cases[k].what);
        for (const auto& e : fs::directory_iterator("."))
            fs::remove(e.path());
        serve("craftbukkit.jar", served[k].first);
        serve("a.zip", ziparchive({{"a", "A"}}));
        serve("b.zip", served[k].second);
        serve("c.zip", ziparchive({{"c", "C"}}));
        BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
        std::vector<Mod> mods = modsof("mods:\n" + modentry("Alpha", "a.zip") + modentry("Beta", "b.zip") +
                                       modentry("Gamma", "c.zip"));
        EXPECT_EXIT(buildjar(&build, mods), ::testing::ExitedWithCode(1), exactly(cases[k].report));
        EXPECT_EQ(listdir(), (std::vector<std::string>{"a.zip", "b.zip", "c.zip", "craftbukkit.jar"}));
        EXPECT_EQ(readfile("craftbukkit.jar"), served[k].first);
        EXPECT_EQ(readfile("b.zip"), served[k].second);
    }
}

// A jar that cannot be written (here: past the limit of a file's size) stays
// as downloaded, with no temporary file left beside it.
TEST_F(JarFiles, JarThatCannotBeWritten)
{
    const std::string jar = ziparchive({{"a", "jar"}});
    serve("craftbukkit.jar", jar);
    std::string mods;
    uint32_t seed = 1;
    for (const char* name : {"a", "b", "c"}) {
        std::string noise(40000, '\0');  // data that does not compress
        for (char& c : noise)
            c = char((seed = seed * 1103515245u + 12345u) >> 24);
        serve(std::string(name) + ".zip", ziparchive({{name, noise}}));
        mods += modentry(name, std::string(name) + ".zip");
    }
    BukkitInfo build = buildof({mirror + "craftbukkit.jar"});
    std::vector<Mod> list = modsof("mods:\n" + mods);
    auto limited = [&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64000, 64000};
        setrlimit(RLIMIT_FSIZE, &limit);
        buildjar(&build, list);
    };
    EXPECT_EXIT(limited(), ::testing::ExitedWithCode(1),
        exactly("Error at jar.cpp:80: Could not write 'craftbukkit.jar': Write error: File too large\n"));
    EXPECT_EQ(listdir(), (std::vector<std::string>{"a.zip", "b.zip", "c.zip", "craftbukkit.jar"}));
    EXPECT_EQ(readfile("craftbukkit.jar"), jar);
}

}  // namespace
