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

// The null words. yaml-cpp reports a plain null word and a value with nothing
// written alike, as a null; a document with nulls is therefore also parsed
// from a copy of the text in which every null word that may be a plain
// scalar of its own is replaced by its stand-in. A stand-in has the word's
// length and is no null word. It changes one character, which is never right
// after a backslash, into a letter that is no indicator, hex digit or escape
// letter: like the old character where it stands, the new one is an ordinary
// character of whatever holds it, a plain or a quoted scalar, a comment, an
// anchor (and its aliases alike), a tag or a directive. The scanner thus reads
// the copy into the same tokens, and the copy's parser gives the same events,
// except that a written null word is a scalar, its stand-in, where the text
// gave a null; nothing written is a null in both. Replacing a word that turns
// out to be no scalar of its own does no harm.
struct NullWord {
    const char* word;
    const char* standin;
    size_t size;
};
const NullWord nullwords[] = {
    {"~", "q", 1}, {"null", "nulq", 4}, {"Null", "Nulq", 4}, {"NULL", "NULQ", 4}};

// Where a plain scalar may start, the character before it: the start of a
// token follows a blank, a line end, a flow indicator, a ':' (also without a
// blank after a quoted key in a flow) or the quote that ends a scalar (the
// parser reads "[a]~" and "'a'~" as two documents). Where it may end, the
// character after it: a blank, a line end, a ':' and, in a flow, its
// indicators. Both take in every control character too, to be safe.
bool beforeword(unsigned char c) { return c < 0x20 || memchr(" []{},:\"'", c, 9); }
bool afterword(unsigned char c) { return c < 0x20 || memchr(" :,?[]{}", c, 8); }

// The event codes that a document's events are recorded in, to compare the
// text's events with the copy's: a stand-in is the digit of its null word.
enum : char { EvNull = 'n', EvScalar = 's', EvAlias = 'a', EvSeq = '[', EvSeqEnd = ']',
              EvMap = '{', EvMapEnd = '}' };

char scalarcode(const std::string& value)
{
    for (const NullWord& w : nullwords)
        if (value == w.standin)
            return static_cast<char>('0' + (&w - nullwords));
    return EvScalar;
}

// One parsed document: every node of it, where it starts, whether the parser
// has seen its end, its events and its nulls.
struct Document {
    struct Null {
        size_t event;  // the null's number among the document's events
        int pos;       // where the parser placed it
        YamlNode* node;
    };
    std::deque<YamlNode> nodes;
    YamlNode* root = nullptr;
    int start = -1;
    bool ended = false;
    std::string events;
    std::vector<Null> nulls;
};

