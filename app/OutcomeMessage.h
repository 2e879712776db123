// What the message bar says about a piece of work that failed, was refused or
// passed files over: a headline in words ("The player is read-only"), the
// whole cause, and the technical text for "Details".
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "core/WorkOutcome.h"

namespace velmora {

// What the window knows of the player when the work ended.
struct TPlayerFacts {
    bool Known = false;  // a player folder was there to look at
    bool ReadOnly = false;
    int64_t FreeBytes = -1;  // -1: not known
};

// The player's folder looked at now (its file system's state).
TPlayerFacts PlayerFactsOf(const std::string& audioDir);

struct TOutcomeMessage {
    bool Shown = false;  // false: the status bar's short text says it all
    QString Headline;
    QString Cause;
    QString Details;
};

// Below this much free space a failed write is put down to a full player.
inline constexpr int64_t kNearlyFullBytes = 4 * 1000 * 1000;

// The one line status panel 0 keeps of a piece of work: for a failure or a
// refusal the work and its reason in words ("Update failed: the player is
// read-only"), else the first line of its result text.
QString StatusLine(const TWorkOutcome& outcome, const TPlayerFacts& player, const QString& resultText);

// `shortText` is the whole result text, which "Details" shows.
TOutcomeMessage OutcomeMessage(const TWorkOutcome& outcome, const TPlayerFacts& player,
                               const QString& shortText);

}  // namespace velmora
