/*
 * Keeps one relaxed atomic counter: readers add to it through detail::CountAudioFileLoad, and
 * AudioFileLoadCount reads the total.
 */
#include "audio/AudioFileCount.h"

#include <atomic>

namespace velmora {

namespace {
std::atomic<int64_t> gFileLoads{0};
}

int64_t AudioFileLoadCount() {
    return gFileLoads.load(std::memory_order_relaxed);
}

namespace detail {
void CountAudioFileLoad() {
    gFileLoads.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

}  // namespace velmora
