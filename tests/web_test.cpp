// The downloads against the local test mirror (tests/harness/mirror.py), with
// the real libcurl and the test double of the screen. The mirror runs as a
// child process; the proxy variables point libcurl at it, so no request
// leaves 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes.h"
#include "web.h"

extern char** environ;

namespace fs = std::filesystem;
using ::testing::Eq;
using ::testing::ExitedWithCode;

namespace {

const char* const agent = "Tansy/0.6 (http://www.tansy.example)";

// What the screen double recorded. (fake::reset lives with the downloads
// double, which this test replaces with the real unit.)
void resetui()
{
    fake::logtext.clear();
    fake::statuses.clear();
    fake::progress.clear();
    fake::cleanups = 0;
}

std::string readfile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writefile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string nulbody("before\0after", 12);
const std::string cutbody(1000, 'x');
const std::string slowbody(48 * 1024, 's');

// Every host and path the tests ask for; see tests/README.md for the format.
const char* const faults = R"({
  "www.tansy.example/code/399": {"code": 399, "body": "body of 399\n"},
  "www.tansy.example/code/400": {"code": 400},
  "www.tansy.example/code/500": {"code": 500},
  "www.tansy.example/empty": {"body": ""},
  "cdn.tansy.example/moved": {"redirect": "http://www.tansy.example/plain.txt"},
  "www.tansy.example/moved-to-404": {"redirect": "https://cdn.tansy.example/gone"},
  "www.tansy.example/loop": {"redirect": "https://cdn.tansy.example/loop2"},
  "cdn.tansy.example/loop2": {"redirect": "http://www.tansy.example/loop"},
  "www.tansy.example/cut": {"cut": 100},
  "www.tansy.example/refused": {"refuse": true},
  "bucket.tansy.example/*": {"refuse": true},
  "www.tansy.example/slow.jar": {"rate": 65536}
})";

// The mirror of the whole test program. A death test child that runs the
// program again (--gtest_death_test_style=threadsafe) finds it through
// TANSY_WEB_MIRROR and uses it as it is.
class MirrorEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (const char* base = getenv("TANSY_WEB_MIRROR")) {
            dir = base;
            return;
        }
        const char* tmp = getenv("TANSY_TEST_TMP");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/web_test.XXXXXX";
        fs::create_directories(fs::path(pattern).parent_path());
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr) << strerror(errno);
        dir = pattern;

        fs::path root = dir / "root";
        writefile(root / "www.tansy.example/plain.txt", "plain body\n");
        writefile(root / "cdn.tansy.example/secure.txt", "secure body\n");
        writefile(root / "www.tansy.example/nul", nulbody);
        writefile(root / "www.tansy.example/cut", cutbody);
        writefile(root / "www.tansy.example/slow.jar", slowbody);
        writefile(root / "faults.json", faults);

        std::string rootarg = root.string(), statearg = (dir / "state").string();
        std::vector<const char*> argv = {TANSY_PYTHON, TANSY_MIRROR_PY, "--root",
                                         rootarg.c_str(), "--state", statearg.c_str(),
                                         "--exit-with-parent", nullptr};
        ASSERT_EQ(posix_spawn(&pid, TANSY_PYTHON, nullptr, nullptr,
                              const_cast<char* const*>(argv.data()), environ), 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(dir / "state/ready")) {
            int status;
            ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the mirror ended early";
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the mirror did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::string proxy = readfile(dir / "state/proxy");
        for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "HTTPS_PROXY"})
            unsetenv(name);
        setenv("http_proxy", proxy.c_str(), 1);
        setenv("https_proxy", proxy.c_str(), 1);
        setenv("TANSY_WEB_MIRROR", dir.c_str(), 1);
    }

    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    }

    static fs::path dir;

private:
    pid_t pid = 0;
};

fs::path MirrorEnv::dir;

[[maybe_unused]] auto* const mirrorenv = ::testing::AddGlobalTestEnvironment(new MirrorEnv);

