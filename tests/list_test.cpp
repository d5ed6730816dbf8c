// Reading a fetched list: node kinds and texts, lookups, reading by position
// and by iteration, the error texts, and the mod entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "list.h"
#include "mod.h"

namespace {

// A node as text: <null>, 'text', [items], {key: value}. Deep or circular
// trees are cut at depth 32.
std::string show(const YamlNode& node, int depth = 0)
{
    if (depth > 32)
        return "...";
    std::string out;
    switch (node.kind) {
    case YamlNode::Null:
        return "<null>";
    case YamlNode::Text:
        return "'" + node.text + "'";
    case YamlNode::Seq:
        out = "[";
        for (const YamlNode* item : node.items)
            out += (out.size() > 1 ? ", " : "") + show(*item, depth + 1);
        return out + "]";
    case YamlNode::Map:
        out = "{";
        for (const auto& pair : node.pairs)
            out += (out.size() > 1 ? ", " : "") + show(*pair.first, depth + 1) + ": " +
                   show(*pair.second, depth + 1);
        return out + "}";
    }
    return "?";
}

// Every document of TEXT as text, or the error met, after the documents
// read before it, as "error: ..."
std::vector<std::string> docs(const char* text)
{
    std::vector<std::string> out;
    try {
        yamlread(text, [&](const YamlNode& doc) { out.push_back(show(doc)); });
    } catch (const std::runtime_error& e) {
        out.push_back(std::string("error: ") + e.what());
    }
    return out;
}

// What READ makes of the first document of TEXT, or the error text.
template <typename Read>
std::string first(const char* text, Read read)
{
    std::string out = "no document";
    try {
        bool seen = false;
        yamlread(text, [&](const YamlNode& doc) {
            if (!seen)
                out = read(doc);
            seen = true;
        });
    } catch (const std::runtime_error& e) {
        out = std::string("error: ") + e.what();
    }
    return out;
}

using Docs = std::vector<std::string>;

struct DocCase {
    const char* text;
    Docs expected;
};

TEST(Reader, DocumentsNodesAndTexts)
{
    const DocCase cases[] = {
        {"", {}},
        {"# a comment only\n", {}},
        {"a: 1\n---\nb: [x, 'y z']\n", {"{'a': '1'}", "{'b': ['x', 'y z']}"}},
        {"--- \n", {"<null>"}},
        // only a value with nothing written is null; written words stay words
        {"a:\nb: null\nc: ~\nd: Null\ne: NULL\nf: 'null'\ng: true\n",
         {"{'a': <null>, 'b': 'null', 'c': '~', 'd': 'Null', 'e': 'NULL', 'f': 'null', "
          "'g': 'true'}"}},
        {"- null\n-\n- ~\n- a\n", {"['null', <null>, '~', 'a']"}},
        {"[null, ~]", {"['null', '~']"}},
        {"{a, null: 2}", {"{'a': <null>, 'null': '2'}"}},
        // an empty value followed by a key that is itself a null word
        {"a:\nnull: x\n", {"{'a': <null>, 'null': 'x'}"}},
        {"a:\n  b:\nnull: 1\n", {"{'a': {'b': <null>}, 'null': '1'}"}},
        {"a: &x\nnull: 1\n", {"{'a': <null>, 'null': '1'}"}},
        {"a:\n&k ~: 1\n", {"{'a': <null>, '~': '1'}"}},
        {"a: &x null\nb: *x\nc: !!str null\n", {"{'a': 'null', 'b': 'null', 'c': 'null'}"}},
        {"a: &x # note\n  ~\n", {"{'a': '~'}"}},
        // ... and at the end of a document, where the next document starts
        {"  a:\nnull: 1\n", {"{'a': <null>}", "{'null': '1'}"}},
        {"-\nnull\n", {"[<null>]", "'null'"}},
        {"a: null", {"{'a': 'null'}"}},
        {"\xEF\xBB\xBF" "a:\nb: NULL\n", {"{'a': <null>, 'b': 'NULL'}"}},
        {": 1\n", {"{<null>: '1'}"}},
        // the text ends at its first NUL
        {"a: 1\0b: [", {"{'a': '1'}"}},
        {"a: \"x y\\tz\"\n", {"{'a': 'x y\tz'}"}},
        // an anchor ends at a flow indicator as well as at a blank
        {"url: [&a, &b null]", {"{'url': [<null>, 'null']}"}},
        // a null word counts only where the plain scalar ends with it
        {"?\nnullable: 1\n", {"{<null>: <null>, 'nullable': '1'}"}},
        {"?\nnull foo: 1\n", {"{<null>: <null>, 'null foo': '1'}"}},
        {"?\nnull\n x\n", {"{<null>: <null>, 'null x': <null>}"}},
        // an empty key before a key that is a null word; a null word as the key
        {"?\nnull: 1\n", {"{<null>: <null>, 'null': '1'}"}},
        {"?\n~: 1\n", {"{<null>: <null>, '~': '1'}"}},
        {"? null\n? x\n", {"{'null': <null>, 'x': <null>}"}},
        {"? null\n: v\n", {"{'null': 'v'}"}},
        // a block map whose first key has an anchor or a tag
        {"- &ee a: x\n  b: null\n  c: 1\n", {"[{'a': 'x', 'b': 'null', 'c': '1'}]"}},
        {"- !t a: x\n  b: ~\n  c:\n", {"[{'a': 'x', 'b': '~', 'c': <null>}]"}},
        {"&k :\n ~\nc", {"{<null>: '~', 'c': <null>}"}},
        // ']' and ',' end a word in a flow sequence's implicit map
        {"[: ~]", {"[{<null>: '~'}]"}},
        {"[a: null, : ~, b:]", {"[{'a': 'null'}, {<null>: '~'}, {'b': <null>}]"}},
        {"{\"a\":~, \"b\":}", {"{'a': '~', 'b': <null>}"}},
        // empty keys and values before a word on the next line
        {"?\n~", {"{<null>: <null>, '~': <null>}"}},
        {":\n~", {"{<null>: <null>, '~': <null>}"}},
        {"?\nnull", {"{<null>: <null>, 'null': <null>}"}},
        // an anchored top-level word ends at the line end; words right after
        // the end of a flow collection or a quoted scalar start a document
        {"&2 ~\nh", {"'~'", "'h'"}},
        {"[a]~", {"['a']", "'~'"}},
        {"'a'NULL", {"'a'", "'NULL'"}},
        // a tagged word is a text; a word inside a longer scalar is no word
        {"a: !t ~\nb: ! null\nc: nullx\nd: x ~\n",
         {"{'a': '~', 'b': 'null', 'c': 'nullx', 'd': 'x ~'}"}},
        // quoted words and escapes are read as they are
        {"a: \"\\\\~ null\"\nb: '~'\nc:\n", {"{'a': '\\~ null', 'b': '~', 'c': <null>}"}},
        // anchors whose names hold a null word, and their aliases
        {"a: &x:~ ~\nb: *x:~\nc: &null\nd: *null\n",
         {"{'a': '~', 'b': '~', 'c': <null>, 'd': <null>}"}},
    };
    for (const DocCase& c : cases)
        EXPECT_EQ(docs(c.text), c.expected) << c.text;
}

TEST(Reader, TextValue)
{
    auto text = [](const char* yaml, const char* key) {
        return first(yaml, [&](const YamlNode& doc) {
            return std::string(yamltext(yamlkey(doc, key)));
        });
    };
    EXPECT_EQ(text("a:\n", "a"), "~");
    EXPECT_EQ(text("a: ' x '\n", "a"), " x ");
    EXPECT_EQ(text("a: \"x\\0y\"\n", "a"), "x");  // a NUL inside ends the text
    EXPECT_EQ(text("k: 0\na:\n  - x\n", "a"),
              "error: yaml-cpp: error at line 3, column 3: invalid scalar");
    EXPECT_EQ(text("a: {b: 1}\n", "a"),
              "error: yaml-cpp: error at line 1, column 4: invalid scalar");
}

TEST(Reader, KeyLookup)
{
    struct Case {
        const char* text;
        const char* key;
        const char* expected;  // the value's text, "absent", or the error
    };
    const Case cases[] = {
        {"a: 1\na: 2\n", "a", "2"},
        {"A: 1\n", "a", "absent"},
        {"' a': 1\n", "a", "absent"},
        {": 1\n", "~", "1"},
        {"?\nnullable: 1\n", "~", "~"},
        {"~: 1\n", "~", "1"},
        {"null: 1\n", "~", "absent"},
        {"? [a]\n: 1\n", "[a]", "absent"},
        {"[a, b]\n", "a", "absent"},
        {"x\n", "a", "error: yaml-cpp: error at line 0, column 0: bad dereference"},
        {"--- \n", "a", "error: yaml-cpp: error at line 0, column 0: bad dereference"},
    };
    for (const Case& c : cases) {
        std::string got = first(c.text, [&](const YamlNode& doc) {
            const YamlNode* value = yamlfind(doc, c.key);
            return value ? std::string(yamltext(*value)) : std::string("absent");
        });
        EXPECT_EQ(got, c.expected) << c.text;
    }

    // a required key: the error is placed at the node in which it was sought
    auto required = [](const char* text) {
        return first(text, [](const YamlNode& doc) {
            return std::string(yamltext(yamlkey(yamlkey(doc, "x"), "a")));
        });
    };
    EXPECT_EQ(required("x:\n  b: 1\n"),
              "error: yaml-cpp: error at line 2, column 3: key not found: a");
    EXPECT_EQ(required("x: [a, b]\n"),
              "error: yaml-cpp: error at line 1, column 4: key not found: a");
    EXPECT_EQ(required("x: a\n"), "error: yaml-cpp: error at line 0, column 0: bad dereference");
}

TEST(Reader, ReadingByPosition)
{
    auto items = [](const char* text) {
        return first(text, [](const YamlNode& doc) {
            std::string out;
            size_t count = yamlcount(doc);
            for (size_t k = 0; k < count; k++)
                out += (k ? " " : "") + std::string(yamltext(yamlitem(doc, k)));
            return "(" + out + ")";
        });
    };
    EXPECT_EQ(items("[a, b, c]"), "(a b c)");
    EXPECT_EQ(items("text"), "()");
    EXPECT_EQ(items("--- \n"), "()");
    EXPECT_EQ(items("{}"), "()");
    EXPECT_EQ(items("{1: b, 0: a}"), "(a b)");
    EXPECT_EQ(items("{0x1: b, 00: a}"), "(a b)");
    EXPECT_EQ(items("{1z: b, 0 x: a}"), "(a b)");
    // of keys that read as one number, the first in byte order: "01" before "1"
    EXPECT_EQ(first("{1: c, 01: b, 0: a}",
                    [](const YamlNode& doc) { return std::string(yamltext(yamlitem(doc, 1))); }),
              "b");
    EXPECT_EQ(items("{0: a, 0: b}"),
              "error: yaml-cpp: error at line 1, column 1: key not found: 1");
    EXPECT_EQ(items("{0X1: b, 0: a}"),
              "error: yaml-cpp: error at line 1, column 1: key not found: 1");
    EXPECT_EQ(items("k: 1\n---\n  x: a\n"),
              "error: yaml-cpp: error at line 1, column 1: key not found: 0");
    EXPECT_EQ(items("---\n  x: a\n"),
              "error: yaml-cpp: error at line 2, column 3: key not found: 0");
}

TEST(Reader, ReadingByIteration)
{
    auto items = [](const char* text) {
        return first(text, [](const YamlNode& doc) {
            std::string out;
            for (const YamlNode* item : yamlitems(doc))
                out += (out.empty() ? "" : " ") + std::string(yamltext(*item));
            return "(" + out + ")";
        });
    };
    EXPECT_EQ(items("[a, ~, '']"), "(a ~ )");
    EXPECT_EQ(items("text"), "()");
    EXPECT_EQ(items("--- \n"), "()");
    EXPECT_EQ(items("{}"), "()");
    EXPECT_EQ(items("{0: a}"), "error: yaml-cpp: error at line 0, column 0: bad dereference");
}

TEST(Reader, SyntaxErrorIsTheParsersAfterTheDocumentsBefore)
{
    EXPECT_EQ(docs("a: 1\n---\na: b: c\n"),
              (Docs{"{'a': '1'}", "error: yaml-cpp: error at line 3, column 5: illegal map value"}));
    // The parser looks past a document's end before it hands the document over;
    // an error met there comes after the document.
    const char* const flowend = "error: yaml-cpp: error at line 3, column 1: illegal flow end";
    EXPECT_EQ(docs("a: 1\n...\n]\n"), (Docs{"{'a': '1'}", flowend}));
    EXPECT_EQ(docs("a: null\n...\n]\n"), (Docs{"{'a': 'null'}", flowend}));
    EXPECT_EQ(docs("a:\n...\n]\n"), (Docs{"{'a': <null>}", flowend}));
    // ... also for a document parsed ahead, to settle the null before it
    EXPECT_EQ(docs("  a:\nnull: ~\n...\n]\n"),
              (Docs{"{'a': <null>}", "{'null': '~'}",
                    "error: yaml-cpp: error at line 4, column 1: illegal flow end"}));
    // a document's root that is a null word, with the error right after it
    EXPECT_EQ(docs("--- ~:"),
              (Docs{"'~'", "error: yaml-cpp: error at line 1, column 6: illegal map value"}));
    EXPECT_EQ(docs("--- &x null\n...\n--- ~\n...\n]"),
              (Docs{"'null'", "'~'", "error: yaml-cpp: error at line 5, column 1: illegal flow end"}));
    EXPECT_EQ(docs("a:\n---\nb: ~\n---\n]\n- null\n"),
              (Docs{"{'a': <null>}", "{'b': '~'}",
                    "error: yaml-cpp: error at line 5, column 1: illegal flow end"}));
    EXPECT_EQ(docs("a: 1\n---\nb: null\nc: [~\n"),
              (Docs{"{'a': '1'}",
                    "error: yaml-cpp: error at line 5, column 1: end of sequence flow not found"}));
    EXPECT_EQ(first("a: 1\n...\n]\n", [](const YamlNode& doc) {
                  return std::string(yamltext(yamlkey(doc, "b")));
              }),
              "error: yaml-cpp: error at line 1, column 1: key not found: b");
    // the first document is read before the second is parsed
    EXPECT_EQ(first("b: 1\n---\n[", [](const YamlNode& doc) {
                  return std::string(yamltext(yamlkey(doc, "a")));
              }),
              "error: yaml-cpp: error at line 1, column 1: key not found: a");
}

TEST(Reader, MalformedTextsEnd)
{
    // The parser hands out empty documents here without taking any input.
    for (const char* text : {",", "- a\n,", "a: 1\n---\n,\n"}) {
        Docs got = docs(text);
        ASSERT_GE(got.size(), 1u) << text;
        EXPECT_LE(got.size(), 3u) << text;
        EXPECT_EQ(got.back(), "<null>") << text;
    }
    // Nesting of 500 levels is refused by the parser; 400 levels read.
    std::string deep = std::string(500, '[') + std::string(500, ']');
    Docs got = docs(deep.c_str());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("error: yaml-cpp: error at line 1, column ", 0), 0u) << got[0];
    std::string nested = std::string(400, '[') + "x" + std::string(400, ']');
    size_t depth = 0;
    yamlread(nested.c_str(), [&](const YamlNode& doc) {
        for (const YamlNode* n = &doc; n->kind == YamlNode::Seq; n = n->items.at(0))
            depth++;
    });
    EXPECT_EQ(depth, 400u);
}

