/*
 * Compiles the pattern with PCRE2, turning the modifier bits into PCRE2 options and trying JIT. It
 * then matches again and again, starting each time from the end of the last match, and copies out
 * the matched bytes. Afterwards it compiles the exclude pattern the same way and removes every
 * list entry it matches. The unique_ptr deleters free the code and the match data on every path,
 * including when an exception is thrown.
 */
#include "FindAllMatches.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace velmora {

namespace {

struct TCodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct TMatchDataDeleter {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
using TCode = std::unique_ptr<pcre2_code, TCodeDeleter>;
using TMatchData = std::unique_ptr<pcre2_match_data, TMatchDataDeleter>;

std::string ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    // When the message cannot be fetched (unknown code or too small a buffer), the bare number is
    // reported instead.
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

TCode Compile(const std::string& pattern, unsigned modifiers) {
    uint32_t options = 0;
    if (modifiers & RegexCaseInsensitive) options |= PCRE2_CASELESS;
    if (modifiers & RegexMultiLine) options |= PCRE2_MULTILINE;
    if (modifiers & RegexDotAll) options |= PCRE2_DOTALL;
    // With RegexGreedy clear, PCRE2_UNGREEDY makes quantifiers lazy by default.
    if (!(modifiers & RegexGreedy)) options |= PCRE2_UNGREEDY;
    if (modifiers & RegexExtended) options |= PCRE2_EXTENDED;
    int error = 0;
    PCRE2_SIZE offset = 0;
    TCode code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                             &offset, nullptr));
    // `offset` is the byte position in the pattern where compiling failed.
    if (!code)
        throw TRegexError("regular expression error at " + std::to_string(offset) + ": " + ErrorText(error));
    // The compiled matcher runs in linear time on the long runs of a big play list
    // file where the interpreter backtracks quadratically; fall back when it is missing.
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    return code;
}

// Searches from `start`; answers false when there is no match.
bool Match(const pcre2_code* code, pcre2_match_data* data, const std::string& text, size_t start) {
    int rc =
        pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, data, nullptr);
    // Any other negative result, such as a hit match limit, throws.
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw TRegexError("regular expression search failed: " + ErrorText(rc));
    return true;
}

}  // namespace

bool FindAllMatches(const std::string& pattern, const std::string& text, std::vector<std::string>& list,
                    bool withGroups, unsigned modifiers, const std::string& exclude) {
    TCode code = Compile(pattern, modifiers);
    // The match data is sized for the pattern's group count.
    TMatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!data) throw TRegexError("out of memory for regular expression");

    bool found = false;
    size_t start = 0;
    // `start <= size` lets an empty match at the very end be found. For example, "x*" on "ab"
    // matches empty at 0, 1 and 2, start reaches 3 and the loop stops; nothing is appended without
    // groups.
    while (start <= text.size() && Match(code.get(), data.get(), text, start)) {
        found = true;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        uint32_t pairs = pcre2_get_ovector_count(data.get());
        size_t begin = ov[0], end = ov[1];
        if (withGroups) {
            list.push_back(text.substr(begin, end - begin));
            for (uint32_t g = 1; g < pairs; ++g) {
                // Stops at the first unset or empty group, so later groups are dropped even when
                // they matched.
                if (ov[2 * g] == PCRE2_UNSET || ov[2 * g + 1] <= ov[2 * g]) break;
                list.push_back(text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
            }
        } else if (end > begin) {
            list.push_back(text.substr(begin, end - begin));
        }
        // An empty match would be found again at the same place.
        start = end > begin ? end : end + 1;
    }

    if (!exclude.empty()) {
        TCode excludeCode = Compile(exclude, modifiers);
        TMatchData excludeData(pcre2_match_data_create_from_pattern(excludeCode.get(), nullptr));
        if (!excludeData) throw TRegexError("out of memory for regular expression");
        // Going backwards keeps the indices still to be visited valid while erasing.
        for (size_t i = list.size(); i-- > 0;)
            if (Match(excludeCode.get(), excludeData.get(), list[i], 0)) list.erase(list.begin() + i);
    }
    // True even when nothing was appended or exclude removed every entry.
    return found;
}

}  // namespace velmora