// Each test runs in a directory of its own that holds the test CA's
// certificate as "ca-bundle.crt".
class WebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetui();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        rundir = MirrorEnv::dir / "runs" / (std::string(info->test_suite_name()) + "." + info->name());
        fs::create_directories(rundir);
        fs::copy_file(MirrorEnv::dir / "state/ca.crt", rundir / "ca-bundle.crt",
                      fs::copy_options::overwrite_existing);
        ASSERT_EQ(chdir(rundir.c_str()), 0);
    }

    // The lines of the mirror's request record from the given one on.
    static std::vector<std::string> requests(size_t from = 0)
    {
        std::istringstream in(readfile(MirrorEnv::dir / "state/requests.jsonl"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return std::vector<std::string>(lines.begin() + std::min(from, lines.size()), lines.end());
    }

    fs::path rundir;
};

std::string transfererror(const std::string& url)
{
    return "Could not fetch URL '" + url + "'\n";
}

std::string httperror(const std::string& url, long code)
{
    return "Could not fetch URL '" + url + "': HTTP " + std::to_string(code) + "\n";
}

struct Case {
    const char* url;
    bool ok;              // in memory: a result; into a file: 1
    std::string body;     // the in-memory result, or the file's bytes afterwards
    long code;            // 0: success or a transfer error, else the logged HTTP code
};

// The same answers for both fetches. A failed in-memory fetch returns null;
// a failed file fetch leaves whatever arrived in the file.
const Case cases[] = {
    {"http://www.tansy.example/plain.txt", true, "plain body\n", 0},
    {"https://cdn.tansy.example/secure.txt", true, "secure body\n", 0},
    {"http://www.tansy.example/code/399", true, "body of 399\n", 0},
    {"http://www.tansy.example/code/400", false, "Error 400\n", 400},
    {"https://cdn.tansy.example/missing", false, "Not found\n", 404},
    {"http://www.tansy.example/code/500", false, "Error 500\n", 500},
    {"http://www.tansy.example/nul", true, nulbody, 0},
    {"https://cdn.tansy.example/moved", true, "plain body\n", 0},
    {"http://www.tansy.example/moved-to-404", false, "Not found\n", 404},
    {"http://www.tansy.example/loop", false, "", 0},
    {"http://www.tansy.example/cut", false, cutbody.substr(0, 100), 0},
    {"http://www.tansy.example/refused", false, "", 0},
    {"https://bucket.tansy.example/client/bukkitlist.yml", false, "", 0},
};

TEST_F(WebTest, FetchIntoMemory)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        resetui();
        char* result = fetchurl(c.url);
        if (c.ok) {
            ASSERT_NE(result, nullptr);
            // Every byte is held, a NUL in the body included, and one more NUL ends it.
            EXPECT_EQ(std::string(result, c.body.size()), c.body);
            EXPECT_EQ(result[c.body.size()], '\0');
            EXPECT_EQ(fake::logtext, "");
        } else {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(fake::logtext, c.code ? httperror(c.url, c.code) : transfererror(c.url));
        }
        free(result);
        EXPECT_TRUE(fake::progress.empty()) << "no progress window for a fetch into memory";
    }
}

TEST_F(WebTest, FetchIntoFile)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        resetui();
        // The fetch truncates what the file held before.
        writefile(rundir / "out.jar", "stale contents of an earlier attempt");
        int result = fetchurl(c.url, "out.jar");
        EXPECT_EQ(result, c.ok ? 1 : 0);
        EXPECT_EQ(readfile(rundir / "out.jar"), c.body);
        std::string logged;
        if (!c.ok)
            logged = c.code ? httperror(c.url, c.code)
                            : "Could not fetch URL '" + std::string(c.url) + "' to file 'out.jar'\n";
        EXPECT_EQ(fake::logtext, logged);
        ASSERT_GE(fake::progress.size(), 2u);
        EXPECT_EQ(fake::progress.front(), std::string("start out.jar ") + c.url);
        EXPECT_EQ(fake::progress.back(), "done");
    }
}

TEST_F(WebTest, EmptyBody)
{
    // No block arrives: null without a log line, and an empty file.
    EXPECT_EQ(fetchurl("http://www.tansy.example/empty"), nullptr);
    EXPECT_EQ(fake::logtext, "");
    writefile(rundir / "empty.jar", "stale");
    EXPECT_EQ(fetchurl("http://www.tansy.example/empty", "empty.jar"), 1);
    EXPECT_EQ(fake::logtext, "");
    EXPECT_EQ(readfile(rundir / "empty.jar"), "");
}