class Builder : public YAML::EventHandler {
public:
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
        doc->nulls.push_back({doc->events.size(), mark.pos, add(mark, YamlNode::Null, anchor)});
        doc->events += EvNull;
    }

    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        if (anchor < anchors.size() && anchors[anchor])
            attach(anchors[anchor]);
        else
            add(mark, YamlNode::Null, 0);
        doc->events += EvAlias;
    }

    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  const std::string& value) override
    {
        add(mark, YamlNode::Text, anchor)->text = value;
        doc->events += EvScalar;
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override
    {
        begin(mark, YamlNode::Seq, anchor);
        doc->events += EvSeq;
    }

    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override
    {
        begin(mark, YamlNode::Map, anchor);
        doc->events += EvMap;
    }

    void OnSequenceEnd() override
    {
        close();
        doc->events += EvSeqEnd;
    }

    void OnMapEnd() override
    {
        close();
        doc->events += EvMapEnd;
    }

private:
    struct Open {
        YamlNode* node;
        const YamlNode* key;  // a map's key still waiting for its value
    };

    Document* doc = nullptr;
    std::vector<Open> open;
    std::vector<YamlNode*> anchors;

    YamlNode* add(const YAML::Mark& mark, YamlNode::Kind kind, YAML::anchor_t anchor)
    {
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

    void begin(const YAML::Mark& mark, YamlNode::Kind kind, YAML::anchor_t anchor)
    {
        open.push_back({add(mark, kind, anchor), nullptr});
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

// The copy of a text with its null words replaced, parsed in step with the
// text as far as a document of the text needs it: only its events are kept.
class Copy : public YAML::EventHandler {
public:
    Copy(const char* text, size_t len) : text(text), len(len)
    {
        if (len >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
            bom = 3;
    }

    // Turns the nulls of DOC, document number INDEX of the text (counted
    // from 0), that are written null words into texts of those words.
    void settle(Document& doc, size_t index)
    {
        if (!maybeword(doc))
            return;
        if (!parser) {
            copy.assign(text, len);
            for (size_t i = 0; i < len; i++)
                if (const NullWord* w = wordat(i))
                    copy[i + w->size - 1] = w->standin[w->size - 1];
            in = std::make_unique<std::istringstream>(copy);
            parser = std::make_unique<YAML::Parser>(*in);
        }
        // The documents in between are parsed too, to stay in step.
        while (!broken && parsed <= index) {
            events.clear();
            ended = false;
            try {
                broken = !parser->HandleNextDocument(*this);
            } catch (const YAML::Exception&) {
                broken = true;  // at the document's end the text has the same error
            }
            parsed++;
        }
        // Should the copy ever fall out of step (it does not), a null stays
        // a null.
        if (parsed != index + 1 || !ended || !instep(doc.events))
            return;
        for (const Document::Null& null : doc.nulls) {
            char code = events[null.event];
            if (code != EvNull) {
                null.node->kind = YamlNode::Text;
                null.node->text = nullwords[code - '0'].word;
            }
        }
    }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override { ended = true; }
    void OnNull(const YAML::Mark&, YAML::anchor_t) override { events += EvNull; }
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override { events += EvAlias; }
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  const std::string& value) override
    {
        events += scalarcode(value);
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override
    {
        events += EvSeq;
    }
    void OnSequenceEnd() override { events += EvSeqEnd; }
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override
    {
        events += EvMap;
    }
    void OnMapEnd() override { events += EvMapEnd; }

private:
    const char* text;
    size_t len;
    size_t bom = 0;
    long lastword = -2;  // where the text's last null word starts; -1: none; -2: not sought
    std::string copy;
    std::unique_ptr<std::istringstream> in;
    std::unique_ptr<YAML::Parser> parser;
    size_t parsed = 0;  // the copy's documents parsed
    bool broken = false;
    bool ended = false;
    std::string events;  // of the copy's last document parsed

    // The null word at I that may be a plain scalar of its own, or null.
    const NullWord* wordat(size_t i) const
    {
        if (i < bom || (i > bom && !beforeword(text[i - 1])))
            return nullptr;
        for (const NullWord& w : nullwords)
            if (len - i >= w.size && memcmp(text + i, w.word, w.size) == 0 &&
                (len - i == w.size || afterword(text[i + w.size])))
                return &w;
        return nullptr;
    }

    // Whether a null of DOC may stand at a null word: one starts at or after
    // it. A position of the parser is at most the byte offset of its
    // character (it does not count a byte order mark).
    bool maybeword(const Document& doc)
    {
        if (doc.nulls.empty())
            return false;
        if (lastword == -2) {
            lastword = -1;
            for (size_t i = len; i-- > 0;)
                if ((text[i] == '~' || text[i] == 'n' || text[i] == 'N') && wordat(i)) {
                    lastword = static_cast<long>(i);
                    break;
                }
        }
        for (const Document::Null& null : doc.nulls)
            if (null.pos <= lastword)
                return true;
        return false;
    }

    // Whether the copy's document gave the events of the text's, but for
    // written null words (and stand-ins where the text has a scalar too).
    bool instep(const std::string& original) const
    {
        if (events.size() != original.size())
            return false;
        for (size_t k = 0; k < events.size(); k++) {
            bool standin = events[k] >= '0' && events[k] <= '3';
            if (events[k] != original[k] &&
                !(standin && (original[k] == EvNull || original[k] == EvScalar)))
                return false;
        }
        return true;
    }
};

}  // namespace

void yamlread(const char* text, const std::function<void(const YamlNode& doc)>& each)
{
    size_t len = strlen(text);
    std::istringstream in(std::string(text, len));
    YAML::Parser parser(in);
    Builder builder;
    Copy copy(text, len);
    int laststart = -1;
    for (size_t index = 0;; index++) {
        Document doc;
        // The parser may meet an error after a document's end, while it
        // looks for the next one: the document is handed out first.
        std::exception_ptr error;
        try {
            if (!builder.parse(parser, doc))
                return;
        } catch (...) {
            if (!doc.ended)
                throw;
            error = std::current_exception();
        }
        // On some malformed texts the parser hands out empty documents
        // without taking any input: a document that does not start after the
        // one before it ends the text.
        if (doc.start <= laststart)
            return;
        laststart = doc.start;
        copy.settle(doc, index);
        each(*doc.root);
        if (error)
            std::rethrow_exception(error);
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
