// A player of N songs for the benchmarks: four of five songs are copies of the
// real MP3 fixtures with a tag of their own, the fifth a WMA header written by
// code, and two M3U play lists of 100 entries each.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DemoPlayer.h"

namespace velmora::bench {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ID3v1 tag block for song i: 10 songs an album, 5 albums an artist.
inline std::string Id3v1(int i) {
    auto field = [](const std::string& t, size_t n) {
        std::string f = t.substr(0, n);
        f.resize(n, '\0');
        return f;
    };
    std::string tag = "TAG";
    tag += field("Song " + std::to_string(i), 30);
    tag += field("Artist " + std::to_string(i / 50), 30);
    tag += field("Album " + std::to_string(i / 10), 30);
    tag += field(std::to_string(1960 + i % 60), 4);
    tag += field("", 28);
    tag += '\0';
    tag += static_cast<char>(1 + i % 10);
    tag += static_cast<char>(i % 80);
    return tag;
}

// N song files: four of five are copies of the real MP3 fixtures with a new tag,
// the fifth a WMA header written by code.
inline std::vector<std::string> MakePlayer(const std::string& audioDir, int songs) {
    std::filesystem::remove_all(audioDir);
    std::filesystem::create_directories(audioDir);
    const char* const mp3Fixtures[] = {"cbr128_id3v1.mp3", "lame_vbr_xing.mp3", "mpeg2_layer3_mono.mp3",
                                       "large_id3v2_before_first_frame.mp3"};
    std::vector<std::string> bodies;
    for (const char* name : mp3Fixtures) {
        std::string bytes = ReadFile(std::string(VELMORA_FIXTURES_DIR) + "/audio/" + name);
        if (bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0)
            bytes.resize(bytes.size() - 128);
        bodies.push_back(bytes);
    }
    std::vector<std::string> files;
    for (int i = 0; i < songs; ++i) {
        char name[64];
        if (i % 5 == 4) {
            std::snprintf(name, sizeof name, "/Track %05d.wma", i);
            TDemoWma wma;
            wma.Title = "Song " + std::to_string(i);
            wma.Artist = "Artist " + std::to_string(i / 50);
            wma.Album = "Album " + std::to_string(i / 10);
            wma.Track = std::to_string(1 + i % 10);
            wma.Year = std::to_string(1960 + i % 60);
            wma.Genre = "Genre " + std::to_string(i % 20);
            WriteMinimalWma(audioDir + name, wma);
        } else {
            std::snprintf(name, sizeof name, "/Track %05d.mp3", i);
            std::ofstream out(audioDir + name, std::ios::binary);
            out << bodies[i % 4] << Id3v1(i);
        }
        files.push_back(audioDir + name);
    }
    // Two play list files of 100 entries each, as a player carries them.
    for (int p = 0; p < 2; ++p) {
        std::ofstream m3u(audioDir + "/List " + std::to_string(p) + ".m3u", std::ios::binary);
        for (int k = 0; k < 100 && k < songs; ++k)
            m3u << std::filesystem::path(files[(k * 7 + p) % songs]).filename().string() << "\r\n";
    }
    return files;
}

}  // namespace velmora::bench
