#include "list.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <list>
#include <memory>
#include <sstream>

#include "mod.h"
#include "tansy.h"
#include "ui_curses.h"
#include "web.h"

// ---- Records ---------------------------------------------------------------

void vecdup(std::vector<char*>& dst, const std::vector<char*>& src)
{
    dst.reserve(src.size());
    for (const char* s : src)
        dst.push_back(strdup(s));
}

static void freelist(std::vector<char*>& list)
{
    for (char* s : list)
        free(s);
    list.clear();
}

BukkitInfo::BukkitInfo(const BukkitInfo& other)
    : version(strdup(other.version)), name(strdup(other.name))
{
    vecdup(url, other.url);
}

BukkitInfo& BukkitInfo::operator=(const BukkitInfo& other)
{
    if (this == &other)
        return *this;
    free(version);
    free(name);
    freelist(url);
    version = strdup(other.version);
    name = strdup(other.name);
    vecdup(url, other.url);
    return *this;
}

BukkitInfo::~BukkitInfo()
{
    free(version);
    free(name);
    freelist(url);
}

ModList::ModList(const ModList& other) : name(strdup(other.name))
{
    vecdup(url, other.url);
}

ModList::~ModList()
{
    free(name);
    freelist(url);
}

// ---- Reading a fetched list -------------------------------------------------

