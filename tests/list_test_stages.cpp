// The build stage and the mod-list stage over the test doubles of the screen
// and the downloads: mirror order, what is shown and logged, the reports.
#include <gtest/gtest.h>

#include <clocale>
#include <deque>
#include <string>
#include <vector>

#include "fakes.h"
#include "list.h"
#include "mod.h"

namespace {

using Texts = std::vector<std::string>;

// The three mirrors the build stage tries, in the order the tests expect them fetched; a later one
// is asked only when an earlier one gives no usable body.
const std::string buildurl[3] = {
    "https://" TANSY_CDN_HOST "/client/bukkitlist.yml",
    "https://" TANSY_BUCKET_HOST "/client/bukkitlist.yml",
    "http://" TANSY_WEB_HOST "/client/bukkitlist.yml",
};
// The same three mirrors for the metalist; the build version "1.0" is part of the file name, so a
// build named "mods" fetches metalist-mods.yml instead.
const std::string metaurl[3] = {
    "https://" TANSY_CDN_HOST "/client/metalist-1.0.yml",
    "https://" TANSY_BUCKET_HOST "/client/metalist-1.0.yml",
    "http://" TANSY_WEB_HOST "/client/metalist-1.0.yml",
};

// The log line a fetch writes when it fails by a transfer error or an HTTP code; an empty body or
// one starting with NUL fails without writing it.
std::string failed(const std::string& url) { return "Could not fetch URL '" + url + "'\n"; }

// Copies the char* entries of a build's url list into strings, so EXPECT_EQ compares their text
// instead of their pointer values.
Texts texts(const std::vector<char*>& list) { return Texts(list.begin(), list.end()); }

class Stages : public testing::Test {
protected:
    // Clears every test double before each test; tests that loop over cases call fake::reset()
    // again, because pages, picks, logs and menus build up across calls.
    void SetUp() override { fake::reset(); }
};

// ---- The build list ----------------------------------------------------------

const char* const twobuilds =
    "bukkits:\n"
    "- {version: '1.0', name: One, url: [http://j/1.jar]}\n"
    "- {version: '1.1', name: Two, url: [http://j/2a.jar, http://j/2b.jar]}\n";

TEST_F(Stages, BuildListMirrorsInOrder)
{
    // The first mirror fails by a transfer error or HTTP code, by an empty
    // body, or by a body whose first byte is NUL: the second one is asked.
    struct Case {
        // Whether the failed first mirror adds the "Could not fetch URL" line to the log.
        bool logged;
        // nullopt makes the fake fail the fetch, the one kind of failure that is logged; a string,
        // even an empty one, is returned as the body.
        std::optional<std::string> body;
    };
    // The NUL body is built with an explicit length of 9, so the NUL and the text after it stay in
    // the string; a plain literal would end at the NUL.
    const Case cases[] = {{true, std::nullopt}, {false, ""}, {false, std::string("\0bukkits:", 9)}};
    for (const Case& c : cases) {
        fake::reset();
        fake::pages[buildurl[0]] = c.body;
        fake::pages[buildurl[1]] = twobuilds;
        // The third mirror holds a distinct build list, so any fetch of it would show in
        // fake::fetched and in the chosen version.
        fake::pages[buildurl[2]] = "bukkits: [{version: x, name: x, url: []}]";
        BukkitInfo build = bukkitversion();
        EXPECT_EQ(fake::fetched, (Texts{buildurl[0], buildurl[1]}));
        EXPECT_EQ(fake::logtext, "Fetching list of Bukkit versions...\n" +
                                     (c.logged ? failed(buildurl[0]) : std::string()));
        // No pick is queued here, and the build returned is the first one in the list.
        EXPECT_STREQ(build.version, "1.0");
    }

    // No page is set for the first two mirrors, so both fail and the third mirror is the one that
    // supplies the list.
    fake::reset();
    fake::pages[buildurl[2]] = twobuilds;
    // Picks count from 0, so 1 chooses the second build, "Two".
    fake::menupicks = {1};
    BukkitInfo build = bukkitversion();
    EXPECT_EQ(fake::fetched, (Texts{buildurl[0], buildurl[1], buildurl[2]}));
    EXPECT_STREQ(build.name, "Two");
    EXPECT_EQ(texts(build.url), (Texts{"http://j/2a.jar", "http://j/2b.jar"}));
}

TEST_F(Stages, BuildsOfEveryDocumentInTextOrder)
{
    // Four YAML documents: two with builds, one with an empty sequence, and one where bukkits is
    // null. The last two add nothing, and the menu joins the first two in text order.
    fake::pages[buildurl[0]] = std::string(twobuilds) +
                               "---\n"
                               "bukkits:\n"
                               "- {version: '2.0', name: Three, url: [http://j/3.jar]}\n"
                               "- {version: '2.1', name: Four, url: []}\n"
                               "---\n"
                               "bukkits: []\n"
                               "---\n"
                               "bukkits:\n";
    // Pick 2 is the third menu entry, "Three", the first build of the second document.
    fake::menupicks = {2};
    BukkitInfo build = bukkitversion();
    EXPECT_EQ(fake::menutitles, (Texts{"Select Bukkit Version"}));
    EXPECT_EQ(fake::buildmenus, (std::vector<Texts>{{"One", "Two", "Three", "Four"}}));
    EXPECT_STREQ(build.version, "2.0");
    EXPECT_STREQ(build.name, "Three");
    EXPECT_EQ(texts(build.url), (Texts{"http://j/3.jar"}));
}

// Shows how odd but valid entries are read.
TEST_F(Stages, BuildEntryShapes)
{
    struct Case {
        std::string body;
        Texts menu;
        const char* version;  // of the first build
        Texts url;
    };
    // A map of builds is read by index 0, 1, so A comes before B. A repeated key keeps its later
    // value. An empty or null item reads as "~", while a quoted 'null' stays text. A scalar url
    // gives no urls. An extra key is ignored. A map url is read by index. Bytes after the first
    // NUL are never parsed.
    const Case cases[] = {
        {"bukkits: {1: {version: b, name: B, url: []}, 0: {version: a, name: A, url: [u]}}",
         {"A", "B"}, "a", {"u"}},
        {"bukkits:\n- version:\n  name: A\n  name: Later\n  url: http://j/1.jar\n", {"Later"}, "~", {}},
        {"bukkits:\n- version: 'null'\n  name: ''\n  url:\n  - ~\n  -\n  - x\n  extra: [1]\n",
         {""}, "null", {"~", "~", "x"}},
        // the body ends at its first NUL
        {"bukkits: [{version: v, name: n, url: {0: a}}]" + std::string("\0junk: [", 8), {"n"}, "v",
         {"a"}},
        // an anchored empty item
        {"bukkits: [{version: v, name: n, url: [&a, &b null]}]", {"n"}, "v", {"~", "null"}},
    };
    for (const Case& c : cases) {
        fake::reset();
        fake::pages[buildurl[0]] = c.body;
        BukkitInfo build = bukkitversion();
        // at(0) makes a run that showed no menu fail with an exception instead of reading past the
        // end.
        EXPECT_EQ(fake::buildmenus.at(0), c.menu) << c.body;
        EXPECT_STREQ(build.version, c.version) << c.body;
        EXPECT_EQ(texts(build.url), c.url) << c.body;
    }
}

TEST_F(Stages, AChoiceOutsideTheListAsksAgain)
{
    fake::pages[buildurl[0]] = twobuilds;
    // With two builds, 2 and -1 are out of range. Each of them brings the menu back, so three
    // menus are shown before pick 1 selects "Two".
    fake::menupicks = {2, -1, 1};
    BukkitInfo build = bukkitversion();
    EXPECT_EQ(fake::buildmenus.size(), 3u);
    EXPECT_STREQ(build.name, "Two");
}

using StagesDeathTest = Stages;

TEST_F(StagesDeathTest, BuildListReports)
{
    // No page is set on any mirror, so all three fetches fail and the run ends with exit code 1
    // and this report.
    EXPECT_EXIT(bukkitversion(), testing::ExitedWithCode(1),
                testing::Eq(std::string("Error at list.cpp:22: Could not fetch list of Bukkit versions.\n")));

    struct Case {
        const char* body;
        const char* report;
    };
    // Documents are read one after another, so a fault in an earlier document is reported before a
    // syntax error in a later one. For example, "other: 1" fails on the missing bukkits key before
    // the broken second document is reached. Text after a "..." end marker is still parsed. A text
    // with no builds at all ends with its own report rather than a menu.
    const Case cases[] = {
        {"bukkits:\n- {version: '1', name: a, url: []}\n---\nbukkits: [\n",
         "46: yaml-cpp: error at line 5, column 1: end of sequence flow not found"},
        {"other: 1\n---\nbukkits: [\n", "46: yaml-cpp: error at line 1, column 1: key not found: bukkits"},
        {"a: 1\n...\n]\n", "46: yaml-cpp: error at line 1, column 1: key not found: bukkits"},
        {"bukkits: []\n...\n]\n", "46: yaml-cpp: error at line 3, column 1: illegal flow end"},
        {"[a]\n", "46: yaml-cpp: error at line 1, column 1: key not found: bukkits"},
        {"--- \n", "46: yaml-cpp: error at line 0, column 0: bad dereference"},
        {"bukkits:\n- plain\n", "46: yaml-cpp: error at line 0, column 0: bad dereference"},
        {"bukkits:\n- {Version: '1', name: a, url: []}\n",
         "46: yaml-cpp: error at line 2, column 3: key not found: version"},
        {"bukkits:\n- url: []\n", "46: yaml-cpp: error at line 2, column 3: key not found: version"},
        {"bukkits:\n- {version: '1', name: a}\n", "46: yaml-cpp: error at line 2, column 3: key not found: url"},
        {"bukkits:\n- version: [1]\n  name: a\n  url: []\n",
         "46: yaml-cpp: error at line 2, column 12: invalid scalar"},
        {"bukkits: {x: {version: '1', name: a, url: []}}\n",
         "46: yaml-cpp: error at line 1, column 10: key not found: 0"},
        {"# nothing\n", "50: The list of Bukkit versions holds no build to choose."},
        {"bukkits: []\n---\nbukkits:\n", "50: The list of Bukkit versions holds no build to choose."},
    };
    for (const Case& c : cases) {
        // EXPECT_EXIT runs each case in a child process, so the parent only overwrites the first
        // mirror's page; the other two stay unset from the fixture's reset.
        fake::pages[buildurl[0]] = c.body;
        EXPECT_EXIT(bukkitversion(), testing::ExitedWithCode(1),
                    testing::Eq(std::string("Error at list.cpp:") + c.report + "\n"))
            << c.body;
    }
}

// ---- The metalist and the mod lists --------------------------------------------

// A mod entry with the identifier "same" and the display name NAME: the sort
// keeps entries of one identifier in the order they were read.
std::string entry(const char* name)
{
    return std::string("{mod: same, name: ") + name + ", desc: d, url: http://m/" + name + ".zip}";
}

TEST_F(Stages, MetalistMirrorsInOrder)
{
    // The first mirror has no page and fails with a logged line. The second answers, so the third,
    // whose list is empty, is never fetched.
    fake::pages[metaurl[1]] = "lists:\n- {name: Main, url: [http://l/main.yml]}\n";
    fake::pages[metaurl[2]] = "lists: []\n";
    fake::pages["http://l/main.yml"] = "mods:\n- " + entry("X") + "\n";
    std::vector<Mod> install;
    modlist(&install, "1.0");
    EXPECT_EQ(fake::fetched, (Texts{metaurl[0], metaurl[1], "http://l/main.yml"}));
    EXPECT_EQ(fake::logtext, "Fetching metalist...\n" + failed(metaurl[0]) + "Fetching list: Main\n");
    EXPECT_EQ(fake::modmenus, (std::vector<Texts>{{"X"}}));
    // Without a queued pick the menu is shown once and nothing is installed.
    EXPECT_TRUE(install.empty());

    // a metalist whose first byte is NUL is a failed try without a line of its own
    fake::reset();
    fake::pages[metaurl[0]] = std::string("\0lists: []", 10);
    fake::pages[metaurl[1]] = "";
    // A NUL-first body, an empty body and a null lists key all give a menu with no entries, shown
    // once.
    fake::pages[metaurl[2]] = "lists:\n";
    modlist(&install, "1.0");
    EXPECT_EQ(fake::fetched, (Texts{metaurl[0], metaurl[1], metaurl[2]}));
    EXPECT_EQ(fake::logtext, "Fetching metalist...\n");
    EXPECT_EQ(fake::modmenus, (std::vector<Texts>{{}}));
}

TEST_F(Stages, ModListUrlsAndEmptyAnswers)
{
    // Each list's urls are tried in order until one answers. Third has a plain url instead of a
    // sequence, and Fourth, from the second document, has an empty one. Neither fetches anything,
    // and each logs "Could not fetch list".
    fake::pages[metaurl[0]] =
        "lists:\n"
        "- {name: First, url: [http://l/a1.yml, http://l/a2.yml]}\n"
        "- {name: Second, url: [http://l/b1.yml, http://l/b2.yml]}\n"
        "- {name: Third, url: http://l/c.yml}\n"
        "---\n"
        "lists: {0: {name: Fourth, url: []}}\n";
    fake::pages["http://l/a2.yml"] = "mods: [" + entry("A") + "]";
    // A NUL-first body ends the tries for Second, so b2 is never fetched. The list still counts as
    // not fetched, without a "Could not fetch URL" line.
    fake::pages["http://l/b1.yml"] = std::string("\0mods: []", 9);
    fake::pages["http://l/b2.yml"] = "mods: [" + entry("B") + "]";
    std::vector<Mod> install;
    modlist(&install, "1.0");
    EXPECT_EQ(fake::fetched,
              (Texts{metaurl[0], "http://l/a1.yml", "http://l/a2.yml", "http://l/b1.yml"}));
    EXPECT_EQ(fake::logtext, "Fetching metalist...\n"
                             "Fetching list: First\n" +
                                 failed("http://l/a1.yml") +
                                 "Fetching list: Second\n"
                                 "Could not fetch list: Second\n"
                                 "Fetching list: Third\n"
                                 "Could not fetch list: Third\n"
                                 "Fetching list: Fourth\n"
                                 "Could not fetch list: Fourth\n");
    EXPECT_EQ(fake::modmenus, (std::vector<Texts>{{"A"}}));
}

TEST_F(Stages, CandidatesInReadingOrder)
{
    fake::pages[metaurl[0]] =
        "lists:\n- {name: L1, url: [http://l/1.yml]}\n- {name: L2, url: [http://l/2.yml]}\n";
    // Only the "mods" key and the key equal to the version give candidates, and a document's
    // "mods" entries come before its version entries: X, Y, then Z, then W from the indexed map.
    // The "author" value is attached to the picked mod. The keys '1.0.1' and '1.0 ', and the
    // document that is a bare sequence, add nothing.
    fake::pages["http://l/1.yml"] = "author: Doc\n"
                                    "'1.0': [" + entry("Z") + "]\n"
                                    "mods: [" + entry("X") + ", " + entry("Y") + "]\n"
                                    "'1.0.1': [" + entry("Other") + "]\n"
                                    "'1.0 ': [" + entry("Blank") + "]\n"
                                    "---\n"
                                    "[" + entry("InASequence") + "]\n"
                                    "---\n"
                                    "'1.0': {0: " + entry("W") + "}\n";
    fake::pages["http://l/2.yml"] = "mods: [" + entry("X") + "]";
    // Pick 1 chooses Y. Every entry shares the identifier "same", so the second menu is empty and
    // the loop stops.
    fake::menupicks = {1};
    std::vector<Mod> install;
    modlist(&install, "1.0");
    ASSERT_EQ(fake::modmenus.size(), 2u);
    EXPECT_EQ(fake::modmenus[0], (Texts{"X", "Y", "Z", "W", "X"}));
    // a pick takes every candidate of its identifier with it
    EXPECT_EQ(fake::modmenus[1], Texts{});
    ASSERT_EQ(install.size(), 1u);
    EXPECT_STREQ(install[0].name, "Y");
    EXPECT_STREQ(install[0].author, "Doc");

    // a build whose version is "mods" finds every entry twice
    fake::reset();
    // The build "mods" makes both the "mods" key and the version key match, so each entry is read
    // twice.
    fake::pages["https://" TANSY_CDN_HOST "/client/metalist-mods.yml"] =
        "lists: [{name: L, url: [http://l/1.yml]}]";
    fake::pages["http://l/1.yml"] = "mods: [" + entry("X") + ", " + entry("Y") + "]";
    std::vector<Mod> more;
    modlist(&more, "mods");
    EXPECT_EQ(fake::modmenus.at(0), (Texts{"X", "Y", "X", "Y"}));
}

// Identifiers compare in ASCII whatever the locale: under Latin-1 the C
// library's case folding takes "\xc9" and "\xe9" for one letter.
TEST_F(Stages, IdentifiersFoldOnlyAsciiLettersUnderALatin1Locale)
{
    // The locale is set on construction and reset to "C" in the destructor, so a skip or a failed
    // check still leaves later tests in the C locale.
    struct Latin1 {
        bool set = setlocale(LC_CTYPE, "fr_FR.ISO-8859-1") != nullptr;
        ~Latin1() { setlocale(LC_CTYPE, "C"); }
    } locale;
    if (!locale.set)
        GTEST_SKIP() << "the locale fr_FR.ISO-8859-1 is not available";
    // Needs depends on Small's identifier and on abc, which ABC and abc both match when compared
    // in ASCII.
    const char* const mods =
        "mods:\n"
        "- {mod: \"\xfc" "ber\", name: Needs, desc: d, url: http://m/n.zip,"
        " depends: [\"\xe9t\xe9\", abc]}\n"
        "- {mod: \"\xe9t\xe9\", name: Small, desc: d, url: http://m/s.zip}\n"
        "- {mod: \"\xc9t\xe9\", name: Capital, desc: d, url: http://m/c.zip}\n"
        "- {mod: ABC, name: Upper, desc: d, url: http://m/u.zip}\n"
        "- {mod: abc, name: Lower, desc: d, url: http://m/l.zip}\n";
    // Capital ("\xc9") sorts before Small ("\xe9"), as the bytes compare
    const Texts all = {"Upper", "Lower", "Capital", "Small", "Needs"};
    struct Case {
        // Picks are taken one per menu. When they run out, the next menu ends the choosing, as the
        // final empty menu in the first case shows.
        std::deque<int> picks;
        std::vector<Texts> menus;
        std::string log;  // after the fetches
        Texts install;
    };
    // In the first case, pick 2 is Capital in the full menu and pick 3 is Needs in the four-name
    // menu left after it. In the second case, pick 4 is Needs, and its dependencies remove Small,
    // Upper and Lower, leaving only Capital.
    const Case cases[] = {
        // picked, Capital leaves Small; installed, it does not satisfy Small
        {{2, 3},
         {all, {"Upper", "Lower", "Small", "Needs"}, {}},
         "Adding mod: Capital\n"
         "Adding mod: Needs\n"
         "Added as dependency: Small\n"
         "Added as dependency: Upper\n",
         {"Capital", "Small", "Upper", "Needs"}},
        // a dependency on Small passes over Capital, ahead of it in the list;
        // one on abc takes Upper, the first of its two spellings, and both go
        {{4},
         {all, {"Capital"}},
         "Adding mod: Needs\n"
         "Added as dependency: Small\n"
         "Added as dependency: Upper\n",
         {"Small", "Upper", "Needs"}},
    };
    for (const Case& c : cases) {
        fake::reset();
        fake::pages[metaurl[0]] = "lists: [{name: L, url: [http://l/1.yml]}]";
        fake::pages["http://l/1.yml"] = mods;
        fake::menupicks = c.picks;
        std::vector<Mod> install;
        modlist(&install, "1.0");
        EXPECT_EQ(fake::modmenus, c.menus);
        EXPECT_EQ(fake::logtext, "Fetching metalist...\nFetching list: L\n" + c.log);
        Texts names;
        for (const Mod& m : install)
            names.push_back(m.name);
        // Names are compared in install order, and each dependency comes before the mod that needs
        // it.
        EXPECT_EQ(names, c.install);
    }
}

TEST_F(StagesDeathTest, MetalistAndModListReports)
{
    // The metalist has no page on any mirror, so the run ends with this report before any mod list
    // is asked for.
    EXPECT_EXIT(
        {
            std::vector<Mod> install;
            modlist(&install, "1.0");
        },
        testing::ExitedWithCode(1), testing::Eq(std::string("Error at list.cpp:71: Could not fetch metalist.\n")));

    struct Case {
        const char* metalist;
        const char* modlist;
        const char* report;
    };
    // The first five cases fail while the metalist is read: the first document lacks lists, an
    // entry is not a map, or an entry lacks name or url. The last three fail on the mod list: an
    // empty document, a missing desc, and an unclosed flow map.
    const Case cases[] = {
        {"x: 1\n---\nlists: [\n", "", "95: yaml-cpp: error at line 1, column 1: key not found: lists"},
        {"[a]\n", "", "95: yaml-cpp: error at line 1, column 1: key not found: lists"},
        {"lists: [x]\n", "", "95: yaml-cpp: error at line 0, column 0: bad dereference"},
        {"lists: [{url: [http://l/1.yml]}]\n", "", "95: yaml-cpp: error at line 1, column 9: key not found: name"},
        {"lists: [{name: L}]\n", "", "95: yaml-cpp: error at line 1, column 9: key not found: url"},
        {"lists: [{name: L, url: [http://l/1.yml]}]", "--- \n",
         "128: yaml-cpp: error at line 0, column 0: bad dereference"},
        {"lists: [{name: L, url: [http://l/1.yml]}]", "mods:\n- {mod: a, name: n, url: u/v}\n",
         "128: yaml-cpp: error at line 2, column 3: key not found: desc"},
        {"lists: [{name: L, url: [http://l/1.yml]}]", "mods:\n- {mod: a\n",
         "128: yaml-cpp: error at line 3, column 1: end of map flow not found"},
    };
    for (const Case& c : cases) {
        // Each child process gets both pages. A case that fails in the metalist never reaches its
        // mod list page.
        fake::pages[metaurl[0]] = c.metalist;
        fake::pages["http://l/1.yml"] = c.modlist;
        EXPECT_EXIT(
            {
                std::vector<Mod> install;
                modlist(&install, "1.0");
            },
            testing::ExitedWithCode(1), testing::Eq(std::string("Error at list.cpp:") + c.report + "\n"))
            << c.metalist << c.modlist;
    }
}

}  // namespace
