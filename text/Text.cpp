#include "text/Text.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace velmora {

namespace {

// Full case folding of valid UTF-8.
void AppendFolded(std::string& out, std::string_view validUtf8) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(validUtf8.data(), validUtf8.size()));
    u.foldCase();
    u.toUTF8String(out);
}

}  // namespace

int32_t FoldCodePoint(int32_t c) {
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

std::vector<int32_t> FoldedCodePoints(std::string_view text) {
    std::vector<int32_t> codePoints = DecodeUtf8Escaped(text);
    for (int32_t& c : codePoints) c = FoldCodePoint(c);
    return codePoints;
}

std::string FoldCase(std::string_view text) {
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return AsciiLower(text);
    // Valid stretches are folded whole (full folding may look at neighbours);
    // a byte that starts no sequence is kept between them.
    std::string out;
    out.reserve(text.size());
    size_t runStart = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length != 0) {
            i += length;
            continue;
        }
        AppendFolded(out, text.substr(runStart, i - runStart));
        out += text[i];
        runStart = ++i;
    }
    AppendFolded(out, text.substr(runStart));
    return out;
}

int CompareTextLocale(std::string_view a, std::string_view b) {
    static std::once_flag once;
    static std::unique_ptr<icu::Collator> collator;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C/POSIX locale's collation orders by code, upper case first; the
        // root collation is what a user of such a system expects instead.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string(locale.getName()).find("POSIX") != std::string::npos) locale = icu::Locale::getRoot();
        collator.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            collator.reset();
            return;
        }
        collator->setStrength(icu::Collator::SECONDARY);
    });
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = collator->compareUTF8(icu::StringPiece(a.data(), a.size()),
                                                   icu::StringPiece(b.data(), b.size()), status);
        if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
    const std::string fa = FoldCase(a), fb = FoldCase(b);
    return fa < fb ? -1 : fa > fb ? 1 : 0;
}

}  // namespace velmora
