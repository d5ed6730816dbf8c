// The downloads against the local test mirror (tests/harness/mirror.py), with
// the real libcurl and the test double of the screen. The mirror runs as a
// child process; the proxy variables point libcurl at it, so no request
// leaves 127.0.0.1. The unit is built here with the build's hosts and a
// short stall limit (TANSY_STALL_SECONDS, see tests/web.cmake).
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

// The build's mirror hosts, and a host of the tests' own.
const std::string cdn = TANSY_CDN_HOST;
const std::string bucket = TANSY_BUCKET_HOST;
const std::string web = TANSY_WEB_HOST;
const std::string stalled = "stalled.tansy.example";

const std::string agent = "Tansy/0.6 (http://" + web + ")";
const auto stall_limit = std::chrono::seconds(TANSY_STALL_SECONDS);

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

// A few hundred kB in which every block differs: each line is its offset.
std::string numberedbody()
{
    std::string text;
    char line[16];
    while (text.size() < 300 * 1000) {
        snprintf(line, sizeof line, "%07zu\n", text.size());
        text += line;
    }
    return text;
}
const std::string bigbody = numberedbody();

// Every host and path the tests ask for, as the text of faults.json; see
// tests/README.md for the format.
std::string faults()
{
    std::vector<std::pair<std::string, std::string>> f = {
        {web + "/code/399", R"({"code": 399, "body": "body of 399\n"})"},
        {web + "/code/400", R"({"code": 400})"},
        {web + "/code/500", R"({"code": 500})"},
        {web + "/empty", R"({"body": ""})"},
        {cdn + "/moved", R"({"redirect": "http://)" + web + R"(/plain.txt"})"},
        {web + "/moved-to-404", R"({"redirect": "https://)" + cdn + R"(/gone"})"},
        {web + "/loop", R"({"redirect": "https://)" + cdn + R"(/loop2"})"},
        {cdn + "/loop2", R"({"redirect": "http://)" + web + R"(/loop"})"},
        {web + "/cut", R"({"cut": 100})"},
        {web + "/refused", R"({"refuse": true})"},
        {bucket + "/*", R"({"refuse": true})"},
        {web + "/slow.jar", R"({"rate": 65536})"},
        {web + "/slow-list", R"({"rate": 100000})"},
        {web + "/silent", R"({"silent": true})"},
        {stalled + "/*", R"({"silent": true})"},
        {cdn + "/stall", R"({"stall": 100})"},
        {web + "/length", R"({"length": 1000})"},
    };
    // hop/N redirects to hop/N-1; hop/0 is a file.
    for (int hop = 1; hop <= 31; hop++)
        f.push_back({web + "/hop/" + std::to_string(hop),
                     R"({"redirect": "http://)" + web + "/hop/" + std::to_string(hop - 1) + "\"}"});
    std::string json;
    for (const auto& [key, spec] : f)
        json += (json.empty() ? "{\n  \"" : ",\n  \"") + key + "\": " + spec;
    return json + "\n}\n";
}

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
        writefile(root / web / "plain.txt", "plain body\n");
        writefile(root / cdn / "secure.txt", "secure body\n");
        writefile(root / web / "nul", nulbody);
        writefile(root / web / "cut", cutbody);
        writefile(root / cdn / "stall", cutbody);
        writefile(root / web / "length", "short body\n");
        writefile(root / web / "slow.jar", slowbody);
        writefile(root / web / "slow-list", bigbody);
        writefile(root / web / "big", bigbody);
        writefile(root / web / "hop/0", "end of the chain\n");
        writefile(root / "faults.json", faults());

        // The mirror's certificate names the build's hosts.
        setenv("TANSY_CDN_HOST", TANSY_CDN_HOST, 1);
        setenv("TANSY_BUCKET_HOST", TANSY_BUCKET_HOST, 1);
        setenv("TANSY_WEB_HOST", TANSY_WEB_HOST, 1);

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

// Two byte strings are equal; else where they first differ (the bodies here
// are too long to print whole).
::testing::AssertionResult samebytes(const std::string& got, const std::string& want)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    size_t at = std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()),
                              want.begin()).first - got.begin();
    return ::testing::AssertionFailure()
           << got.size() << " bytes where " << want.size() << " are expected; first difference at "
           << at << ": \"" << got.substr(at, 40) << "\" for \"" << want.substr(at, 40) << "\"";
}

std::string transfererror(const std::string& url)
{
    return "Could not fetch URL '" + url + "'\n";
}

std::string fileerror(const std::string& url, const std::string& file)
{
    return "Could not fetch URL '" + url + "' to file '" + file + "'\n";
}

std::string httperror(const std::string& url, long code)
{
    return "Could not fetch URL '" + url + "': HTTP " + std::to_string(code) + "\n";
}

struct Case {
    std::string url;
    bool ok;              // in memory: a result; into a file: 1
    std::string body;     // the in-memory result, or the file's bytes afterwards
    long code;            // 0: success or a transfer error, else the logged HTTP code
    bool slow = false;    // lasts longer than the stall limit: a stall that the limit
                          // ends, or a body that keeps moving and is not cut
};

// The same answers for both fetches. A failed in-memory fetch returns null;
// a failed file fetch leaves whatever arrived in the file. Each stall is
// followed by an address that answers.
const Case cases[] = {
    {"http://" + web + "/plain.txt", true, "plain body\n", 0},
    {"https://" + cdn + "/secure.txt", true, "secure body\n", 0},
    {"http://" + web + "/code/399", true, "body of 399\n", 0},
    {"http://" + web + "/code/400", false, "Error 400\n", 400},
    {"https://" + cdn + "/missing", false, "Not found\n", 404},
    {"http://" + web + "/code/500", false, "Error 500\n", 500},
    {"http://" + web + "/nul", true, nulbody, 0},
    {"https://" + cdn + "/moved", true, "plain body\n", 0},
    {"http://" + web + "/moved-to-404", false, "Not found\n", 404},
    {"http://" + web + "/hop/2", true, "end of the chain\n", 0},
    {"http://" + web + "/hop/30", true, "end of the chain\n", 0},
    {"http://" + web + "/hop/31", false, "", 0},
    {"http://" + web + "/loop", false, "", 0},
    {"http://" + web + "/cut", false, cutbody.substr(0, 100), 0},
    {"http://" + web + "/refused", false, "", 0},
    {"https://" + bucket + "/client/bukkitlist.yml", false, "", 0},
    // No answer at all: no headers; over HTTPS no tunnel, so no connection.
    {"http://" + web + "/silent", false, "", 0, true},
    {"http://" + web + "/plain.txt", true, "plain body\n", 0},
    {"https://" + stalled + "/client/bukkitlist.yml", false, "", 0, true},
    {"https://" + cdn + "/secure.txt", true, "secure body\n", 0},
    // A body that stops in the middle, and one shorter than its length.
    {"https://" + cdn + "/stall", false, cutbody.substr(0, 100), 0, true},
    {"http://" + web + "/plain.txt", true, "plain body\n", 0},
    {"http://" + web + "/length", false, "short body\n", 0, true},
    {"https://" + cdn + "/secure.txt", true, "secure body\n", 0},
    // In slices of 5 kB for 3 s: many blocks, and never a stall.
    {"http://" + web + "/slow-list", true, bigbody, 0, true},
};

// Runs one case's fetch and checks how long it took.
template <typename Fetch>
auto timed(const Case& c, Fetch fetch)
{
    auto start = std::chrono::steady_clock::now();
    auto result = fetch();
    auto took = std::chrono::steady_clock::now() - start;
    if (c.slow) {
        EXPECT_GE(took, stall_limit) << "the case does not outlast the stall limit";
    }
    return result;
}

TEST_F(WebTest, FetchIntoMemory)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        resetui();
        char* result = timed(c, [&] { return fetchurl(c.url.c_str()); });
        if (c.ok) {
            ASSERT_NE(result, nullptr);
            // Every byte is held, a NUL in the body included, and one more NUL
            // ends it. (The text up to the first NUL is compared first, so that
            // a short result is not read past its end.)
            ASSERT_TRUE(samebytes(result, c.body.substr(0, c.body.find('\0'))));
            EXPECT_TRUE(samebytes(std::string(result, c.body.size()), c.body));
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
        int result = timed(c, [&] { return fetchurl(c.url.c_str(), "out.jar"); });
        EXPECT_EQ(result, c.ok ? 1 : 0);
        EXPECT_TRUE(samebytes(readfile(rundir / "out.jar"), c.body));
        std::string logged;
        if (!c.ok)
            logged = c.code ? httperror(c.url, c.code) : fileerror(c.url, "out.jar");
        EXPECT_EQ(fake::logtext, logged);
        ASSERT_GE(fake::progress.size(), 2u);
        EXPECT_EQ(fake::progress.front(), std::string("start out.jar ") + c.url);
        EXPECT_EQ(fake::progress.back(), "done");
    }
}

TEST_F(WebTest, EmptyBody)
{
    // No block arrives: null without a log line, and an empty file.
    const std::string url = "http://" + web + "/empty";
    EXPECT_EQ(fetchurl(url.c_str()), nullptr);
    EXPECT_EQ(fake::logtext, "");
    writefile(rundir / "empty.jar", "stale");
    EXPECT_EQ(fetchurl(url.c_str(), "empty.jar"), 1);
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
    EXPECT_EQ(fake::logtext, fileerror(url, "copy.crt"));
    EXPECT_EQ(readfile(rundir / "copy.crt"), "");
}

TEST_F(WebTest, UserAgent)
{
    size_t before = requests().size();
    free(fetchurl(("http://" + web + "/plain.txt").c_str()));
    EXPECT_EQ(fetchurl(("https://" + cdn + "/secure.txt").c_str(), "secure.txt"), 1);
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
    const std::string url = "http://" + web + "/slow.jar";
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
    const std::string secure = "https://" + cdn + "/secure.txt";
    EXPECT_EQ(fetchurl(secure.c_str()), nullptr);
    char* plain = fetchurl(("http://" + web + "/plain.txt").c_str());
    EXPECT_STREQ(plain, "plain body\n");
    free(plain);
    EXPECT_EQ(fetchurl(secure.c_str(), "secure.txt"), 0);
    EXPECT_EQ(fake::logtext, transfererror(secure) + fileerror(secure, "secure.txt"));
    EXPECT_EQ(readfile(rundir / "secure.txt"), "");
}

TEST_F(WebTest, FileThatCannotBeWritten)
{
    // A full disk. The small body fits the stdio buffer, so only the closing
    // of the file fails; the large one fails while it is written. Either is a
    // failed try, reported with the file's shown name.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", rundir / "full.part");
    for (const std::string& url : {"http://" + web + "/plain.txt", "http://" + web + "/big"}) {
        SCOPED_TRACE(url);
        resetui();
        EXPECT_EQ(fetchurl(url.c_str(), "full.part", "full.jar"), 0);
        EXPECT_EQ(fake::logtext, fileerror(url, "full.jar"));
        ASSERT_GE(fake::progress.size(), 2u);
        EXPECT_EQ(fake::progress.front(), "start full.jar " + url);
        EXPECT_EQ(fake::progress.back(), "done");
    }
    // The next try, into a file that takes the body, succeeds.
    resetui();
    const std::string url = "http://" + web + "/big";
    EXPECT_EQ(fetchurl(url.c_str(), "big.part", "big.jar"), 1);
    EXPECT_EQ(fake::logtext, "");
    EXPECT_TRUE(samebytes(readfile(rundir / "big.part"), bigbody));
}

TEST_F(WebTest, FileThatCannotBeCreatedDeathTest)
{
    size_t before = requests().size();
    EXPECT_EXIT(fetchurl(("http://" + web + "/plain.txt").c_str(), "nodir/plain.txt"),
                ExitedWithCode(1),
                Eq("Error at web.cpp:90: Could not open file 'nodir/plain.txt' for writing: "
                   "No such file or directory\n"));
    EXPECT_EQ(requests(before).size(), 0u) << "nothing is fetched";
}

// The file of a download made as the run's own: each try through its
// descriptor writes it from its start, and a failed try leaves what arrived.
TEST_F(WebTest, FetchIntoTheRunsOwnFile)
{
    int fd = fetchfile("own.part", "own.jar");
    ASSERT_GE(fd, 0);
    struct Try {
        std::string url;
        int result;
        std::string body;
        std::string logged;
    };
    const std::string missing = "http://" + web + "/missing.jar";
    for (const Try& t : {Try{"http://" + web + "/big", 1, bigbody, ""},
                         Try{"http://" + web + "/plain.txt", 1, "plain body\n", ""},
                         Try{missing, 0, "Not found\n", httperror(missing, 404)},
                         Try{"http://" + web + "/empty", 1, "", ""}}) {
        SCOPED_TRACE(t.url);
        resetui();
        EXPECT_EQ(fetchurl(t.url.c_str(), fd, "own.jar"), t.result);
        EXPECT_TRUE(samebytes(readfile(rundir / "own.part"), t.body));
        EXPECT_EQ(fake::logtext, t.logged);
        ASSERT_GE(fake::progress.size(), 2u);
        EXPECT_EQ(fake::progress.front(), "start own.jar " + t.url);
        EXPECT_EQ(fake::progress.back(), "done");
    }
    close(fd);
}

// A name that is taken already, by any kind of file, is not the run's to
// write: the run ends, and the file and what a link points to stay.
TEST_F(WebTest, FileThatIsThereAlreadyDeathTest)
{
    writefile(rundir / "target", "the operator's file\n");
    writefile(rundir / "notes.txt", "notes\n");
    fs::create_symlink("target", rundir / "link.zip");
    fs::create_symlink("nowhere", rundir / "dangling.zip");
    for (const char* name : {"notes.txt", "link.zip", "dangling.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(fetchfile(name, name), ExitedWithCode(1),
                    Eq("Error at web.cpp:90: Could not open file '" + std::string(name) +
                       "' for writing: File exists\n"));
    }
    EXPECT_EQ(readfile(rundir / "target"), "the operator's file\n");
    EXPECT_EQ(readfile(rundir / "notes.txt"), "notes\n");
    EXPECT_FALSE(fs::exists(rundir / "nowhere"));
}

}  // namespace