TEST(Reader, AliasesShareTheirNode)
{
    yamlread("a: &x [1, 2]\nb: *x\nc: &self [*self]\n", [](const YamlNode& doc) {
        EXPECT_EQ(&yamlkey(doc, "a"), &yamlkey(doc, "b"));
        const YamlNode& self = yamlkey(doc, "c");
        ASSERT_EQ(self.items.size(), 1u);
        EXPECT_EQ(self.items[0], &self);
    });
    // Aliases of aliases take no memory of their own.
    std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    for (char c = 'b'; c <= 'z'; c++)
        laughs += std::string(1, c) + ": &" + c + " [*" + char(c - 1) + ", *" + char(c - 1) +
                  ", *" + char(c - 1) + ", *" + char(c - 1) + "]\n";
    yamlread(laughs.c_str(), [](const YamlNode& doc) { EXPECT_EQ(yamlcount(doc), 26u); });
}

// ---- Generated texts ---------------------------------------------------------

// Writes random YAML texts (block and flow maps and sequences, explicit keys,
// empty values, null words and other words, anchors and aliases, tags, one to
// three documents) and knows from how it wrote each node what it reads as,
// in the form that show() gives.
class TextMaker {
public:
    explicit TextMaker(uint32_t seed) : state(seed) {}

    std::string make(Docs& expected)
    {
        std::string text;
        expected.clear();
        for (unsigned d = 0, n = 1 + pick(3); d < n; d++) {
            anchors.clear();
            std::string read, body = root(read);
            bool bare = d == 0 && read != "<null>" && pick(2);  // no "---" before it
            text += bare ? body.substr(1) : "---" + body;
            if (pick(4) == 0)
                text += "...\n";
            expected.push_back(read);
        }
        if (pick(8) == 0)  // lines that end in CR LF
            for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos; i += 2)
                text.insert(i, "\r");
        return text;
    }

