// Converting many songs side by side: worker threads each take the next song
// and convert it, while the calling thread hears of every start and end and
// does everything else (cataloguing, progress, window events) on its own, so
// the catalogue keeps its single writer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "convert/Mp3Convert.h"

namespace velmora {

struct TConvertJob {
    std::string Source;
    std::string Target;
};

// What the calling thread is told; each may be left empty.
struct TConvertEvents {
    // A worker took up jobs[index].
    std::function<void(size_t index)> Started;
    // jobs[index] ended: converted, failed, or cancelled (a stopped job, or one
    // that never started because the work was stopped). Called once per job.
    std::function<void(size_t index, const TConvertResult& result)> Finished;
    // Asked at least every 100 ms while the workers are busy (let window events
    // run here); answering false stops the work: the conversions under way stop
    // and remove their temporary files, no more start.
    std::function<bool()> KeepGoing;
};

// Worker threads when none is asked for: one per core.
unsigned DefaultConvertWorkers();

// Converts every job on `workers` threads (0: DefaultConvertWorkers()), never
// more threads than jobs. Every event runs on the calling thread, which returns
// once each job has had its Finished. An exception from an event stops and
// joins the workers, then goes on to the caller.
void RunConversions(const std::vector<TConvertJob>& jobs, const TConvertOptions& options, unsigned workers,
                    const TConvertEvents& events);

// "Converting N of M songs: NAME", the progress text of a conversion under way.
inline constexpr const char* kConvertProgressText = "Converting %zu of %zu songs: %s";
std::string ConvertProgressText(size_t done, size_t total, const std::string& current);

}  // namespace velmora
