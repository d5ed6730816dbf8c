// Candidate order, dependency resolution and the selection.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fakes.h"
#include "list.h"
#include "mod.h"

namespace {

// Builds candidates from "id" or "id>dep1,dep2" items, in the order given.
std::list<Mod> candidates(const std::vector<std::string>& items)
{
    // Each item becomes one entry of a "mods" sequence with a quoted id, the name "ID name", a
    // description and a url. The id is the text before '>', or the whole item when there is no
    // '>'.
    std::string text = "mods:\n";
    for (const std::string& item : items) {
        std::string id = item.substr(0, item.find('>'));
        text += "  - mod: \"" + id + "\"\n    name: \"" + id + " name\"\n    desc: d\n"
                "    url: http://x/" + id + ".zip\n";
        // Only an item with '>' gets a depends key, and the text after '>' goes into the flow
        // sequence as it stands, so "p>q,r" gives "depends: [q,r]".
        if (item.find('>') != std::string::npos)
            text += "    depends: [" + item.substr(item.find('>') + 1) + "]\n";
    }
    std::list<Mod> list;
    // The Mods are built inside the callback because yamlread's nodes live only until it returns.
    yamlread(text.c_str(), [&](const YamlNode& doc) {
        for (const YamlNode* entry : yamlitems(yamlkey(doc, "mods")))
            list.emplace_back(doc, *entry);
    });
    // The candidates come back in the order given; sorting is left to the caller.
    return list;
}

// Collects the ids as std::string so that gtest compares their text rather than the mod field's C
// string pointers.
std::vector<std::string> ids(const std::list<Mod>& list)
{
    std::vector<std::string> out;
    for (const Mod& m : list)
        out.push_back(m.mod);
    return out;
}

std::vector<std::string> ids(const std::vector<Mod>& list)
{
    std::vector<std::string> out;
    for (const Mod& m : list)
        out.push_back(m.mod);
    return out;
}

// Given is in candidates()' item syntax; sorted holds plain ids in the order expected after
// sortcandidates.
struct SortCase {
    std::vector<std::string> given;
    std::vector<std::string> sorted;
};

// The same three mods "a>r", "b" and "r" sort differently when given in other orders. Each
// expectation therefore holds for one sequence of comparisons, not just for a comparator, and the
// next test checks that sequence against std::list::sort.
TEST(CandidateOrder, FollowsTheMergePattern)
{
    const SortCase cases[] = {
        {{}, {}},
        {{"z"}, {"z"}},
        {{"ab", "a_b"}, {"a_b", "ab"}},
        {{"a_b", "A["}, {"A[", "a_b"}},
        {{"Beta", "alpha", "ALPHA", "gamma"}, {"alpha", "ALPHA", "Beta", "gamma"}},
        {{"a>r", "b", "r"}, {"r", "a", "b"}},
        {{"b", "r", "a>r"}, {"a", "b", "r"}},
        {{"a>r", "r", "b"}, {"b", "r", "a"}},
        {{"a>b", "b"}, {"b", "a"}},
        {{"x>y", "y>x"}, {"x", "y"}},
        {{"y>x", "x>y"}, {"y", "x"}},
        {{"ab", "AB", "Ab", "aB"}, {"ab", "AB", "Ab", "aB"}},
    };
    for (const SortCase& c : cases) {
        std::list<Mod> list = candidates(c.given);
        sortcandidates(list);
        EXPECT_EQ(ids(list), c.sorted) << "from " << ::testing::PrintToString(c.given);
    }
}

// The standard list sort of the GNU toolchain follows the same pattern
// today; any drift on either side shows here.
TEST(CandidateOrder, MatchesTheGnuListSortOnTangledInputs)
{
    // The fixed seed makes all 300 rounds reproducible. Up to 40 items are drawn from 40 possible
    // ids (letter a to h, digit 0 to 4), so duplicates and tangled dependencies are common, and
    // about one item in three gets a dependency.
    std::mt19937 random(7);
    for (int round = 0; round < 300; round++) {
        int n = 1 + random() % 40;
        std::vector<std::string> items;
        for (int i = 0; i < n; i++) {
            std::string item = std::string(1, "abcdefgh"[random() % 8]) + std::to_string(random() % 5);
            if (random() % 3 == 0) {
                item += ">";
                item += std::string(1, "abcdefgh"[random() % 8]) + std::to_string(random() % 5);
            }
            items.push_back(item);
        }
        std::list<Mod> ours = candidates(items);
        std::list<Mod> theirs = candidates(items);
        sortcandidates(ours);
        // std::list::sort orders by Mod's operator<, so both lists must come out identical item by
        // item.
        theirs.sort();
        ASSERT_EQ(ids(ours), ids(theirs)) << "from " << ::testing::PrintToString(items);
    }
}

class Resolution : public ::testing::Test {
protected:
    // Clears the recorded log, menus and queued answers, so no test sees another's state.
    void SetUp() override { fake::reset(); }
};

TEST_F(Resolution, DepthFirstInDependsOrder)
{
    std::list<Mod> list = candidates({"p>q,r", "q>s", "r", "s", "t"});
    std::vector<Mod> install;
    // The first menu picks its first candidate, p, and -1 then ends the selection.
    fake::menupicks = {0, -1};
    selectmods(&install, list);
    // Depth-first: p needs q and r, and q needs s, so s is added before q, and q and r before p.
    EXPECT_EQ(fake::logtext,
              "Adding mod: p name\n"
              "Added as dependency: s name\n"
              "Added as dependency: q name\n"
              "Added as dependency: r name\n");
    EXPECT_EQ(ids(install), (std::vector<std::string>{"s", "q", "r", "p"}));
    // Picked mods and the mods they pull in leave the candidate list; only t is left for the
    // second menu.
    EXPECT_EQ(ids(list), (std::vector<std::string>{"t"}));
    ASSERT_EQ(fake::modmenus.size(), 2u);
    EXPECT_EQ(fake::modmenus[1], (std::vector<std::string>{"t name"}));
}

TEST_F(Resolution, CyclesAndSelfNeedsWarn)
{
    // q needs "P". The next test shows that a differently cased id still satisfies a need, so P is
    // p, which is still being added. The cycle is warned about rather than followed, and q still
    // goes in before p.
    std::list<Mod> list = candidates({"p>q", "q>P"});
    std::vector<Mod> install;
    fake::menupicks = {0, -1};
    selectmods(&install, list);
    EXPECT_EQ(fake::logtext,
              "Adding mod: p name\n"
              "Warning: Unsatisfied dependency 'P'\n"
              "Added as dependency: q name\n");
    EXPECT_EQ(ids(install), (std::vector<std::string>{"q", "p"}));

    fake::reset();
    std::list<Mod> self = candidates({"me>me"});
    std::vector<Mod> installed;
    fake::menupicks = {0, -1};
    selectmods(&installed, self);
    // A mod that needs itself gets the same warning and is still installed.
    EXPECT_EQ(fake::logtext, "Adding mod: me name\nWarning: Unsatisfied dependency 'me'\n");
    EXPECT_EQ(ids(installed), (std::vector<std::string>{"me"}));
}

TEST_F(Resolution, SatisfiedNeedsAreSilent)
{
    // twice, in two cases, and one already installed by an earlier pick
    std::list<Mod> list = candidates({"a", "b>a,A,c,missing", "c"});
    std::vector<Mod> install;
    // After a leaves, b is the first candidate of the second menu. b's "a" and "A" are met by the
    // installed a without a log line, c is pulled in, and "missing" is warned about.
    fake::menupicks = {0, 0, -1};  // a, then b
    selectmods(&install, list);
    EXPECT_EQ(fake::logtext,
              "Adding mod: a name\n"
              "Adding mod: b name\n"
              "Added as dependency: c name\n"
              "Warning: Unsatisfied dependency 'missing'\n");
    EXPECT_EQ(ids(install), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_TRUE(list.empty());
}

TEST_F(Resolution, TwinsLeaveWithTheFirst)
{
    std::list<Mod> list = candidates({"p>x", "x", "X", "y", "Y"});
    std::vector<Mod> install;
    // x and X are twins, and so are y and Y. Twins stay side by side in a menu until one of them
    // is installed, then the other goes.
    fake::menupicks = {0, 1, -1};  // p pulls in x and drops X; then Y, which drops y
    selectmods(&install, list);
    EXPECT_EQ(ids(install), (std::vector<std::string>{"x", "p", "Y"}));
    EXPECT_EQ(fake::modmenus[1], (std::vector<std::string>{"y name", "Y name"}));
    EXPECT_TRUE(list.empty());
}

TEST_F(Resolution, LongChainsDoNotExhaustTheStack)
{
    const int n = 100000;
    std::string text = "mods:\n";
    // Each mN depends on m(N+1), so picking m0 pulls in a chain 100000 mods deep.
    for (int i = 0; i < n; i++) {
        text += "  - {mod: m" + std::to_string(i) + ", name: n, desc: d, url: http://x/f.zip";
        text += i + 1 < n ? ", depends: [m" + std::to_string(i + 1) + "]}\n" : "}\n";
    }
    std::list<Mod> list;
    yamlread(text.c_str(), [&](const YamlNode& doc) {
        for (const YamlNode* entry : yamlitems(yamlkey(doc, "mods")))
            list.emplace_back(doc, *entry);
    });
    std::vector<Mod> install;
    fake::menupicks = {0, -1};
    selectmods(&install, list);
    ASSERT_EQ(install.size(), static_cast<size_t>(n));
    // The install list holds the chain deepest first: m99999 first, then m0 last.
    EXPECT_STREQ(install.front().mod, "m99999");
    EXPECT_STREQ(install.back().mod, "m0");
}

}  // namespace