TEST_F(WebTest, OnlyHttpAndHttpsAreFetched)
{
    // A file that exists, asked for by a file:// URL, is a transfer error.
    std::string url = "file://" + (rundir / "ca-bundle.crt").string();
    EXPECT_EQ(fetchurl(url.c_str()), nullptr);
    EXPECT_EQ(fake::logtext, transfererror(url));
    resetui();
    EXPECT_EQ(fetchurl(url.c_str(), "copy.crt"), 0);
    EXPECT_EQ(fake::logtext, "Could not fetch URL '" + url + "' to file 'copy.crt'\n");
    EXPECT_EQ(readfile(rundir / "copy.crt"), "");
}

TEST_F(WebTest, UserAgent)
{
    size_t before = requests().size();
    free(fetchurl("http://www.tansy.example/plain.txt"));
    EXPECT_EQ(fetchurl("https://cdn.tansy.example/secure.txt", "secure.txt"), 1);
    std::vector<std::string> asked = requests(before);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_THAT(asked[0], ::testing::HasSubstr(R"("path": "/plain.txt", "agent": ")" +
                                               std::string(agent) + "\""));
    EXPECT_THAT(asked[1], ::testing::HasSubstr(R"("path": "/secure.txt", "agent": ")" +
                                               std::string(agent) + "\""));
}

TEST_F(WebTest, ProgressDuringFileFetch)
{
    // The mirror sends the body slowly, so the progress function is called
    // while it arrives, with the growing count and the announced size.
    const std::string url = "http://www.tansy.example/slow.jar";
    const std::string total = std::to_string(slowbody.size());
    ASSERT_EQ(fetchurl(url.c_str(), "slow.jar"), 1);
    EXPECT_EQ(readfile(rundir / "slow.jar"), slowbody);
    const std::vector<std::string>& p = fake::progress;
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p.front(), "start slow.jar " + url);
    EXPECT_EQ(p.back(), "done");
    EXPECT_EQ(p[p.size() - 2], "update " + total + " " + total);
    long last = -1;
    int partial = 0;
    for (size_t i = 1; i + 1 < p.size(); i++) {
        long now = 0, size = 0;
        ASSERT_EQ(sscanf(p[i].c_str(), "update %ld %ld", &now, &size), 2) << p[i];
        EXPECT_GE(now, last) << "the count never goes back";
        last = now;
        if (now > 0 && now < static_cast<long>(slowbody.size()) && std::to_string(size) == total)
            partial++;
    }
    EXPECT_GE(partial, 2) << "the window moved while the body arrived";
}

TEST_F(WebTest, WithoutCaBundle)
{
    // The bundle is read from the current directory at each transfer: without
    // it HTTPS is a transfer error, while plain HTTP still works.
    fs::remove(rundir / "ca-bundle.crt");
    const char* secure = "https://cdn.tansy.example/secure.txt";
    EXPECT_EQ(fetchurl(secure), nullptr);
    char* plain = fetchurl("http://www.tansy.example/plain.txt");
    EXPECT_STREQ(plain, "plain body\n");
    free(plain);
    EXPECT_EQ(fetchurl(secure, "secure.txt"), 0);
    EXPECT_EQ(fake::logtext, transfererror(secure) + "Could not fetch URL '" + secure +
                                 "' to file 'secure.txt'\n");
    EXPECT_EQ(readfile(rundir / "secure.txt"), "");
}

TEST_F(WebTest, FileThatCannotBeCreatedDeathTest)
{
    size_t before = requests().size();
    EXPECT_EXIT(fetchurl("http://www.tansy.example/plain.txt", "nodir/plain.txt"),
                ExitedWithCode(1),
                Eq("Error at web.cpp:90: Could not open file 'nodir/plain.txt' for writing: "
                   "No such file or directory\n"));
    EXPECT_EQ(requests(before).size(), 0u) << "nothing is fetched";
}

}  // namespace
