#include "core/PlayerDatabase.h"

#include "core/CatalogueSql.h"
#include "core/CatalogueText.h"
#include "core/WorkOutcome.h"
#include "db/Schema.h"
#include "platform/Files.h"

namespace velmora {

TPlayerDatabaseCheck CheckPlayerDatabase(TSqlRunner& runner, const std::string& audioDir) {
    TPlayerDatabaseCheck check;
    check.Path = DatabasePathFor(audioDir);
    if (check.Path.empty()) return check;
    if (std::string refusal = DatabaseFileRefusal(check.Path); !refusal.empty()) {
        check.State = TPlayerDatabaseState::NotRegularFile;
        check.Detail = refusal;
        return check;
    }
    // Asked before any SQL runs: opening a missing file would make an empty one.
    if (!platform::FileExists(check.Path)) return check;
    std::string output;
    if (runner.RunSql(CountRowsSql("songTable"), output) &&
        runner.RunSql(CountRowsSql("playlistTable"), output)) {
        check.State = TPlayerDatabaseState::Ready;
        return check;
    }
    check.Detail = TrimWhite(runner.LastError());
    // A database another program holds is not damaged: a rebuild now would throw
    // away that program's work.
    check.State = SqlErrorIsBusy(runner.LastError()) ? TPlayerDatabaseState::InUse
                                                     : TPlayerDatabaseState::NotPlayerDatabase;
    if (check.State == TPlayerDatabaseState::InUse) check.Detail = kDatabaseInUseText;
    return check;
}

bool PlayerDatabaseExists(const std::string& audioDir) {
    return !audioDir.empty() && platform::FileExists(DatabasePathFor(audioDir));
}

void DumpPlayerDatabase(TSqlRunner& runner, const std::string& audioDir) {
    // Dumping a MyDb that is not there would make an empty one.
    if (PlayerDatabaseExists(audioDir)) DumpDatabase(runner);
}

std::string EmbeddedSqlEngineName() {
    return SqlEngineKindName(TSqlEngineKind::Embedded);
}

std::string ShellSqlEngineName() {
    return SqlEngineKindName(TSqlEngineKind::Shell);
}

std::string StoredSqlEngineName(const std::string& stored) {
    return SqlEngineKindName(ParseSqlEngineKind(stored).value_or(TSqlEngineKind::Embedded));
}

}  // namespace velmora
