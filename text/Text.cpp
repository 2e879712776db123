/*
 * Supplies the text handling that needs ICU data: folding of a single code point, full folding of
 * valid UTF-8 runs for text_detail, and a comparison that follows the user's locale. The
 * comparison builds one shared collator on its first call. It falls back to
 * text_detail::CompareFoldedBytes when no collator could be made or a comparison reports failure.
 */
#include "text/Text.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

#include "text/TextFolding.h"

namespace velmora {

namespace text_detail {

// Callers pass valid UTF-8 only, since fromUTF8 would replace invalid bytes with U+FFFD. Full
// folding may lengthen the text, as ß becomes "ss".
void AppendFolded(std::string& out, std::string_view validUtf8) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(validUtf8.data(), validUtf8.size()));
    u.foldCase();
    u.toUTF8String(out);
}

}  // namespace text_detail

int32_t FoldCodePoint(int32_t c) {
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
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
        // A failed creation leaves the collator null for the life of the process, so every later
        // call uses the byte fallback.
        if (U_FAILURE(status)) {
            collator.reset();
            return;
        }
        // At secondary strength case is ignored but accents still count, so "Apple" equals
        // "apple".
        collator->setStrength(icu::Collator::SECONDARY);
    });
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = collator->compareUTF8(icu::StringPiece(a.data(), a.size()),
                                                   icu::StringPiece(b.data(), b.size()), status);
        // ICU's result is narrowed to -1, 0 or 1.
        if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
    return text_detail::CompareFoldedBytes(a, b);
}

}  // namespace velmora
