// TransliterateToLatin through ICU's transforms: the only place the program's
// transliteration depends on ICU.
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

#include "text/Transliterate.h"

namespace velmora {

namespace {

// One transform per thread: making one parses ICU's rules (milliseconds), and
// a transliterator may not be used by two threads at once. nullptr when ICU
// cannot make it (its data missing).
icu::Transliterator* LatinTransform() {
    thread_local std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8(kLatinTransformId), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return transform.get();
}

}  // namespace

std::string TransliterateToLatin(std::string_view run) {
    icu::Transliterator* transform = LatinTransform();
    if (!transform) return std::string(run);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(run.data(), run.size()));
    transform->transliterate(text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace velmora