namespace {

// An error at the start of NODE; with no node, at line 0, column 0.
[[noreturn]] void yamlfail(const YamlNode* node, const std::string& what)
{
    YAML::Mark mark;
    mark.pos = 0;
    mark.line = node ? node->line - 1 : -1;
    mark.column = node ? node->column - 1 : -1;
    throw YAML::Exception(mark, what);
}

// The unsigned number that a key text reads as: decimal, hexadecimal after
// "0x", octal after a leading "0"; whatever follows the number is ignored.
bool keynumber(const std::string& s, size_t& n)
{
    if (s.empty() || s[0] < '0' || s[0] > '9')
        return false;
    size_t base = 10, i = 0;
    if (s[0] == '0') {
        if (s.size() > 2 && s[1] == 'x' && isxdigit(static_cast<unsigned char>(s[2]))) {
            base = 16;
            i = 2;
        } else {
            base = 8;
            i = 1;
        }
    }
    n = 0;
    for (; i < s.size(); i++) {
        char c = s[i];
        size_t d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        if (d >= base)
            break;
        n = n > (SIZE_MAX - d) / base ? SIZE_MAX : n * base + d;
    }
    return true;
}

// Fills a map's item numbers: item k is the value of the key that reads as k,
// the first of several in the byte order of their texts (the later of two
// equal keys).
void numberitems(YamlNode& map)
{
    size_t count = map.pairs.size();
    std::vector<const std::string*> keys;
    for (const auto& pair : map.pairs) {
        size_t k;
        if (pair.first->kind != YamlNode::Text || !keynumber(pair.first->text, k) || k >= count)
            continue;
        if (keys.empty()) {
            keys.assign(count, nullptr);
            map.numbered.assign(count, nullptr);
        }
        if (!keys[k] || pair.first->text <= *keys[k]) {
            keys[k] = &pair.first->text;
            map.numbered[k] = pair.second;
        }
    }
}

// One parsed document: every node of it, and where it starts.
struct Document {
    std::deque<YamlNode> nodes;
    YamlNode* root = nullptr;
    int start = -1;
    // A null node whose text begins with a null word ("null", "~", ...). The
    // parser reports a written null word and an empty value alike, the empty
    // one at the position of whatever follows it. Written, the word is taken
    // and every later event lies beyond it; empty, the next event starts at
    // the node's position or at the word.
    YamlNode* unsettled = nullptr;
    int nullpos = -1;
    int wordpos = -1;
    const char* word = nullptr;
};

void settle(Document& doc, int nextpos)
{
    if (!doc.unsettled)
        return;
    if (nextpos != doc.nullpos && nextpos != doc.wordpos) {
        doc.unsettled->kind = YamlNode::Text;
        doc.unsettled->text = doc.word;
    }
    doc.unsettled = nullptr;
}

class Builder : public YAML::EventHandler {
public:
    Builder(const char* text, size_t len) : text(text), len(len)
    {
        // The parser counts positions after a UTF-8 byte order mark.
        if (len >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
            base = 3;
    }

    bool parse(YAML::Parser& parser, Document& into)
    {
        doc = &into;
        open.clear();
        anchors.clear();
        bool found = parser.HandleNextDocument(*this);
        if (found && !doc->root) {
            doc->root = &doc->nodes.emplace_back();
            doc->root->line = 1;
            doc->root->column = 1;
        }
        return found;
    }

    void OnDocumentStart(const YAML::Mark& mark) override { doc->start = mark.pos; }
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        YamlNode* node = add(mark, YamlNode::Null, anchor);
        size_t at = wordat(mark.pos);
        for (const char* word : {"null", "Null", "NULL", "~"}) {
            size_t n = strlen(word);
            if (at <= len && len - at >= n && memcmp(text + at, word, n) == 0) {
                doc->unsettled = node;
                doc->nullpos = mark.pos;
                doc->wordpos = static_cast<int>(at - base);
                doc->word = word;
                break;
            }
        }
    }

    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        settle(*doc, mark.pos);
        if (anchor < anchors.size() && anchors[anchor])
            attach(anchors[anchor]);
        else
            add(mark, YamlNode::Null, 0);
    }

    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  const std::string& value) override
    {
        add(mark, YamlNode::Text, anchor)->text = value;
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override
    {
        open.push_back({add(mark, YamlNode::Seq, anchor), nullptr});
    }

    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override
    {
        open.push_back({add(mark, YamlNode::Map, anchor), nullptr});
    }

    void OnSequenceEnd() override { close(); }
    void OnMapEnd() override { close(); }

    void OnAnchor(const YAML::Mark& mark, const std::string&) override { settle(*doc, mark.pos); }

private:
    struct Open {
        YamlNode* node;
        const YamlNode* key;  // a map's key still waiting for its value
    };

    const char* text;
    size_t len;
    size_t base = 0;
    Document* doc = nullptr;
    std::vector<Open> open;
    std::vector<YamlNode*> anchors;

    // Where the content of a node at POS begins in the text: after its anchor
    // and tag, the blanks, line ends and comments around them.
    size_t wordat(int pos) const
    {
        size_t i = base + pos;
        while (i < len && (text[i] == '&' || text[i] == '!')) {
            while (i < len && !isspace(static_cast<unsigned char>(text[i])))
                i++;
            while (i < len && (isspace(static_cast<unsigned char>(text[i])) || text[i] == '#')) {
                if (text[i] == '#')
                    while (i < len && text[i] != '\n')
                        i++;
                else
                    i++;
            }
        }
        return i;
    }

    YamlNode* add(const YAML::Mark& mark, YamlNode::Kind kind, YAML::anchor_t anchor)
    {
        settle(*doc, mark.pos);
        YamlNode* node = &doc->nodes.emplace_back();
        node->kind = kind;
        node->line = mark.line + 1;
        node->column = mark.column + 1;
        if (anchor) {
            if (anchors.size() <= anchor)
                anchors.resize(anchor + 1, nullptr);
            anchors[anchor] = node;
        }
        attach(node);
        return node;
    }

    void attach(YamlNode* node)
    {
        if (open.empty()) {
            if (!doc->root)
                doc->root = node;
            return;
        }
        Open& top = open.back();
        if (top.node->kind == YamlNode::Seq)
            top.node->items.push_back(node);
        else if (!top.key)
            top.key = node;
        else {
            top.node->pairs.emplace_back(top.key, node);
            top.key = nullptr;
        }
    }

    void close()
    {
        if (open.empty())
            return;
        Open top = open.back();
        open.pop_back();
        if (top.node->kind == YamlNode::Map) {
            if (top.key) {
                YamlNode* value = &doc->nodes.emplace_back();
                value->line = top.node->line;
                value->column = top.node->column;
                top.node->pairs.emplace_back(top.key, value);
            }
            numberitems(*top.node);
        }
    }
};

}  // namespace

