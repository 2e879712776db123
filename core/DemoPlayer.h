// Short, valid, silent song files written by code (MPEG-1 Layer III frames with
// an ID3v1 tag; ASF headers of a WMA file), and a demo player folder made of them.
// Used by `veziz demo-player`, the tests and the benchmarks; no encoder needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct TDemoMp3 {
    int32_t Seconds = 2;         // play time as the catalogue will read it
    int32_t BitRateKbps = 128;   // an MPEG-1 Layer III bit rate: 32..320
    int32_t SampleRate = 44100;  // 32000, 44100 or 48000
    bool Mono = false;
    bool WithTag = true;  // an ID3v1.1 tag at the end
    // Tag texts in UTF-8; written as Windows-1252 (cut to the field sizes).
    std::string Title, Artist, Album, Year, Comment;
    int32_t Track = 0;         // 0: none
    int32_t GenreIndex = 255;  // 255: none
};

struct TDemoWma {
    double Seconds = 2;  // play duration (file properties) less the preroll
    int32_t Channels = 2;
    int32_t SampleRate = 44100;
    int32_t ByteRate = 16000;  // average bytes per second (16000 = 128 kbit/s)
    int32_t MaxBitRate = 128000;
    // Texts in UTF-8. Title and Artist go to the Content Description Object; the
    // others to WM/ descriptors of the Extended Content Description Object.
    std::string Title, Artist, Album, Track, Year, Genre;
};

// Writes the file, replacing what is there. False with a message when it cannot.
bool WriteSilentMp3(const std::string& path, const TDemoMp3& mp3, std::string* error = nullptr);
bool WriteMinimalWma(const std::string& path, const TDemoWma& wma, std::string* error = nullptr);

// The bytes of such files.
std::string SilentMp3Bytes(const TDemoMp3& mp3);
std::string MinimalWmaBytes(const TDemoWma& wma);

// One song of the demo player.
struct TDemoSong {
    std::string FileName;
    bool IsWma = false;
    TDemoMp3 Mp3;
    TDemoWma Wma;
};

// The songs and the two play list files (name, content) of the demo player.
std::vector<TDemoSong> DemoSongs();
std::vector<std::pair<std::string, std::string>> DemoPlaylistFiles();

// Makes root/_system/media/audio with the demo songs and play list files.
// Answers the audio directory, or "" with a message in error.
std::string MakeDemoPlayer(const std::string& root, std::string& error);

}  // namespace velmora
