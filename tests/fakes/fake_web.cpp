/*
 * Test doubles of the downloads, plus the reset of every fake:: record. Every URL asked, whether
 * found or not, is appended to fetched. Page fetches answer from pages with a malloc'd,
 * NUL-terminated copy; file fetches write files' bytes to a path or a descriptor. A missing URL
 * logs the transfer-error line, and a file that cannot be opened ends the run through realdie with
 * the place "web.cpp:90" that the jar tests expect.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fakes.h"
#include "tansy.h"
#include "ui_curses.h"
#include "web.h"

namespace fake {
std::map<std::string, std::optional<std::string>> pages;
std::map<std::string, std::string> files;
std::vector<std::string> fetched;

// Clears the records of both fake files; test fixtures call it in SetUp, and some tests call it
// between cases.
void reset()
{
    logtext.clear();
    statuses.clear();
    menupicks.clear();
    menutitles.clear();
    buildmenus.clear();
    modmenus.clear();
    confirmanswers.clear();
    progress.clear();
    cleanups = 0;
    pages.clear();
    files.clear();
    fetched.clear();
}
}  // namespace fake

char* fetchurl(const char* url)
{
    fake::fetched.push_back(url);
    auto page = fake::pages.find(url);
    if (page == fake::pages.end() || !page->second) {
        log("Could not fetch URL '%s'\n", url);
        return nullptr;
    }
    const std::string& body = *page->second;
    // An empty page gives null with no log line, because no block arrives.
    if (body.empty())
        return nullptr;
    char* text = static_cast<char*>(malloc(body.size() + 1));
    memcpy(text, body.data(), body.size());
    text[body.size()] = '\0';
    return text;
}

int fetchurl(const char* url, const char* file)
{
    return fetchurl(url, file, file);
}

int fetchurl(const char* url, const char* file, const char* shown)
{
    fake::fetched.push_back(url);
    // The file is created or truncated before the URL is looked up, so an unknown URL leaves an
    // empty file behind.
    FILE* out = fopen(file, "wb");
    if (!out)
        realdie("web.cpp", 90, "Could not open file '%s' for writing: %s\n", shown, strerror(errno));
    auto body = fake::files.find(url);
    if (body == fake::files.end()) {
        fclose(out);
        log("Could not fetch URL '%s' to file '%s'\n", url, shown);
        return 0;
    }
    fwrite(body->second.data(), 1, body->second.size(), out);
    fclose(out);
    return 1;
}

int fetchfile(const char* file, const char* shown)
{
    // With O_EXCL together with O_NOFOLLOW, anything already at the name, including a link
    // pointing nowhere, fails with "File exists". An empty name gives "No such file or directory".
    int fd = open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        realdie("web.cpp", 90, "Could not open file '%s' for writing: %s\n", shown, strerror(errno));
    return fd;
}

int fetchurl(const char* url, int fd, const char* shown)
{
    fake::fetched.push_back(url);
    // Truncating and rewinding lets another URL be tried on the same descriptor after a failed
    // attempt, starting from an empty file.
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
        return 0;
    auto body = fake::files.find(url);
    if (body == fake::files.end()) {
        log("Could not fetch URL '%s' to file '%s'\n", url, shown);
        return 0;
    }
    const std::string& bytes = body->second;
    // Repeats until every byte is written, since write may take only part; a write that fails or
    // writes nothing counts as a transfer error.
    for (size_t done = 0; done < bytes.size();) {
        ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0) {
            log("Could not fetch URL '%s' to file '%s'\n", url, shown);
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    return 1;
}