void yamlread(const char* text, const std::function<void(const YamlNode& doc)>& each)
{
    size_t len = strlen(text);
    std::istringstream in(std::string(text, len));
    YAML::Parser parser(in);
    Builder builder(text, len);
    // A document parsed before its turn, to settle a null at the very end of
    // the one before it; an error met in it waits for its turn as well.
    std::unique_ptr<Document> ahead;
    std::exception_ptr aheaderror;
    bool ended = false;
    int laststart = -1;
    for (;;) {
        std::unique_ptr<Document> doc;
        if (ahead)
            doc = std::move(ahead);
        else if (aheaderror)
            std::rethrow_exception(aheaderror);
        else if (ended)
            return;
        else {
            doc = std::make_unique<Document>();
            if (!builder.parse(parser, *doc))
                return;
        }
        // On some malformed texts the parser hands out empty documents
        // without taking any input: a document that does not start after the
        // one before it ends the text.
        if (doc->start <= laststart)
            return;
        laststart = doc->start;
        if (doc->unsettled) {
            ahead = std::make_unique<Document>();
            try {
                if (!builder.parse(parser, *ahead))
                    ended = true;
            } catch (...) {
                aheaderror = std::current_exception();
            }
            settle(*doc, ended ? -1 : ahead->start);
            if (ended || aheaderror)
                ahead.reset();
        }
        each(*doc->root);
    }
}

const char* yamltext(const YamlNode& node)
{
    if (node.kind == YamlNode::Text)
        return node.text.c_str();
    if (node.kind == YamlNode::Null)
        return "~";
    yamlfail(&node, "invalid scalar");
}

const YamlNode* yamlfind(const YamlNode& node, const char* key)
{
    if (node.kind == YamlNode::Text || node.kind == YamlNode::Null)
        yamlfail(nullptr, "bad dereference");
    size_t n = strlen(key);
    for (auto pair = node.pairs.rbegin(); pair != node.pairs.rend(); ++pair) {
        const YamlNode* k = pair->first;
        if (k->kind == YamlNode::Text ? k->text.size() == n && memcmp(k->text.data(), key, n) == 0
                                      : k->kind == YamlNode::Null && strcmp(key, "~") == 0)
            return pair->second;
    }
    return nullptr;
}

const YamlNode& yamlkey(const YamlNode& node, const char* key)
{
    const YamlNode* value = yamlfind(node, key);
    if (!value)
        yamlfail(&node, std::string("key not found: ") + key);
    return *value;
}

size_t yamlcount(const YamlNode& node)
{
    if (node.kind == YamlNode::Seq)
        return node.items.size();
    if (node.kind == YamlNode::Map)
        return node.pairs.size();
    return 0;
}

const YamlNode& yamlitem(const YamlNode& node, size_t k)
{
    if (node.kind == YamlNode::Seq && k < node.items.size())
        return *node.items[k];
    if (node.kind == YamlNode::Map) {
        if (k < node.numbered.size() && node.numbered[k])
            return *node.numbered[k];
        yamlfail(&node, "key not found: " + std::to_string(k));
    }
    yamlfail(nullptr, "bad dereference");
}

const std::vector<const YamlNode*>& yamlitems(const YamlNode& node)
{
    static const std::vector<const YamlNode*> none;
    if (node.kind == YamlNode::Seq)
        return node.items;
    if (node.kind == YamlNode::Map && !node.pairs.empty())
        yamlfail(nullptr, "bad dereference");
    return none;
}

// ---- The build list --------------------------------------------------------

// A fetched text, released when its reading is over.
using Fetched = std::unique_ptr<char, void (*)(void*)>;

static const char* const bukkiturl[] = {
    "https://" TANSY_CDN_HOST "/client/bukkitlist.yml",
    "https://" TANSY_BUCKET_HOST "/client/bukkitlist.yml",
    "http://" TANSY_WEB_HOST "/client/bukkitlist.yml",
};

// Appends the text of each item of URL, read by position, to URLS.
static void readurls(std::vector<char*>& urls, const YamlNode& url)
{
    size_t count = yamlcount(url);
    for (size_t i = 0; i < count; i++)
        urls.push_back(strdup(yamltext(yamlitem(url, i))));
}

// Reads the builds of every document into BUILDS, in text order.
static void readbuilds(const char* text, std::vector<BukkitInfo>& builds)
{
    yamlread(text, [&](const YamlNode& doc) {
        const YamlNode& bukkits = yamlkey(doc, "bukkits");
        size_t count = yamlcount(bukkits);
        for (size_t k = 0; k < count; k++) {
            const YamlNode& entry = yamlitem(bukkits, k);
            BukkitInfo build;
            build.version = strdup(yamltext(yamlkey(entry, "version")));
            build.name = strdup(yamltext(yamlkey(entry, "name")));
            readurls(build.url, yamlkey(entry, "url"));
            builds.push_back(build);
        }
    });
}

