// Conversion of real songs (scripts/make-convert-fixtures.sh) into MP3, checked
// with the program's own readers, TagLib for the cover, and FFmpeg for the
// decoded play time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "TempFolder.h"
#include "audio/AudioInfo.h"
#include "audio/TagFields.h"
#include "convert/Mp3Convert.h"

namespace velmora {
namespace {

using testing::NamesIn;
using testing::ReadText;
using testing::TempFolder;

// Paths below the build's fixture folder, as test_converter_module.cpp builds them.
std::string Fixture(const std::string& name) {
    return std::string(VELMORA_FIXTURES_DIR) + "/convert/" + name;
}

// One fixture and what its conversion must give: the source's own tags and play time, and for the
// MP3 its sample rate, whether it is mono and whether it carries the front cover.
struct SongCase {
    const char* File;
    int64_t DurationMs;  // as the source states it
    int32_t SampleRate;  // of the MP3
    bool Mono;
    TSongTags Tags;
    bool Cover;
};

// The 24-bit 96 kHz FLAC and the 22 kHz mono WAV are both expected at 44100 in the MP3, while the
// Ogg and Opus songs stay at 48000. The WAV has no tags at all, so its MP3 must have no ID3v2 tag.
// The Ogg title is non-ASCII bytes.
const SongCase kSongs[] = {
    {"tagged_cover.flac",
     3000,
     44100,
     false,
     {"Flac Tone", "Fixture Band", "Fixture Album", "Jazz", 3, 2011},
     true},
    {"vorbis.ogg",
     2500,
     48000,
     false,
     {"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", "Vorbis Band", "Ogg Album", "Rock", 5, 1999},
     false},
    {"opus.opus", 2000, 48000, false, {"Opus Tone", "Opus Band", "Opus Album", "Electronic", 1, 2020}, false},
    {"aac.m4a", 2200, 44100, false, {"Aac Tone", "Aac Band", "M4a Album", "Pop", 12, 2005}, false},
    {"hires_24bit_96k.flac", 1500, 44100, false, {"Hires Tone", "Fixture Band", "", "", 0, 0}, false},
    {"mono_22k.wav", 2700, 44100, true, {}, false},
};

// The front cover TagLib finds in an MP3's ID3v2 tag, "" when none.
std::string CoverBytes(const std::string& mp3) {
    // Opened with audio properties off, since only the tag is read.
    TagLib::MPEG::File file(mp3.c_str(), false);
    if (!file.isValid() || file.ID3v2Tag() == nullptr) return {};
    // Takes the first APIC frame that is a front cover with a JPEG MIME type; any other picture
    // type or image format gives "".
    for (auto* frame : file.ID3v2Tag()->frameList("APIC")) {
        auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (picture != nullptr && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover &&
            picture->mimeType() == "image/jpeg")
            return std::string(picture->picture().data(), picture->picture().size());
    }
    return {};
}

// For each fixture: read the source, convert it with default options, then check the MP3's frame
// header, both tag kinds, the cover and the decoded play time, and that IsConversionOf matches it
// to its source.
TEST(Mp3Convert, EachFormatBecomesATaggedMp3) {
    for (const SongCase& c : kSongs) {
        SCOPED_TRACE(c.File);
        TempFolder folder;
        const std::string target = folder / "song.mp3";

        // The source read here is also what IsConversionOf compares the MP3 against at the end.
        const TSourceSong source = ReadSourceSong(Fixture(c.File));
        ASSERT_TRUE(source.Valid) << source.Problem;
        EXPECT_EQ(source.Tags, c.Tags);
        EXPECT_NEAR(static_cast<double>(source.DurationMs), static_cast<double>(c.DurationMs), 50);

        // Empty options select the default bit rate checked below.
        const TConvertResult result = ConvertToMp3(Fixture(c.File), target, {});
        ASSERT_TRUE(result.Converted()) << result.Reason;
        // Only the target is left in the folder, with no temporary file beside it.
        EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"song.mp3"});

