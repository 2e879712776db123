// Latin letters for texts the player cannot show. MyDb and the player hold
// Windows-1252; a name or tag in Cyrillic, Greek, CJK or another script would
// reach them as "????". Each run of characters Windows-1252 lacks is spelled in
// Latin letters instead ("Кино" -> "Kino"); the rest of the text is kept.
//
// TransliterateToLatin is the one platform-dependent piece: the Linux build
// implements it with ICU in text/TransliterateIcu.cpp; a build without ICU
// supplies its own definition of that one function.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The ICU transform TransliterateIcu.cpp applies to each run: any script to
// Latin, then Latin letters with marks to plain ASCII.
inline constexpr const char* kLatinTransformId = "Any-Latin; Latin-ASCII";

// The Latin spelling of a run of text (valid UTF-8). Characters the transform
// has no Latin for (emoji, symbols) come back as they are.
std::string TransliterateToLatin(std::string_view run);

// The text with every run of characters outside Windows-1252 replaced by its
// TransliterateToLatin spelling; characters Windows-1252 has (accented letters
// included) and bytes that are not UTF-8 stay as they are.
std::string LatinForWindows1252(std::string_view text);

}  // namespace velmora
