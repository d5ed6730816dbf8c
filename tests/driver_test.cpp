// The fatal report: its exact bytes on standard error and exit status 1.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "fakes.h"
#include "tansy.h"

namespace {

using ::testing::Eq;

struct ReportCase {
    const char* file;
    int line;
    const char* format;
    const char* argument;  // outside text: never read as a format
    const char* report;
};

// The one message without a line end.
TEST(FatalReportDeathTest, CurlInitFailed)
{
    EXPECT_EXIT(realdie("web.cpp", 42, "cURL init failed."), ::testing::ExitedWithCode(1),
                Eq("Error at web.cpp:42: cURL init failed."));
}

TEST(FatalReportDeathTest, ExactBytes)
{
    const ReportCase cases[] = {
        {"list.cpp", 46, "%s\n", "yaml-cpp: error at line 1, column 3: 100%s sure",
         "Error at list.cpp:46: yaml-cpp: error at line 1, column 3: 100%s sure\n"},
        {"jar.cpp", 31, "Could not download mod %s from any URL\n", "A %d mod",
         "Error at jar.cpp:31: Could not download mod A %d mod from any URL\n"},
    };
    for (const ReportCase& c : cases) {
        fake::reset();
        EXPECT_EXIT(
            realdie(c.file, c.line, c.format, c.argument),
            ::testing::ExitedWithCode(1), Eq(c.report));
    }
}

}  // namespace
