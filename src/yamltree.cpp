#include "yamltree.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <sstream>

// ---- Reading a fetched list -------------------------------------------------

namespace {

// The character classes of the YAML syntax, in ASCII whatever the locale.
bool blank(char c) { return c == ' ' || c == '\t'; }
bool linebreak(char c) { return c == '\n' || c == '\r'; }
bool hexdigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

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
        if (s.size() > 2 && s[1] == 'x' && hexdigit(s[2])) {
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

// One parsed document: every node of it, where it starts, and whether the
// parser has seen its end.
struct Document {
    std::deque<YamlNode> nodes;
    YamlNode* root = nullptr;
    int start = -1;
    bool ended = false;
    // A null node whose text begins with a null word ("null", "~", ...) that
    // ends its plain scalar. The parser reports a written null word and an
    // empty value alike, the empty one at the position of whatever follows
    // it, so the next event decides. Empty, the node is followed by the
    // word's own event, at the node's position or at the word, or, as a key,
    // by the empty value of its pair at an earlier position. Written, the
    // word is taken, and no later event starts at it; a written key is
    // followed by its value, beyond it.
    YamlNode* unsettled = nullptr;
    int nullpos = -1;
    int wordpos = -1;
    const char* word = nullptr;
    bool key = false;  // the word is followed by a ':' that ends a key
};

void settle(Document& doc, int nextpos)
{
    if (!doc.unsettled)
        return;
    bool written = doc.key ? nextpos > doc.wordpos
                           : nextpos != doc.nullpos && nextpos != doc.wordpos;
    if (written) {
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

    // Parses the next document into INTO; false when the text holds none.
    // An error may come after the document's end has been seen (INTO.ended).
    bool parse(YAML::Parser& parser, Document& into)
    {
        doc = &into;
        open.clear();
        anchors.clear();
        return parser.HandleNextDocument(*this);
    }

    void OnDocumentStart(const YAML::Mark& mark) override { doc->start = mark.pos; }

    void OnDocumentEnd() override
    {
        doc->ended = true;
        if (!doc->root) {
            doc->root = &doc->nodes.emplace_back();
            doc->root->line = 1;
            doc->root->column = 1;
        }
    }

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        YamlNode* node = add(mark, YamlNode::Null, anchor);
        size_t at = wordat(mark.pos);
        for (const char* word : {"null", "Null", "NULL", "~"}) {
            size_t n = strlen(word);
            if (at > len || len - at < n || memcmp(text + at, word, n) != 0)
                continue;
            int key = scalarend(at + n, columnat(mark, at));
            if (key < 0)
                continue;
            doc->unsettled = node;
            doc->nullpos = mark.pos;
            doc->wordpos = static_cast<int>(at - base);
            doc->word = word;
            doc->key = key;
            break;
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
                         YAML::EmitterStyle::value style) override
    {
        begin(mark, YamlNode::Seq, anchor, style);
    }

    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value style) override
    {
        begin(mark, YamlNode::Map, anchor, style);
    }

    void OnSequenceEnd() override { close(); }
    void OnMapEnd() override { close(); }

    void OnAnchor(const YAML::Mark& mark, const std::string&) override { settle(*doc, mark.pos); }

private:
    struct Open {
        YamlNode* node;
        const YamlNode* key;  // a map's key still waiting for its value
        bool flow;
        size_t indent;        // a block collection's: the column of its entries
    };

    const char* text;
    size_t len;
    size_t base = 0;
    Document* doc = nullptr;
    std::vector<Open> open;
    std::vector<YamlNode*> anchors;

    // Where the content of a node at POS begins in the text: after its anchor
    // and tag, the blanks, line ends and comments around them. An anchor or a
    // tag ends at a blank, a line end or a flow indicator.
    size_t wordat(int pos) const
    {
        size_t i = base + pos;
        while (i < len && (text[i] == '&' || text[i] == '!')) {
            while (i < len && !blank(text[i]) && !linebreak(text[i]) && !strchr(",[]{}", text[i]))
                i++;
            while (i < len && (blank(text[i]) || linebreak(text[i]) || text[i] == '#')) {
                if (text[i] == '#')
                    while (i < len && text[i] != '\n')
                        i++;
                else
                    i++;
            }
        }
        return i;
    }

    // The column of the text at I, which lies at or after the event at MARK.
    size_t columnat(const YAML::Mark& mark, size_t i) const
    {
        size_t from = base + mark.pos;
        for (size_t j = i; j > from; j--)
            if (text[j - 1] == '\n')
                return i - j;
        return mark.column + (i - from);
    }

    // Whether a plain scalar whose first line starts at column COLUMN ends at
    // I: -1 when it goes on, 1 when it ends at a ':' that makes it a key, 0
    // when it ends otherwise. It ends at the end of the text, a comment, a
    // ':' before a blank or a line end, or, in a flow collection, a flow
    // indicator; after a line end, at a line that is not indented beyond the
    // block collection holding it, or at a document marker.
    int scalarend(size_t i, size_t column) const
    {
        bool flow = !open.empty() && open.back().flow;
        bool spaced = false;
        size_t line = SIZE_MAX;  // where the last line passed over starts
        for (; i < len && (blank(text[i]) || linebreak(text[i])); i++) {
            spaced = true;
            if (text[i] == '\n')
                line = i + 1;
        }
        if (i >= len || (spaced && text[i] == '#'))
            return 0;
        if (line != SIZE_MAX && !flow) {
            size_t at = i - line;
            bool nested = false;  // within a block collection
            size_t indent = 0;
            for (auto o = open.rbegin(); o != open.rend(); ++o)
                if (o->indent <= column) {
                    nested = true;
                    indent = o->indent;
                    break;
                }
            if (nested && at <= indent)
                return 0;
            if (at == 0 && len - i >= 3 &&
                (memcmp(text + i, "---", 3) == 0 || memcmp(text + i, "...", 3) == 0) &&
                (len - i == 3 || blank(text[i + 3]) || linebreak(text[i + 3])))
                return 0;
        }
        if (text[i] == ':') {
            char next = i + 1 < len ? text[i + 1] : ' ';
            return blank(next) || linebreak(next) || (flow && strchr(",]}", next)) ? 1 : -1;
        }
        return flow && strchr(",?[]{}", text[i]) ? 0 : -1;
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

    void begin(const YAML::Mark& mark, YamlNode::Kind kind, YAML::anchor_t anchor,
               YAML::EmitterStyle::value style)
    {
        YamlNode* node = add(mark, kind, anchor);
        bool flow = style == YAML::EmitterStyle::Flow;
        open.push_back({node, nullptr, flow, flow ? 0 : columnat(mark, wordat(mark.pos))});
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
    // The parser may meet an error after a document's end, while it looks
    // for the next one: the document is handed out first, and the error
    // waits for the next document asked for. So does an error met in a
    // document parsed before its turn, to settle a null at the very end of
    // the one before it.
    std::exception_ptr error;
    bool ended = false;
    // Parses the next document into DOC: true when it is whole.
    auto parse = [&](Document& doc) {
        try {
            if (builder.parse(parser, doc))
                return true;
            ended = true;
        } catch (...) {
            error = std::current_exception();
            return doc.ended;
        }
        return false;
    };
    std::unique_ptr<Document> ahead;
    int laststart = -1;
    for (;;) {
        std::unique_ptr<Document> doc = std::move(ahead);
        if (!doc) {
            if (error)
                std::rethrow_exception(error);
            if (ended)
                return;
            doc = std::make_unique<Document>();
            if (!parse(*doc))
                continue;
        }
        // On some malformed texts the parser hands out empty documents
        // without taking any input: a document that does not start after the
        // one before it ends the text.
        if (doc->start <= laststart)
            return;
        laststart = doc->start;
        if (doc->unsettled) {
            int next = -1;
            if (!error && !ended) {
                ahead = std::make_unique<Document>();
                bool whole = parse(*ahead);
                next = ahead->start;
                if (!whole)
                    ahead.reset();
            }
            settle(*doc, next);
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
