// Where a fault ends the run: what was fetched, shown and logged before the
// fatal report. The report here is thrown instead of ending the process, so
// the test can look at the test doubles afterwards.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "fakes.h"
#include "list.h"
#include "mod.h"
#include "tansy.h"

namespace {

struct Died {
    std::string report;
};

using Texts = std::vector<std::string>;

// The report of the run that STAGE ends, or "no report".
template <typename Stage>
std::string reportof(Stage stage)
{
    try {
        stage();
    } catch (const Died& died) {
        return died.report;
    }
    return "no report";
}

const std::string metaurl = "https://" TANSY_CDN_HOST "/client/metalist-1.0.yml";

TEST(FaultOrder, ASyntaxErrorInTheSecondOfThreeModLists)
{
    fake::reset();
    fake::pages[metaurl] = "lists:\n"
                           "- {name: One, url: [http://l/1.yml]}\n"
                           "- {name: Two, url: [http://l/2.yml]}\n"
                           "- {name: Three, url: [http://l/3.yml]}\n";
    fake::pages["http://l/1.yml"] = "mods: [{mod: a, name: A, desc: d, url: h/a.zip}]";
    fake::pages["http://l/2.yml"] = "mods: [{mod: b, name: B, desc: d, url: h/b.zip}]\n---\nmods: [\n";
    fake::pages["http://l/3.yml"] = "mods: []";
    std::vector<Mod> install;
    EXPECT_EQ(reportof([&] { modlist(&install, "1.0"); }),
              "Error at list.cpp:128: yaml-cpp: error at line 4, column 1: end of sequence flow "
              "not found\n");
    EXPECT_EQ(fake::fetched, (Texts{metaurl, "http://l/1.yml", "http://l/2.yml"}));
    EXPECT_EQ(fake::logtext, "Fetching metalist...\nFetching list: One\nFetching list: Two\n");
    EXPECT_TRUE(fake::modmenus.empty());
}

TEST(FaultOrder, ABuildListErrorShowsNoMenu)
{
    fake::reset();
    fake::pages["https://" TANSY_CDN_HOST "/client/bukkitlist.yml"] =
        "bukkits: [{version: '1', name: a, url: []}]\n---\nbukkits: {\n";
    EXPECT_EQ(reportof([] { bukkitversion(); }),
              "Error at list.cpp:46: yaml-cpp: error at line 4, column 1: end of map flow not found\n");
    EXPECT_TRUE(fake::buildmenus.empty());
}

}  // namespace

// The fatal report, thrown as its text.
void realdie(const char* file, int line, const char* format, ...)
{
    char text[1024];
    int n = snprintf(text, sizeof text, "Error at %s:%d: ", file, line);
    va_list ap;
    va_start(ap, format);
    vsnprintf(text + n, sizeof text - n, format, ap);
    va_end(ap);
    throw Died{text};
}
