// The short result a piece of work leaves in the status bar ("Rebuilt: 1,650
// songs, 4 play lists"), written from what the work reports, through the
// translation catalogue (counts take the language's plural forms).
#pragma once

#include <QString>

#include "core/WorkOutcome.h"

namespace velmora {

// The result text of a piece of work. `subject` names what it worked on where
// the text needs it: the play list of an M3U import or of an edit. For an
// import, Entries counts the play list's entries in MyDb and Skipped holds the
// entries not found on the player. Files passed over are named with their
// reason, the first three of them. Numbers are written as the user's locale
// writes them.
// The name of the work in results ("Rebuild", "Update", "Import of Road Trip").
QString WorkOutcomeName(TWorkKind kind, const QString& subject = {});

QString WorkOutcomeText(const TWorkOutcome& outcome, const QString& subject = {});

}  // namespace velmora
