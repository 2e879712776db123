// Collecting every match of a regular expression in a text (PCRE2).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// Modifier bits of FindAllMatches.
enum TRegexModifier : unsigned {
    RegexCaseInsensitive = 1u << 0,
    RegexMultiLine = 1u << 1,
    RegexDotAll = 1u << 2,
    RegexGreedy = 1u << 3,  // clear: repetitions match as little as possible
    RegexExtended = 1u << 4,
};

// A pattern that does not compile, or a search that the engine gives up on.
class TRegexError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Appends to `list` every successive match of `pattern` in `text` (leftmost
// match, then the next one after its end). With `withGroups`, each match adds
// the whole match and then group 1, 2, ... up to the first empty group; without
// it, the whole match when it is not empty. When `exclude` is not empty, every
// entry of the list in which `exclude` finds a match is removed afterwards,
// entries that were there before the call included. Answers whether the text
// held at least one match. Texts are bytes (no UTF mode); throws TRegexError.
bool FindAllMatches(const std::string& pattern, const std::string& text, std::vector<std::string>& list,
                    bool withGroups, unsigned modifiers, const std::string& exclude = {});

}  // namespace velmora