private:
    uint32_t state;
    std::vector<std::string> anchors;  // what the document's anchors read as, by number

    unsigned pick(unsigned n)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % n;
    }
    static std::string pad(int n) { return std::string(n, ' '); }
    // Anchor names, some with a null word in them.
    static std::string name(size_t k)
    {
        static const char* const tails[] = {"", "null", "x:~", "~"};
        return std::to_string(k) + tails[k % 4];
    }
    // Sometimes an anchor before TEXT, for a node that reads as READ.
    std::string anchored(const std::string& text, const std::string& read)
    {
        if (pick(5))
            return text;
        anchors.push_back(read);
        return "&" + name(anchors.size() - 1) + " " + text;
    }

    // A scalar that stands on one line, in a block or a flow.
    std::string scalar(std::string& read)
    {
        static const char* const words[] = {"~",   "null",  "Null",  "NULL", "a",         "q",
                                            "nul", "nulq",  "nullx", "~x",   "x ~",       "-~",
                                            "~~",  "NULLs", "Nul l", "null null"};
        std::string word = words[pick(sizeof words / sizeof *words)];
        switch (pick(8)) {
        case 0:
            if (!anchors.empty()) {
                size_t k = pick(anchors.size());
                read = anchors[k];
                return "*" + name(k) + " ";
            }
            [[fallthrough]];
        case 1:
            read = "'" + word + "'";
            return (pick(2) ? "!t " : "!!str ") + word;
        case 2:
            read = "'" + word + "'";
            return pick(2) ? "'" + word + "'" : "\"" + word + "\"";
        default:
            read = "'" + word + "'";
            return anchored(word, read);
        }
    }

    // Nothing written, or only an anchor or a tag.
    std::string empty(std::string& read)
    {
        if (pick(4) == 0) {
            read = "''";
            return "!t ";
        }
        read = "<null>";
        return anchored("", read);
    }

    // TEXT after an indicator: a blank before it, also (sometimes) when it is empty
    std::string spaced(const std::string& text) { return text.empty() && pick(2) ? "" : " " + text; }

    std::string flow(int depth, std::string& read)
    {
        bool seq = pick(2);
        std::string out = seq ? "[" : "{", sep = pick(2) ? ", " : ",";
        read = out;
        for (unsigned i = 0, n = pick(4); i < n; i++) {
            std::string k, v, text;
            unsigned shape = pick(seq ? 4 : 5);
            if (seq && shape == 0 && depth < 2) {
                text = flow(depth + 1, v);
            } else if (seq && shape == 1) {  // a pair of its own
                text = (pick(2) ? scalar(k) : empty(k)) + ": ";
                text += pick(2) ? scalar(v) : empty(v);
                v = "{" + k + ": " + v + "}";
            } else if (seq) {
                text = scalar(v);
            } else {
                switch (shape) {
                case 0:
                    text = scalar(k) + ": ";
                    text += depth < 2 ? flow(depth + 1, v) : scalar(v);
                    break;
                case 1:
                    text = scalar(k);  // a key alone
                    v = "<null>";
                    break;
                case 2:
                    text = scalar(k);
                    text += pick(2) ? ":" : ": ";
                    v = "<null>";
                    break;
                case 3:
                    text = ": " + scalar(v);
                    k = "<null>";
                    break;
                default:
                    text = scalar(k) + ": ";
                    text += pick(3) ? scalar(v) : empty(v);
                }
                v = k + ": " + v;
            }
            out += (i ? sep : "") + text;
            read += (i ? ", " : "") + v;
        }
        read += seq ? "]" : "}";
        return anchored(out + (seq ? "]" : "}"), read);
    }

    // What follows a block map's "key:", up to the end of its last line.
    std::string value(int ind, int depth, std::string& read)
    {
        switch (pick(depth < 3 ? 8 : 5)) {
        case 0:
            return " " + scalar(read) + (pick(3) ? "\n" : " # c\n");
        case 1:
            return "\n" + pad(ind + 1 + pick(2)) + scalar(read) + "\n";
        case 2:
            return spaced(empty(read)) + "\n";
        case 3:  // an anchor, and the word on the next line
            anchors.push_back(read = "'~'");
            return " &" + name(anchors.size() - 1) + "\n" + pad(ind + 2) + "~\n";
        case 4:
            return " " + flow(0, read) + "\n";
        case 5:
            return "\n" + blockseq(ind + 2 * pick(2), depth + 1, read);
        default:
            return "\n" + blockmap(ind + 2, depth + 1, read);
        }
    }

    // What follows a block sequence's "-", up to the end of its last line.
    std::string item(int ind, int depth, std::string& read)
    {
        switch (pick(depth < 3 ? 6 : 3)) {
        case 0:
            return " " + scalar(read) + "\n";
        case 1:
            return spaced(empty(read)) + "\n";
        case 2:
            return " " + flow(0, read) + "\n";
        case 3:
            return " " + blockseq(ind + 2, depth + 1, read).substr(ind + 2);
        default:
            return " " + blockmap(ind + 2, depth + 1, read).substr(ind + 2);
        }
    }

    std::string blockseq(int ind, int depth, std::string& read)
    {
        std::string out;
        read = "[";
        for (unsigned i = 0, n = 1 + pick(3); i < n; i++) {
            std::string v;
            out += pad(ind) + "-" + item(ind, depth, v);
            read += (i ? ", " : "") + v;
        }
        read += "]";
        return out;
    }

    std::string blockmap(int ind, int depth, std::string& read)
    {
        std::string out;
        read = "{";
        // yaml-cpp takes an empty key for a map when it follows a value with
        // nothing written on its line or an explicit key without a value; an
        // explicit empty key and a value after it, too
        bool open = false;
        for (unsigned i = 0, n = 1 + pick(3); i < n; i++) {
            std::string k, v = "<null>", line = "\n";
            unsigned shape = pick(6);
            out += pad(ind);
            if (shape == 0) {  // an explicit key, with or without a value
                bool written = pick(3);
                out += "?" + (written ? " " + (pick(2) ? scalar(k) : flow(0, k)) : spaced(empty(k))) +
                       "\n";
                if (written && pick(2))
                    out += pad(ind) + ":" + (line = value(ind, depth, v));
            } else {
                out += (shape == 1 && !open ? empty(k) : scalar(k)) + ":";
                out += line = value(ind, depth, v);
            }
            open = line == "\n" || line == " \n";
            read += (i ? ", " : "") + k + ": " + v;
        }
        read += "}";
        return out;
    }

    // A document's root, after its "---".
    std::string root(std::string& read)
    {
        switch (pick(6)) {
        case 0:
            return " " + scalar(read) + "\n";
        case 1:
            return "\n" + scalar(read) + "\n";
        case 2:  // (a tag alone at the end of the text is a null for yaml-cpp)
            read = "<null>";
            return " " + anchored("", read) + "\n";
        case 3:
            return " " + flow(0, read) + "\n";
        case 4:
            return "\n" + blockseq(0, 0, read);
        default:
            return "\n" + blockmap(0, 0, read);
        }
    }
};

