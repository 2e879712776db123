// veziz dump: MyDb as SQL text.
#include "cli/CatalogueCommands.h"
#include "cli/PlayerCommand.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "db/Schema.h"

namespace velmora {

int RunDumpCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("dump", args, {}, player, err)) return rc;
    bool ok = false;
    // The text is written before ok is checked, so stdout may hold a partial dump when the answer
    // is 1.
    out << DumpDatabaseText(player.Catalogue->Runner, &ok);
    if (!ok) {
        err << "veziz dump: the dump of " << DatabasePathFor(player.AudioDir) << " failed\n";
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace velmora
