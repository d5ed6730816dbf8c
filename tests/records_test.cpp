// Deep copies of the records: every copy owns its own strings.
#include <gtest/gtest.h>

#include <cstring>

#include "list.h"

namespace {

// Each string is a fresh strdup copy, and the caller releases each one with free, as the tests do
// at their ends.
std::vector<char*> strings(std::initializer_list<const char*> texts)
{
    std::vector<char*> list;
    for (const char* t : texts)
        list.push_back(strdup(t));
    return list;
}

// Turns the pointers into std::string values, so the assertions compare texts and not addresses.
std::vector<std::string> texts(const std::vector<char*>& list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

TEST(Records, VecdupMakesFreshStringsInOrder)
{
    std::vector<char*> src = strings({"a", "", "a"});
    std::vector<char*> dst;
    vecdup(dst, src);
    ASSERT_EQ(texts(dst), (std::vector<std::string>{"a", "", "a"}));
    for (size_t i = 0; i < src.size(); i++)
        EXPECT_NE(dst[i], src[i]);
    // Both hold "a", yet they must come from separate allocations.
    EXPECT_NE(dst[0], dst[2]);
    for (char* s : src)
        free(s);
    for (char* s : dst)
        free(s);

    std::vector<char*> none;
    // Emptying dst first drops the pointers freed above, so only what vecdup makes from an empty
    // source is checked.
    vecdup(dst = {}, none);
    EXPECT_TRUE(dst.empty());
}

TEST(Records, BuildCopySurvivesItsSource)
{
    BukkitInfo copy;
    {
        BukkitInfo source;
        source.version = strdup("1.0");
        source.name = strdup("");
        source.url = strings({"http://a/x.jar", "http://b/x.jar"});
        BukkitInfo returned(source);
        EXPECT_NE(returned.version, source.version);
        // returned and source both end with this block, so the checks below read strings that copy
        // owns alone.
        copy = returned;  // the driver's own copy of the chosen build
    }
    EXPECT_STREQ(copy.version, "1.0");
    ASSERT_NE(copy.name, nullptr);
    EXPECT_STREQ(copy.name, "");
    EXPECT_EQ(texts(copy.url), (std::vector<std::string>{"http://a/x.jar", "http://b/x.jar"}));
}

TEST(Records, PartlyFilledRecordsDestroyCleanly)
{
    // Nothing is asserted about empty and half; destroying them with fields left unset at the end
    // of the test is the check.
    BukkitInfo empty;
    BukkitInfo half;
    half.version = strdup("1.0");
    ModList list;
    list.name = strdup("core");
    ModList copy(list);
    EXPECT_STREQ(copy.name, "core");
    EXPECT_NE(copy.name, list.name);
    EXPECT_TRUE(copy.url.empty());
}

TEST(Records, ContainersHoldTheirOwnCopies)
{
    std::vector<BukkitInfo> builds;
    for (int i = 0; i < 50; i++) {  // growth copies or moves every record
        BukkitInfo work;
        work.version = strdup(std::to_string(i).c_str());
        work.name = strdup("b");
        work.url = strings({"u"});
        // push_back copies work, which is destroyed at the end of the pass, so builds must own
        // every string it keeps.
        builds.push_back(work);
    }
    EXPECT_STREQ(builds[49].version, "49");
    EXPECT_STREQ(builds[0].url[0], "u");
}

}  // namespace
