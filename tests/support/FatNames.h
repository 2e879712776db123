// Names the player's FAT file system refuses, each with the name a copy gives it
// instead. The test of the names alone and the copy onto a real FAT file system
// read the same table, so the two cannot drift apart.
#pragma once

#include <string>
#include <vector>

namespace velmora::testing {

struct TFatNameCase {
    std::string Given;
    std::string Safe;
};

inline std::vector<TFatNameCase> FatRefusedNames() {
    return {
        {"a:b.mp3", "a_b.mp3"},
        {"why?.mp3", "why_.mp3"},
        {"star*.mp3", "star_.mp3"},
        {"say \"hi\".mp3", "say _hi_.mp3"},
        {"<tag>.mp3", "_tag_.mp3"},
        {"Pipe | Dream.mp3", "Pipe _ Dream.mp3"},
        {"back\\slash.mp3", "back_slash.mp3"},
        {"tab\there.mp3", "tab_here.mp3"},
        {"CON.mp3", "CON_.mp3"},
    };
}

}  // namespace velmora::testing