        TAudioInfo info;
        info.AnalyzeFile(target);
        ASSERT_TRUE(info.FrameHdr.Valid);
        EXPECT_EQ(info.FrameHdr.Version, 1);
        EXPECT_EQ(info.FrameHdr.Layer(), 3);
        EXPECT_EQ(info.FrameHdr.BitRate, kDefaultMp3BitRate);
        EXPECT_EQ(info.FrameHdr.SampleRate, c.SampleRate);
        // Channel mode 3 in an MPEG audio frame header is single channel.
        EXPECT_EQ(info.FrameHdr.ChannelMode() == 3, c.Mono);
        EXPECT_FALSE(info.IsVbr);
        // TAudioInfo's play time is only checked to within a second; the check through FFmpeg
        // further down is to within 60 ms.
        EXPECT_LE(std::llabs(info.DurationMs - c.DurationMs), 1000);

        // Both kinds of tag, ID3v2 at version 2.3, each giving the fields.
        EXPECT_EQ(info.TagV2.Found, !(c.Tags == TSongTags{}));
        if (info.TagV2.Found) {
            EXPECT_EQ(info.TagV2.MajorVersion, 3);
        }
        EXPECT_TRUE(info.Tag.Found);
        // The cast compares only the TSongTags part of the merged fields.
        const TTagFields fields = MergeMp3Tags(info.TagV2, info.Tag);
        EXPECT_EQ(static_cast<const TSongTags&>(fields), c.Tags);
        // The ID3v1 tag alone is checked only for songs with an album and a title without the 0xD0
        // byte. Merging it with an empty ID3v2 tag gives the v1 fields as they are.
        if (!c.Tags.Album.empty() && c.Tags.Title.find('\xD0') == std::string::npos) {
            TID3v2Tag none;
            const TTagFields v1 = MergeMp3Tags(none, info.Tag);
            EXPECT_EQ(v1.Title, c.Tags.Title);
            EXPECT_EQ(v1.Album, c.Tags.Album);
            EXPECT_EQ(v1.Genre, c.Tags.Genre);
            EXPECT_EQ(v1.Track, c.Tags.Track);
        }
        // The FLAC's cover must arrive byte for byte as cover.jpg; the other songs must have none.
        EXPECT_EQ(CoverBytes(target), c.Cover ? ReadText(Fixture("cover.jpg")) : "");

        // FFmpeg reads the Info frame: the play time to the sample, less nothing.
        const TSourceSong back = ReadSourceSong(target);
        ASSERT_TRUE(back.Valid);
        EXPECT_NEAR(static_cast<double>(back.DurationMs), static_cast<double>(c.DurationMs), 60);
        EXPECT_TRUE(IsConversionOf(source, target));
    }
}

// Every bit rate in kMp3BitRates gives constant-rate frames at that rate, and the 3-second FLAC
// measures exactly 3000 ms at each.
TEST(Mp3Convert, EachBitRateIsConstant) {
    for (int32_t rate : kMp3BitRates) {
        SCOPED_TRACE(rate);
        TempFolder folder;
        const std::string target = folder / "song.mp3";
        ASSERT_TRUE(ConvertToMp3(Fixture("tagged_cover.flac"), target, {rate}).Converted());
        TAudioInfo info;
        info.AnalyzeFile(target);
        EXPECT_EQ(info.FrameHdr.BitRate, rate);
        EXPECT_FALSE(info.IsVbr);
        EXPECT_EQ(info.DurationMs, 3000);
    }
}

TEST(Mp3Convert, WhatCannotBeConvertedLeavesNothing) {
    TempFolder folder;
    testing::WriteText(folder / "notes.txt", "Not a song at all, only some words.\n");
    // A FLAC cut where a frame starts (its sync code): whole frames, fewer samples
    // than its header states.
    const std::string flac = ReadText(Fixture("tagged_cover.flac"));
    // The search for the sync bytes starts halfway through the file, so the kept part holds the
    // file's start and roughly half its frames.
    testing::WriteText(folder / "cut.flac", flac.substr(0, flac.find("\xFF\xF8", flac.size() / 2)));
    const struct {
        std::string Source;
        std::string Reason;
    } cases[] = {
        // Cut within a frame: the decoder refuses the last one, or the audio ends early.
        {Fixture("damaged_cut.flac"), "damaged: "},
        {folder / "cut.flac", kConvertCutShortText},
        {folder / "notes.txt", kConvertNotAudioText},
        {Fixture("cover.jpg"), kConvertNotAudioText},
        {folder / "missing.flac", "No such file or directory"},
    };
    // Each failure must report Failed, with a reason that begins with the expected text (rfind at
    // 0), and leave the output folder empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        TempFolder out;
        const TConvertResult result = ConvertToMp3(c.Source, out / "song.mp3", {});
        EXPECT_EQ(result.Status, TConvertResult::TStatus::Failed);
        EXPECT_EQ(result.Reason.rfind(c.Reason, 0), 0u) << result.Reason;
        EXPECT_TRUE(NamesIn(out.Path()).empty());
    }
    // The reader also refuses the text file.
    EXPECT_FALSE(ReadSourceSong(folder / "notes.txt").Valid);
}

