// The ID3v2 path as the readers take it: the input as the start of an MP3 file
// (the tag is found, read and handed to TagLib by TAudioInfo), and the input
// handed to TID3v2Tag directly with a well-formed header put in front, so that
// the fuzzer spends its time inside the tag rather than on its first ten bytes.
// The merge and the genre, year and track rules run on whatever comes out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/AudioInfo.h"
#include "audio/MemoryStream.h"
#include "audio/TagFields.h"

namespace {

void CheckFields(const velmora::TID3v2Tag& v2, const velmora::TID3v1Tag& v1) {
    const velmora::TTagFields f = velmora::MergeMp3Tags(v2, v1);
    // ID3v2 numbers are leading digits (a year at most four of them); an ID3v1
    // year is a whole number and may carry a sign.
    if (f.TrackFrom == velmora::TTagSource::ID3v2 && f.Track <= 0) __builtin_trap();
    if (f.YearFrom == velmora::TTagSource::ID3v2 && (f.Year <= 0 || f.Year > 9999)) __builtin_trap();
    if (f.TrackFrom == velmora::TTagSource::ID3v1 && (f.Track < 1 || f.Track > 255)) __builtin_trap();
    if (!v2.Found && !v1.Found && (!f.Title.empty() || f.TitleFrom != velmora::TTagSource::None))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        velmora::TMemoryStream stream(data, size);
        velmora::TAudioInfo info;
        info.AnalyzeStream(stream, static_cast<int64_t>(size));
        CheckFields(info.TagV2, info.Tag);
    }
    if (size >= 2) {
        // Version 2..4 and the flags from the first two bytes; the size says the
        // rest is the body, or claims more than there is (a cut tag).
        const uint8_t version = static_cast<uint8_t>(2 + data[0] % 3);
        const uint8_t flags = data[1] & 0xF0;
        const size_t body = size - 2;
        const size_t declared = (data[0] & 0x80) != 0 ? body + 1000 : body;
        std::vector<uint8_t> tag = {'I', 'D', '3', version, 0, flags};
        for (int shift = 21; shift >= 0; shift -= 7)
            tag.push_back(static_cast<uint8_t>((declared >> shift) & 0x7F));
        tag.insert(tag.end(), data + 2, data + size);
        velmora::TID3v2Tag v2;
        if (!v2.ParseTag(tag.data(), tag.size())) __builtin_trap();
        CheckFields(v2, velmora::TID3v1Tag{});
    }
    return 0;
}
