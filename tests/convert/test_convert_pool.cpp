// The worker pool on real songs: every job ends once, on the calling thread,
// and a stop leaves converted songs whole and nothing else behind.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "TempFolder.h"
#include "convert/ConvertPool.h"

namespace velmora {
namespace {

using testing::NamesIn;
using testing::TempFolder;

// Builds the path of a file in the convert fixtures folder.
std::string Fixture(const std::string& name) {
    return std::string(VELMORA_FIXTURES_DIR) + "/convert/" + name;
}

// Seven sources, one of them damaged, run on three workers. Every callback must run on the thread
// that called RunConversions.
TEST(ConvertPool, EveryJobEndsOnceOnTheCallingThread) {
    TempFolder folder;
    const char* sources[] = {"tagged_cover.flac", "vorbis.ogg",   "opus.opus",           "aac.m4a",
                             "damaged_cut.flac",  "mono_22k.wav", "hires_24bit_96k.flac"};
    std::vector<TConvertJob> jobs;
    for (const char* s : sources) jobs.push_back({Fixture(s), folder / (std::string(s) + ".mp3")});

    // Compared in every callback to prove events are delivered on the caller's thread.
    const auto caller = std::this_thread::get_id();
    std::vector<int> started(jobs.size(), 0);
    std::map<size_t, TConvertResult> finished;
    TConvertEvents events;
    // Counts starts per job, so Finished can check each job started exactly once.
    events.Started = [&](size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        ++started[i];
    };
    // emplace fails on a second end for the same job, which the check reports.
    events.Finished = [&](size_t i, const TConvertResult& r) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(started[i], 1);
        EXPECT_TRUE(finished.emplace(i, r).second) << "job " << i << " finished twice";
    };
    // Empty braces leave the conversion options at their defaults.
    RunConversions(jobs, {}, 3, events);

    // Every job ends, including the damaged one.
    ASSERT_EQ(finished.size(), jobs.size());
    std::set<std::string> expected;
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(sources[i]);
        const bool damaged = std::string(sources[i]) == "damaged_cut.flac";
        // Only the damaged source fails to convert.
        EXPECT_EQ(finished[i].Converted(), !damaged) << finished[i].Reason;
        if (!damaged) expected.insert(std::string(sources[i]) + ".mp3");
    }
    // The folder holds exactly the six outputs and nothing from the damaged job.
    EXPECT_EQ(NamesIn(folder.Path()), expected);
}

// Twelve copies of one source on one worker, with a stop requested from the first Finished through
// KeepGoing.
TEST(ConvertPool, AStopKeepsWhatWasConvertedAndLeavesNoPartialFile) {
    TempFolder folder;
    std::vector<TConvertJob> jobs;
    for (int i = 0; i < 12; ++i)
        jobs.push_back({Fixture("tagged_cover.flac"), folder / (std::to_string(i) + ".mp3")});

    std::vector<TConvertResult> results(jobs.size());
    std::vector<int> ends(jobs.size(), 0);
    bool stop = false;
    TConvertEvents events;
    events.Finished = [&](size_t i, const TConvertResult& r) {
        results[i] = r;
        ++ends[i];
        stop = true;  // the first song to end stops the rest
    };
    events.KeepGoing = [&] { return !stop; };
    RunConversions(jobs, {}, 1, events);

    std::set<std::string> converted;
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(i);
        // Even cancelled jobs get exactly one Finished.
        EXPECT_EQ(ends[i], 1);
        // A stopped job reports Cancelled, not Failed.
        EXPECT_NE(results[i].Status, TConvertResult::TStatus::Failed) << results[i].Reason;
        if (results[i].Converted()) converted.insert(std::to_string(i) + ".mp3");
        // One worker: after the first end at most the song already under way can end.
        if (i >= 2) {
            EXPECT_EQ(results[i].Status, TConvertResult::TStatus::Cancelled);
        }
    }
    // The first job runs before any stop is asked, so it must be whole.
    EXPECT_TRUE(results[0].Converted());
    // Files exist only for converted jobs, so a cancelled one leaves no partial MP3.
    EXPECT_EQ(NamesIn(folder.Path()), converted);
}

TEST(ConvertPool, ProgressText) {
    EXPECT_EQ(ConvertProgressText(3, 20, "01 Intro.flac"), "Converting 3 of 20 songs: 01 Intro.flac");
    // At least one worker is always proposed.
    EXPECT_GE(DefaultConvertWorkers(), 1u);
    bool called = false;
    // With no jobs, even with 0 workers, no Finished event fires.
    RunConversions({}, {}, 0, {nullptr, [&](size_t, const TConvertResult&) { called = true; }, nullptr});
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace velmora
