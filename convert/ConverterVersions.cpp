// Run once when the build is configured (convert/CMakeLists.txt): prints the
// release of FFmpeg and the version of LAME, one a line, as the libraries
// report them.
#include <cstdint>
#include <cstdio>

extern "C" {
#include <libavutil/avutil.h>
}
#include <lame/lame.h>

int main() {
    std::printf("%s\n%s\n", av_version_info(), get_lame_version());
    return 0;
}
