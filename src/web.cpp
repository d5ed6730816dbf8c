// Downloads: one libcurl easy handle, made on the first fetch and kept until
// the process ends, and the two fetch operations.
#include "web.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tansy.h"
#include "ui_curses.h"

// A transfer that receives nothing for this many seconds, or a connection not
// made within them, fails. Tests build the unit with a shorter time.
#ifndef TANSY_STALL_SECONDS
#define TANSY_STALL_SECONDS 60
#endif

static CURL* curl;

// The context of an in-memory fetch: once the first block has arrived,
// *target holds length body bytes and a NUL.
struct FetchBuffer {
    char** target;
    size_t length;
};

static int progresscb(void*, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    pbupdate(static_cast<double>(dlnow), static_cast<double>(dltotal));
    return 0;
}

static size_t fetchurlfile(char* block, size_t size, size_t nitems, void* stream)
{
    return fwrite(block, size, nitems, static_cast<FILE*>(stream));
}

static size_t fetchurlstr(char* block, size_t size, size_t nitems, void* buffer)
{
    FetchBuffer* fb = static_cast<FetchBuffer*>(buffer);
    size_t n = size * nitems;
    // A body that cannot be held is refused: libcurl then ends the transfer
    // with a write error, which the caller logs like any transfer error.
    if (n > SIZE_MAX - fb->length - 1)
        return 0;
    char* grown = static_cast<char*>(realloc(*fb->target, fb->length + n + 1));
    if (!grown)
        return 0;
    *fb->target = grown;
    memcpy(grown + fb->length, block, n);
    fb->length += n;
    grown[fb->length] = '\0';
    return n;
}

static void curlsetup()
{
    curl = curl_easy_init();
    if (!curl)
        realdie("web.cpp", 42, "cURL init failed.");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tansy/0.6 (http://" TANSY_WEB_HOST ")");
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progresscb);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    if (settings.verbose)
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, "ca-bundle.crt");
    // Addresses come from fetched lists: only HTTP and HTTPS are spoken, for
    // the first request and for every redirect, and a redirect chain ends.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 30L);
    // A stalled server fails the try, so that the next address is asked; a
    // slow transfer that keeps moving goes on for as long as it takes.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(TANSY_STALL_SECONDS));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(TANSY_STALL_SECONDS));
    // Larger blocks than the default 16 kB: a server jar arrives in far
    // fewer writes and progress redraws.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 102400L);
}

char* fetchurl(const char* url)
{
    if (!curl)
        curlsetup();

    char* result = nullptr;
    FetchBuffer buffer = {&result, 0};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, fetchurlstr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url);

    if (curl_easy_perform(curl) != CURLE_OK) {
        log("Could not fetch URL '%s'\n", url);
        free(result);
        return nullptr;
    }
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (code > 399) {
        log("Could not fetch URL '%s': HTTP %ld\n", url, code);
        free(result);
        return nullptr;
    }
    return result;
}

int fetchurl(const char* url, const char* file)
{
    return fetchurl(url, file, file);
}

// The transfer of a fetch into a file, open as OUT, which it closes.
static int fetchinto(const char* url, FILE* out, const char* shown)
{
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, fetchurlfile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_URL, url);

    pbstart(shown, url);
    CURLcode result = curl_easy_perform(curl);
    pbdone();

    if (result != CURLE_OK) {
        log("Could not fetch URL '%s' to file '%s'\n", url, shown);
        fclose(out);
        return 0;
    }
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (code > 399) {
        log("Could not fetch URL '%s': HTTP %ld\n", url, code);
        fclose(out);
        return 0;
    }
    // The last buffered bytes reach the file only here: a full disk shows
    // now, and a cut file is not a download.
    if (fclose(out) != 0) {
        log("Could not fetch URL '%s' to file '%s'\n", url, shown);
        return 0;
    }
    return 1;
}

int fetchurl(const char* url, const char* file, const char* shown)
{
    if (!curl)
        curlsetup();

    FILE* out = fopen(file, "wb");
    if (!out)
        realdie("web.cpp", 90, "Could not open file '%s' for writing: %s\n", shown, strerror(errno));
    return fetchinto(url, out, shown);
}

int fetchfile(const char* file, const char* shown)
{
    // O_EXCL alone already refuses a link; O_NOFOLLOW says so.
    int fd = open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        realdie("web.cpp", 90, "Could not open file '%s' for writing: %s\n", shown, strerror(errno));
    return fd;
}

int fetchurl(const char* url, int fd, const char* shown)
{
    if (!curl)
        curlsetup();

    // The stream writes through a descriptor of its own, which its closing
    // ends; FD stays open for the next try.
    FILE* out = nullptr;
    int copy = -1;
    if (ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 && (copy = dup(fd)) >= 0)
        out = fdopen(copy, "wb");
    if (!out) {
        if (copy >= 0)
            close(copy);
        log("Could not fetch URL '%s' to file '%s'\n", url, shown);
        return 0;
    }
    return fetchinto(url, out, shown);
}