TEST(Reader, GeneratedTexts)
{
    TextMaker maker(20240611);
    Docs expected;
    for (int i = 0; i < 3000; i++) {
        std::string text = maker.make(expected);
        ASSERT_EQ(docs(text.c_str()), expected) << text;
    }
}

// ---- Mod entries -------------------------------------------------------------

// The mod built from the first entry of "mods" in TEXT, as one line of text.
std::string modof(const char* text)
{
    return first(text, [](const YamlNode& doc) {
        Mod m(doc, yamlitem(yamlkey(doc, "mods"), 0));
        auto list = [](const std::vector<char*>& l) {
            std::string out;
            for (const char* s : l)
                out += (out.empty() ? "" : ",") + std::string(s);
            return "[" + out + "]";
        };
        return std::string(m.mod) + "|" + m.name + "|" + m.author + "|" + m.desc + "|" +
               m.filename + "|" + list(m.url) + list(m.depends) + list(m.protect);
    });
}

TEST(ModEntry, Shapes)
{
    struct Case {
        const char* text;
        const char* expected;  // mod|name|author|desc|filename|[url][depends][protect]
    };
    const Case cases[] = {
        {"mods:\n- {mod: a, name: A, desc: D, url: http://h/a.zip}",
         "a|A|???|D|a.zip|[http://h/a.zip][][]"},
        {"author: Doc\nmods:\n- {mod: a, name: A, desc: D, url: [h/x.zip, h/y.jar]}",
         "a|A|Doc|D|x.zip|[h/x.zip,h/y.jar][][]"},
        {"author: Doc\nmods:\n- {name: n, desc: d, author: E, url: h/}", "n|d|E|||[h/][][]"},
        {"author: Doc\nmods:\n- {mod: a, name: n, desc: d, author: , url: h/f}",
         "a|n|~|d|f|[h/f][][]"},
        {"mods:\n- {mod: , name: n, desc: d, url: h/f}", "~|n|??" "?|d|f|[h/f][][]"},
        {"mods:\n- {Mod: a, name: n, desc: d, url: h/f}", "n|d|??" "?||f|[h/f][][]"},
        {"mods:\n- {mod: ' a ', name: n, desc: d, url: ~, filename: F}",
         " a |n|??" "?|d|F|[~][][]"},
        {"mods:\n- {mod: a, name: n, desc: d, url: [], filename: ../x}",
         "a|n|??" "?|d|../x|[][][]"},
        {"mods:\n- mod: a\n  name: n\n  desc: d\n  url:\n  -\n  - h/y\n  filename: f\n",
         "a|n|??" "?|d|f|[~,h/y][][]"},
        {"mods:\n- {mod: a, name: n, desc: d, url: h/f, depends: [b, b, c], protect: [x/]}",
         "a|n|??" "?|d|f|[h/f][b,b,c][x/]"},
        {"mods:\n- {mod: a, name: n, desc: d, url: h/f, depends: b, protect: }",
         "a|n|??" "?|d|f|[h/f][][]"},
        {"mods:\n- {mod: a, name: n, desc: d, url: h/f, depends: {}, protect: [~]}",
         "a|n|??" "?|d|f|[h/f][][~]"},
        // an anchor on the first key leaves the entry's null words texts
        {"mods:\n- &an_anchor_longer_than_the_key mod: a\n  name: n\n  desc: null\n  url: ~\n"
         "  filename: f\n",
         "a|n|??" "?|null|f|[~][][]"},
        // the document's author is read only for an entry without its own
        {"author: [x]\nmods:\n- {mod: a, name: n, desc: d, url: h/f, author: me}",
         "a|n|me|d|f|[h/f][][]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modof(c.text), c.expected) << c.text;
}

TEST(ModEntry, ErrorsInLookupOrder)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"mods:\n- x\n", "bad dereference"},
        {"mods:\n-\n", "bad dereference"},
        {"mods:\n- [a]\n", "key not found: name"},
        {"mods:\n- {mod: a, name: n, url: h/f}", "key not found: desc"},
        {"mods:\n- {name: n, url: }", "key not found: desc"},
        {"mods:\n- {mod: a, desc: d, url: {x: 1}}", "key not found: name"},
        {"mods:\n- {mod: a, name: n, desc: d}", "key not found: url"},
        {"mods:\n- {mod: [a], name: n, desc: d, url: h/f}", "invalid scalar"},
        {"mods:\n- {mod: a, name: n, desc: d, url: [{u: 1}]}", "invalid scalar"},
        {"mods:\n- {mod: a, name: n, desc: d, url: h/f, filename: [f]}", "invalid scalar"},
        {"author: {x: 1}\nmods:\n- {mod: a, name: n, desc: d, url: h/f}", "invalid scalar"},
        {"mods:\n- {mod: a, name: n, desc: d, url: h/f, depends: {b: 1}}", "bad dereference"},
        {"mods:\n- {mod: a, name: n, desc: d, url: h/f, protect: [[p]]}", "invalid scalar"},
    };
    for (const Case& c : cases) {
        std::string got = modof(c.text);
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.text << " gave " << got;
        EXPECT_EQ(got.rfind("error: yaml-cpp: error at line ", 0), 0u) << got;
    }
    // where the reports place the node
    EXPECT_EQ(modof("mods:\n- mod: a\n  name:\n    - n\n"),
              "error: yaml-cpp: error at line 4, column 5: invalid scalar");
    EXPECT_EQ(modof("mods:\n- mod: a\n  name: n\n"),
              "error: yaml-cpp: error at line 2, column 3: key not found: desc");
}

TEST(ModEntryDeathTest, UrlOfTheWrongKindAndNoFileName)
{
    EXPECT_EXIT(modof("mods:\n- {mod: a, name: n, desc: d, url: }"), testing::ExitedWithCode(1),
                testing::Eq(std::string("Error at mod.cpp:30: url: node was not Scalar or Sequence.\n")));
    EXPECT_EXIT(modof("mods:\n- {mod: a, name: n, desc: d, url: {h: f}}"),
                testing::ExitedWithCode(1),
                testing::Eq(std::string("Error at mod.cpp:30: url: node was not Scalar or Sequence.\n")));
    const std::string nofile =
        "Error at mod.cpp:37: Mod a has no \"filename\", and no file name can be taken from its "
        "first URL.\n";
    EXPECT_EXIT(modof("mods:\n- {mod: a, name: n, desc: d, url: []}"), testing::ExitedWithCode(1),
                testing::Eq(nofile));
    EXPECT_EXIT(modof("mods:\n- {mod: a, name: n, desc: d, url: [file.zip, h/b.zip]}"),
                testing::ExitedWithCode(1), testing::Eq(nofile));
}

}  // namespace