BukkitInfo bukkitversion()
{
    status("Fetching list of Bukkit versions...");
    char* text = nullptr;
    for (const char* url : bukkiturl) {
        text = fetchurl(url);
        if (text && text[0])
            break;
        free(text);
        text = nullptr;
    }
    if (!text)
        realdie("list.cpp", 22, "Could not fetch list of Bukkit versions.\n");

    std::vector<BukkitInfo> builds;
    {
        Fetched owned(text, free);
        try {
            readbuilds(text, builds);
        } catch (const std::exception& e) {
            realdie("list.cpp", 46, "%s\n", e.what());
        }
    }
    if (builds.empty())
        realdie("list.cpp", 50, "The list of Bukkit versions holds no build to choose.\n");

    std::vector<char*> names;
    for (const BukkitInfo& build : builds)
        names.push_back(strdup(build.name));
    // Only an index of the list is a choice: anything else asks again.
    int chosen;
    do
        chosen = showmenu("Select Bukkit Version", names);
    while (chosen < 0 || static_cast<size_t>(chosen) >= builds.size());
    for (char* name : names)
        free(name);

    return builds[chosen];
}

// ---- The metalist and the mod lists ----------------------------------------

static const char* const metaurl[] = {
    "https://" TANSY_CDN_HOST "/client/metalist",
    "https://" TANSY_BUCKET_HOST "/client/metalist",
    "http://" TANSY_WEB_HOST "/client/metalist",
};

// Reads the mod lists that every document of the metalist names.
static void readmetalist(const char* text, std::vector<ModList>& lists)
{
    yamlread(text, [&](const YamlNode& doc) {
        const YamlNode& entries = yamlkey(doc, "lists");
        size_t count = yamlcount(entries);
        for (size_t k = 0; k < count; k++) {
            const YamlNode& entry = yamlitem(entries, k);
            ModList list;
            list.name = strdup(yamltext(yamlkey(entry, "name")));
            readurls(list.url, yamlkey(entry, "url"));
            lists.push_back(list);
        }
    });
}

// Appends a candidate for every mod entry of ENTRIES, in item order.
static void addmods(std::list<Mod>& candidates, const YamlNode& doc, const YamlNode& entries)
{
    size_t count = yamlcount(entries);
    for (size_t k = 0; k < count; k++) {
        Mod mod(doc, yamlitem(entries, k));
        candidates.push_back(mod);
    }
}

// Reads the mods of every document of a mod list: those under "mods", then
// those under the build's version.
static void readmodlist(const char* text, const char* version, std::list<Mod>& candidates)
{
    yamlread(text, [&](const YamlNode& doc) {
        if (const YamlNode* mods = yamlfind(doc, "mods"))
            addmods(candidates, doc, *mods);
        if (const YamlNode* mods = yamlfind(doc, version))
            addmods(candidates, doc, *mods);
    });
}

void modlist(std::vector<Mod>* install, const char* version)
{
    status("Fetching metalist...");
    char* address = nullptr;
    size_t size = 0;
    char* text = nullptr;
    for (const char* base : metaurl) {
        size_t need = strlen(base) + strlen(version) + 6;
        if (size < need) {
            address = static_cast<char*>(realloc(address, need));
            size = need;
        }
        snprintf(address, size, "%s-%s.yml", base, version);
        text = fetchurl(address);
        if (text && text[0])
            break;
        free(text);
        text = nullptr;
    }
    free(address);
    if (!text)
        realdie("list.cpp", 71, "Could not fetch metalist.\n");

    std::vector<ModList> lists;
    {
        Fetched owned(text, free);
        try {
            readmetalist(text, lists);
        } catch (const std::exception& e) {
            realdie("list.cpp", 95, "%s\n", e.what());
        }
    }

    std::list<Mod> candidates;
    for (const ModList& list : lists) {
        status("Fetching list: %s", list.name);
        char* body = nullptr;
        for (const char* url : list.url)
            if ((body = fetchurl(url)))
                break;
        // An empty answer gives the list up, whatever URLs remain.
        if (!body || !body[0]) {
            free(body);
            log("Could not fetch list: %s\n", list.name);
            continue;
        }
        Fetched owned(body, free);
        try {
            readmodlist(body, version, candidates);
        } catch (const std::exception& e) {
            realdie("list.cpp", 128, "%s\n", e.what());
        }
    }

    sortcandidates(candidates);
    selectmods(install, candidates);
}
