// Turning one song the player cannot play (FLAC, Ogg Vorbis, Opus, AAC or ALAC
// in M4A/MP4, WAV, AIFF, anything else FFmpeg opens that holds audio) into a
// constant-bit-rate MP3 with its tags and front cover, in this process: FFmpeg's
// libraries decode and resample, LAME encodes, TagLib renders the tags.
// Nothing here throws for a file's contents or the file system: every outcome is
// a value, and the caller names the file in its own report.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "audio/TagFields.h"

namespace velmora {

// The constant bit rates offered, in kbit/s; the player's firmware handles a
// constant rate best.
inline constexpr int32_t kMp3BitRates[] = {128, 192, 256, 320};
inline constexpr int32_t kDefaultMp3BitRate = 256;

// The texts of the reasons a conversion reports.
inline constexpr const char* kConvertNotAudioText = "not an audio file the decoder reads";
inline constexpr const char* kConvertDamagedText = "damaged: the audio cannot be decoded";
inline constexpr const char* kConvertCutShortText = "damaged: the audio ends before its stated length";
inline constexpr const char* kConvertTargetExistsText = "a file of the MP3's name appeared meanwhile";
inline constexpr const char* kConversionNotBuiltText = "this build of the program does not convert songs";

struct TConvertOptions {
    // Constant bit rate in kbit/s, one of kMp3BitRates.
    int32_t BitRate = kDefaultMp3BitRate;
    // Threads of the decoder: 1 when every core already converts a song of its
    // own; 0 lets FFmpeg decode ahead on the spare cores (a FLAC's frames) while
    // this thread encodes.
    int32_t DecoderThreads = 1;
};

// What the decoder says about a source without decoding it.
struct TSourceSong {
    // The file opened and holds an audio stream.
    bool Valid = false;
    // Why not, when Valid is false.
    std::string Problem;
    TSongTags Tags;
    // The play time the container states; -1 when it states none.
    int64_t DurationMs = -1;
    // Bytes of the picture that goes over as the MP3's cover; 0 without one.
    int64_t CoverBytes = 0;
};

struct TConvertResult {
    enum class TStatus {
        Converted,  // the MP3 is in place under the target name
        Failed,     // the source could not be converted (see Reason); nothing was left behind
        Cancelled   // stopped on request; nothing was left behind
    };
    TStatus Status = TStatus::Failed;
    // Why it failed, in words: one of the texts above, or the system's words for
    // a file error ("No space left on device").
    std::string Reason;
    // The system's error number when a file error failed it (ENOSPC for a full
    // player); 0 otherwise.
    int SystemError = 0;
    // Play time of the audio decoded, in milliseconds.
    int64_t DurationMs = 0;

    bool Converted() const { return Status == TStatus::Converted; }
};

// Reads a source's tags and stated play time.
TSourceSong ReadSourceSong(const std::string& source);

// The bytes the MP3 of source at kbps will take, for the space a copy needs
// before it starts: the audio at the constant rate, the cover, and room for the
// tags and the Info frame. Without a stated play time the source's own size
// (sourceBytes) stands in.
uint64_t EstimatedMp3Bytes(const TSourceSong& source, int32_t kbps, uint64_t sourceBytes);

// Converts source into an MP3 at target: encoded into a temporary file beside
// target (its name ends ".tmp", so no listing of songs takes it), synced, then
// renamed to target without replacing anything there. Stops within a fraction of
// a second once stop is requested, and removes the temporary file on every way
// out but success.
TConvertResult ConvertToMp3(const std::string& source, const std::string& target,
                            const TConvertOptions& options, std::stop_token stop = {});

// True when mp3 holds the conversion of the song described by source: the
// program's readers find the same tags in it and a play time within a second of
// the source's. A source without a stated play time matches nothing.
bool IsConversionOf(const TSourceSong& source, const std::string& mp3);

}  // namespace velmora
