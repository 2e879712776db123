// The short result a piece of work leaves in the status bar ("Rebuilt: 1,650
// songs, 4 play lists"), written from what the work reports. No Qt, so the
// texts can be checked without a window.
#pragma once

#include <cstdint>
#include <string>

#include "core/WorkOutcome.h"

namespace velmora {

// A count with "," between groups of three digits: 1650 -> "1,650".
std::string GroupedCount(int64_t count);
// "1 song", "1,650 songs": the singular for exactly one.
std::string CountedNoun(int64_t count, const std::string& one, const std::string& many);

// The result text of a piece of work. `subject` names what it worked on where
// the text needs it: the play list of an M3U import or of an edit. For an
// import, Entries counts the play list's entries in MyDb and Skipped holds the
// entries not found on the player. Files passed over are named with their
// reason, the first three of them.
std::string WorkOutcomeText(const TWorkOutcome& outcome, const std::string& subject = {});

}  // namespace velmora
