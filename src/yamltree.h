// The reader of a fetched list: its YAML text read into a tree of nodes, and
// the lookups on the tree.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// ---- Reading a fetched list -------------------------------------------------
//
// A fetched list is a YAML text of any number of documents. yamlread parses
// them one at a time into a tree of YamlNode and hands each document to its
// caller before the next one is parsed. Every error, of the parser or of the
// lookups below, is thrown as an exception derived from std::runtime_error
// whose what() reads "yaml-cpp: error at line L, column C: TEXT".

struct YamlNode {
    enum Kind { Null, Text, Map, Seq };

    Kind kind = Null;     // Null: nothing written (an empty value or item)
    std::string text;     // a text's scalar, quotes and escapes resolved
    int line = 0;         // where the node starts, counted from 1
    int column = 0;
    std::vector<std::pair<const YamlNode*, const YamlNode*>> pairs;  // a map's, in text order
    std::vector<const YamlNode*> items;                              // a sequence's
    // A map's values by item number, for maps whose keys read as numbers.
    std::vector<const YamlNode*> numbered;
};

// Reads TEXT up to its first NUL, calling EACH with every document's root in
// text order. The nodes live until EACH returns. An alias shares the node that
// its anchor names.
void yamlread(const char* text, const std::function<void(const YamlNode& doc)>& each);

// The text value: a text's scalar, "~" for a null; "invalid scalar" otherwise.
const char* yamltext(const YamlNode& node);

// The value under KEY in a map (exact bytes; the later of two equal keys; a
// null key reads "~"). yamlkey: "key not found: KEY" when absent. yamlfind:
// null when absent. In a sequence no key is found; a text or a null node
// gives "bad dereference".
const YamlNode& yamlkey(const YamlNode& node, const char* key);
const YamlNode* yamlfind(const YamlNode& node, const char* key);

// Reading by position: the count (a sequence's items, a map's pairs, 0 for a
// text or a null) and item K below it. Item K of a map is the value under the
// key that reads as the number K, or "key not found: K".
size_t yamlcount(const YamlNode& node);
const YamlNode& yamlitem(const YamlNode& node, size_t k);

// Reading by iteration: a sequence's items; nothing for a text, a null or an
// empty map; "bad dereference" for a map with pairs.
const std::vector<const YamlNode*>& yamlitems(const YamlNode& node);
