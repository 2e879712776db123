// What the catalogue's units share while they run a piece of work on MyDb:
// the texts of a work that failed, the check of the counts, and the rounding
// of figures shown to the user. Internal to core/.
#pragma once

#include <string>

#include "core/WorkOutcome.h"
#include "db/SqlWork.h"

namespace velmora {

// The text a work outcome gives for a piece of work that could not start or
// whose SQL failed: "in use" for another program's lock, else the engine's own.
std::string WorkFailureCause(const TSqlWork& work);

// A piece of work that could not start: refused while another program holds
// the database, else failed with the reason.
void NoteWorkNotStarted(const TSqlWork& work, TWorkOutcome& outcome);

// A count that could not be read is no figure for a message: the work fails.
// What the engine said is the cause (a shell that printed nothing, or died).
void RequireCounts(TWorkOutcome& outcome, const std::string& what, const std::string& engineError);

// Nearest whole number, an exact half going to the even neighbour.
double RoundHalfEven(double x);

}  // namespace velmora