// An existing target is reported with kConvertTargetExistsText, and its content and the folder
// stay as they were.
TEST(Mp3Convert, ATargetThatAppearsIsNotReplaced) {
    TempFolder folder;
    testing::WriteText(folder / "song.mp3", "already here");
    const TConvertResult result = ConvertToMp3(Fixture("opus.opus"), folder / "song.mp3", {});
    EXPECT_EQ(result.Status, TConvertResult::TStatus::Failed);
    EXPECT_EQ(result.Reason, kConvertTargetExistsText);
    EXPECT_EQ(ReadText(folder / "song.mp3"), "already here");
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"song.mp3"});
}

// The source is a pipe that the test feeds: the conversion has started (its
// temporary file exists) and waits for more audio when the stop comes.
TEST(Mp3Convert, CancelLeavesNoPartialFile) {
    TempFolder folder;
    const std::string pipe = folder / "source.flac";
    // A FIFO makes the conversion's reads block until the test writes.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string out = folder.Path() + "/out";
    std::filesystem::create_directory(out);
    const std::string flac = ReadText(Fixture("tagged_cover.flac"));

    std::stop_source stop;
    TConvertResult result;
    std::jthread worker([&] { result = ConvertToMp3(pipe, out + "/song.mp3", {}, stop.get_token()); });
    // Opening for writing blocks until the worker opens the pipe to read.
    const int fd = open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Only half the FLAC is written, so the decoder has to wait for the rest.
    const size_t half = flac.size() / 2;
    ASSERT_EQ(write(fd, flac.data(), half), static_cast<ssize_t>(half));
    bool started = false;
    // Polls for up to 1000 × 10 ms = 10 s for the temporary file to appear.
    for (int i = 0; i < 1000 && !started; ++i) {
        started = !NamesIn(out).empty();
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(started);
    // The stop comes first and the rest of the data after it, so the blocked read returns and the
    // converter sees the stop; the close then gives end of file.
    stop.request_stop();
    (void)!write(fd, flac.data() + half, flac.size() - half);
    close(fd);
    // Joined before `result` is read, since the worker writes it.
    worker.join();

    EXPECT_EQ(result.Status, TConvertResult::TStatus::Cancelled);
    EXPECT_TRUE(NamesIn(out).empty());
}

TEST(Mp3Convert, AConversionIsKnownByItsTagsAndPlayTime) {
    TempFolder folder;
    const std::string mp3 = folder / "song.mp3";
    ASSERT_TRUE(ConvertToMp3(Fixture("tagged_cover.flac"), mp3, {}).Converted());
    const TSourceSong source = ReadSourceSong(Fixture("tagged_cover.flac"));
    EXPECT_TRUE(IsConversionOf(source, mp3));

    // Each altered copy differs in one way: 1500 ms longer, another title, or a play time of -1.
    // The MP3 must not match any of them.
    TSourceSong longer = source;
    longer.DurationMs += 1500;
    TSourceSong retitled = source;
    retitled.Tags.Title = "Another Tone";
    TSourceSong untimed = source;
    untimed.DurationMs = -1;
    for (const TSourceSong* other : {&longer, &retitled, &untimed}) EXPECT_FALSE(IsConversionOf(*other, mp3));
    EXPECT_FALSE(IsConversionOf(ReadSourceSong(Fixture("hires_24bit_96k.flac")), mp3));
    // A missing file and a file that is not the MP3 made from the source also give false.
    EXPECT_FALSE(IsConversionOf(source, folder / "missing.mp3"));
    EXPECT_FALSE(IsConversionOf(source, Fixture("tagged_cover.flac")));
}

}  // namespace
}  // namespace velmora
