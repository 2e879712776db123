/*
 * Implements the veziz catalogue commands. Every Run*Command except demo-player first calls
 * OpenPlayer. OpenPlayer parses the options, checks how many positionals there are, resolves
 * AUDIO_DIR, builds the services and then a TCatalogue on them, and, when the command's shape asks
 * for it, checks MyDb. The command then runs one catalogue operation, prints its result on out and
 * its problems on err, and answers an exit code. Rebuild and refresh both end in RunWithProgress,
 * which routes the catalogue's progress callback to a TProgressLine while the work runs. Texts
 * from outside the program are cut by ShortText before they go into a message.
 */
#include "cli/CatalogueCommands.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Json.h"
#include "cli/PlayerCommand.h"
#include "core/Catalogue.h"
#include "core/DemoPlayer.h"
#include "core/PlayerDatabase.h"
#include "core/PlayerFolder.h"
#include "core/Text.h"
#include "core/WorkOutcome.h"
#include "db/Schema.h"
#include "db/SqlRunner.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"

namespace velmora {

// The exit codes listed here are kExitOk, kExitFailure and kExitUsage, plus kExitNoAudioDir (3)
// and kExitNoDatabase (4), which the header declares.
const char* const kCatalogueHelp =
    "\noptions of the catalogue commands:\n"
    "  --engine embedded|shell   the SQL engine for this run (default: the setting Settings/SqlEngine)\n"
    "  --json                    list, playlists: one JSON object a line instead of tab-separated text\n"
    "AUDIO_DIR is the player's audio directory, or the player's root when it holds _system/media/audio.\n"
    "\nexit codes:\n"
    "  0  done\n"
    "  1  the work failed or was incomplete: the cause is named on stderr (a song or play list file\n"
    "     that could not be read or is no regular file, an SQL run that failed such as a full disk or\n"
    "     a read-only player, a sqlite3 program that died, MyDb in use by another program, a song\n"
    "     delete did not delete); a failed rebuild leaves MyDb as it was\n"
    "  2  wrong command line\n"
    "  3  AUDIO_DIR is missing or not a folder\n"
    "  4  no usable database MyDb in AUDIO_DIR (run veziz rebuild AUDIO_DIR first)\n";

namespace {

// Reads --engine, --json and --playlist; false (usage error reported) for anything else.
bool ParseOptions(const char* command, const TCommandArgs& args, const TCommandShape& shape,
                  TOptions& options, std::ostream& err) {
    // After a bare "--", every argument is positional, even one starting with "--". So ["--json",
    // "dir", "--", "--odd"] sets Json and gives the positionals "dir" and "--odd".
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An argument shorter than two bytes or not starting with "--" is positional, so a
        // single-dash "-x" ends up as a path rather than an error.
        if (optionsEnded || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            options.Positional.push_back(a);
            continue;
        }
        // A --json or --playlist that the command's shape does not allow fails the first two tests
        // and ends as "unknown option".
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "--json" && shape.JsonAllowed) {
            options.Json = true;
        } else if (a == "--playlist" && shape.PlaylistAllowed) {
            if (i + 1 >= args.size()) {
                err << "veziz " << command << ": --playlist needs a play list name\n";
                return false;
            }
            options.Playlist = args[++i];
        } else if (a == "--engine" || a.compare(0, 9, "--engine=") == 0) {
            // The value comes from the next argument ("--engine shell") or from after the 9-byte
            // prefix ("--engine=shell" gives "shell").
            std::string value;
            if (a == "--engine") {
                if (i + 1 >= args.size()) {
                    err << "veziz " << command << ": --engine needs a value: embedded or shell\n";
                    return false;
                }
                value = args[++i];
            } else {
                value = a.substr(9);
            }
            std::optional<TSqlEngineKind> kind = ParseSqlEngineKind(value);
            if (!kind) {
                err << "veziz " << command << ": unknown engine \"" << value << "\" (embedded or shell)\n";
                return false;
            }
            // The override is set as soon as it is parsed, so with several --engine options the
            // last one wins.
            SetSqlEngineOverride(kind);
        } else {
            err << "veziz " << command << ": unknown option " << a << "\n";
            return false;
        }
    }
    return true;
}

// The audio directory named on the command line, made absolute; the player's
// root is taken for its audio directory. Answers an exit code other than 0 on error.
int ResolveAudioDir(const char* command, const std::string& given, std::string& audioDir, std::ostream& err) {
    // A missing path and a path that is not a folder both answer kExitNoAudioDir, with different
    // messages.
    if (!platform::PathExists(given)) {
        err << "veziz " << command << ": no such folder: " << given << "\n";
        return kExitNoAudioDir;
    }
    if (!platform::DirectoryExists(given)) {
        err << "veziz " << command << ": not a folder: " << given << "\n";
        return kExitNoAudioDir;
    }
    std::error_code ec;
    std::string dir = std::filesystem::absolute(given, ec).lexically_normal().string();
    // When absolute() fails, the text as given is used. Trailing slashes are then dropped, except
    // for a lone "/": "/media/player/" becomes "/media/player".
    if (ec) dir = given;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // When AudioDirectoryOf answers a different path (a player root holding the audio directory),
    // that inner path is used and the switch is noted on err.
    if (const std::string inner = AudioDirectoryOf(dir); inner != dir) {
        err << "veziz " << command << ": using the player's audio directory " << inner << "\n";
        dir = inner;
    }
    audioDir = dir;
    return kExitOk;
}

// Checks that the folder holds a player database. Answers an exit code.
int RequireDatabase(const char* command, TCatalogue& catalogue, const std::string& audioDir,
                    std::ostream& err) {
    // Ready answers 0, NotRegularFile and InUse answer 1, Missing and NotPlayerDatabase answer 4.
    // The last case leaves the switch and gets the message below, as does any state the switch
    // does not list.
    const TPlayerDatabaseCheck check = CheckPlayerDatabase(catalogue.Runner, audioDir);
    switch (check.State) {
        case TPlayerDatabaseState::Ready:
            return kExitOk;
        case TPlayerDatabaseState::NotRegularFile:
            err << "veziz " << command << ": " << check.Detail << "\n";
            return kExitFailure;
        case TPlayerDatabaseState::Missing:
            err << "veziz " << command << ": no database " << DatabaseFileName << " in " << audioDir
                << " (run: veziz rebuild " << audioDir << ")\n";
            return kExitNoDatabase;
        case TPlayerDatabaseState::InUse:
            err << "veziz " << command << ": " << check.Path << ": " << kDatabaseInUseText << "\n";
            return kExitFailure;
        case TPlayerDatabaseState::NotPlayerDatabase:
            break;
    }
    err << "veziz " << command << ": " << check.Path << " is not a player database";
    if (!check.Detail.empty()) err << " (" << check.Detail << ")";
    err << "; run: veziz rebuild " << audioDir << "\n";
    return kExitNoDatabase;
}

// A text from outside (an M3U entry, a file name) as a message shows it: at most
// kShortTextLength bytes, cut between characters, with how long it was.
constexpr size_t kShortTextLength = 200;
// Text of at most 200 bytes comes back unchanged.
std::string ShortText(const std::string& text) {
    if (text.size() <= kShortTextLength) return text;
    size_t cut = kShortTextLength;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

// Names every file the work passed over, one line each.
void ReportProblems(const char* command, const TWorkOutcome& outcome, std::ostream& err) {
    // Only outcome.Skipped is listed here; a failure cause is reported by the callers.
    for (const TFileProblem& problem : outcome.Skipped)
        err << "veziz " << command << ": skipped " << ShortText(problem.Path) << ": " << problem.Reason
            << "\n";
}

namespace {

// Progress on stderr: one line rewritten in place on a terminal, else a line per tenth.
class TProgressLine {
  public:
    // Terminal mode depends on stderr (descriptor 2), not stdout, so redirecting stdout still
    // leaves a rewritten line.
    TProgressLine(const char* command, std::ostream& err)
        : command_(command), err_(err), tty_(isatty(2) == 1) {}
    // The rewritten line never ends in a newline on a terminal, so the destructor ends it once
    // something was shown.
    ~TProgressLine() {
        if (shown_ && tty_) err_ << "\n";
    }
    void Show(size_t done, size_t total) {
        if (total == 0) return;
        // Example: 37 of 120 files gives 370/120 = tenth 3. Off a terminal, a line is printed only
        // when the tenth changes or on the last file. Since lastTenth_ starts at the largest
        // size_t, the first call always prints.
        const size_t tenth = done * 10 / total;
        if (!tty_ && tenth == lastTenth_ && done != total) return;
        lastTenth_ = tenth;
        err_ << (tty_ ? "\r" : "") << command_ << ": " << done << "/" << total << " files"
             << (tty_ ? "" : "\n");
        err_.flush();
        shown_ = true;
    }

  private:
    const char* command_;
    std::ostream& err_;
    bool tty_;
    bool shown_ = false;
    size_t lastTenth_ = static_cast<size_t>(-1);
};

}  // namespace

// The order matters. The first positional is taken as AUDIO_DIR, the catalogue is built on the
// services just made, and any nonzero answer tells the caller to return that code unchanged.
int OpenPlayer(const char* command, const TCommandArgs& args, const TCommandShape& shape, TPlayer& player,
               std::ostream& err) {
    TOptions& options = player.Options;
    if (!ParseOptions(command, args, shape, options, err)) return kExitUsage;
    if (options.Positional.size() < shape.MinPositional || options.Positional.size() > shape.MaxPositional) {
        err << "veziz " << command << ": "
            << (options.Positional.empty() ? "AUDIO_DIR missing" : "wrong number of arguments")
            << " (see veziz --help)\n";
        return kExitUsage;
    }
    if (int rc = ResolveAudioDir(command, options.Positional[0], player.AudioDir, err)) return rc;
    player.Services = std::make_unique<TPlainWindowServices>(player.AudioDir);
    player.Catalogue = std::make_unique<TCatalogue>(*player.Services);
    // Rebuild passes NeedsDatabase = false, so a missing or broken MyDb does not stop it.
    if (!shape.NeedsDatabase) return kExitOk;
    return RequireDatabase(command, *player.Catalogue, player.AudioDir, err);
}

namespace {

// The shared end of rebuild and refresh: runs the work with its progress on
// stderr, names the files it passed over and, when it did not get done, says
// so ("... was not <done>: <cause><consequence>"). True when it got done; the
// caller then prints its summary.
bool RunWithProgress(const char* command, TPlayer& player, const std::function<TWorkOutcome()>& work,
                     const char* done, const char* consequence, TWorkOutcome& outcome, std::ostream& err) {
    {
        // The progress line lives only in this block, so its destructor ends the terminal line
        // before the skipped files are reported.
        TProgressLine progress(command, err);
        player.Services->OnProgress = [&](size_t filesDone, size_t total) {
            progress.Show(filesDone, total);
        };
        outcome = work();
        // Clearing the callback means the services no longer hold a lambda that refers to the
        // progress line after the line is destroyed.
        player.Services->OnProgress = nullptr;
    }
    ReportProblems(command, outcome, err);
    if (outcome.Done()) return true;
    // When the database was already replaced, only the cause is printed. The "was not <done>"
    // wording and the consequence text (for rebuild, "; the database stays as it was") apply only
    // when it was not.
    if (outcome.DatabaseReplaced)
        err << "veziz " << command << ": " << DatabasePathFor(player.AudioDir) << ": " << outcome.Cause
            << "\n";
    else
        err << "veziz " << command << ": " << DatabasePathFor(player.AudioDir) << " was not " << done << ": "
            << outcome.Cause << consequence << "\n";
    return false;
}

// A cell for tab-separated output: tabs and line ends become blanks.
std::string Cell(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

// ParseInt32 decides whether the text is a number: "128" is written as the number 128, while "" or
// "2:31" become JSON strings.
std::string JsonNumberOrString(const std::string& text) {
    return ParseInt32(text) ? std::to_string(*ParseInt32(text)) : JsonString(text);
}

}  // namespace

int RunRebuildCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("rebuild", args, {.NeedsDatabase = false}, player, err)) return rc;
    // The song files are counted before the rebuild runs, for the "N of M song files catalogued"
    // summary.
    const size_t songFiles = ListSongFiles(player.AudioDir).size();
    TWorkOutcome outcome;
    if (!RunWithProgress(
            "rebuild", player, [&] { return player.Catalogue->RebuildDatabase(); }, "rebuilt",
            "; the database stays as it was", outcome, err))
        return kExitFailure;
    out << "rebuilt " << DatabasePathFor(player.AudioDir) << ": " << outcome.Songs << " of " << songFiles
        << " song files catalogued, " << outcome.Playlists << " play lists with " << outcome.Entries
        << " entries (" << SqlEngineKindName(ConfiguredSqlEngineKind()) << " engine)\n";
    // Files given the names the player shows (accents stripped, other scripts in Latin).
    for (const TRenamedSong& renamed : outcome.RenamedSongs)
        out << "renamed " << renamed.Source << " -> " << renamed.PlayerName << "\n";
    // The summary is printed whenever the work got done, but an incomplete outcome still exits
    // with 1.
    return outcome.Complete() ? kExitOk : kExitFailure;
}

int RunRefreshCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("refresh", args, {}, player, err)) return rc;
    TWorkOutcome outcome;
    if (!RunWithProgress(
            "refresh", player, [&] { return player.Catalogue->RefreshAll(); }, "refreshed", "", outcome, err))
        return kExitFailure;
    out << "refreshed " << DatabasePathFor(player.AudioDir) << ": " << player.Catalogue->SongList.RowCount()
        << " songs, " << outcome.Songs << " rows in songTable, " << outcome.Playlists << " play lists";
    // Disk usage is added only when the services filled it in during the refresh.
    if (!player.Services->DiskUsage.empty()) out << "; " << player.Services->DiskUsage;
    out << "\n";
    return outcome.Complete() ? kExitOk : kExitFailure;
}

int RunListCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("list", args, {.JsonAllowed = true}, player, err)) return rc;
    TCatalogue& catalogue = *player.Catalogue;
    // Indexed by sub-item 0..SongSubItemCount-1, whereas the header loops read kSongListCaptions
    // from 1 to SongSubItemCount.
    static const char* const kJsonKeys[SongSubItemCount] = {"file_name",     "title",       "artist", "album",
                                                            "track",         "genre",       "length", "year",
                                                            "bit_rate_kbps", "sample_rate", "size_k"};
    // The catalogue as MyDb holds it: listing reads, it never renames a file or
    // writes a row. Each row is printed as it is read; the header waits for the
    // first one, so a MyDb that cannot be read prints nothing on stdout.
    bool headerDone = player.Options.Json;
    // headerDone starts as true in JSON mode, so JSON output never has a header line.
    const bool read = catalogue.ForEachStoredSong([&](const TSongListRow& row) {
        if (!headerDone) {
            for (int c = 1; c <= SongSubItemCount; ++c) out << (c > 1 ? "\t" : "") << kSongListCaptions[c];
            out << "\n";
            headerDone = true;
        }
        if (player.Options.Json) {
            out << "{";
            for (int k = 0; k < SongSubItemCount; ++k) {
                out << (k ? "," : "") << JsonString(kJsonKeys[k]) << ":";
                // The track column and every column from SubLength on are written as numbers when
                // they parse.
                const bool numeric = k == SubTrack || k >= SubLength;
                out << (numeric ? JsonNumberOrString(row.SubItems[k]) : JsonString(row.SubItems[k]));
            }
            out << "}\n";
        } else {
            for (int k = 0; k < SongSubItemCount; ++k) out << (k ? "\t" : "") << Cell(row.SubItems[k]);
            out << "\n";
        }
    });
    if (!read) {
        err << "veziz list: cannot read " << DatabasePathFor(player.AudioDir) << ": "
            << TrimWhite(catalogue.Runner.LastError()) << "\n";
        return kExitFailure;
    }
    // A readable MyDb with no songs still prints the header in text mode.
    if (!headerDone) {
        for (int c = 1; c <= SongSubItemCount; ++c) out << (c > 1 ? "\t" : "") << kSongListCaptions[c];
        out << "\n";
    }
    return kExitOk;
}

int RunPlaylistsCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("playlists", args, {.JsonAllowed = true}, player, err)) return rc;
    TCatalogue& catalogue = *player.Catalogue;
    // The play lists are reloaded from MyDb before they are walked. Data() gives the list's id,
    // and the children are its entries in order.
    catalogue.RefreshPlaylists();
    for (size_t p = 0; p < catalogue.Playlists.TopLevelCount(); ++p) {
        const TPlaylistNode* node = catalogue.Playlists.TopLevel(p);
        if (player.Options.Json) {
            out << "{\"id\":" << node->Data() << ",\"name\":" << JsonString(node->Label())
                << ",\"entries\":[";
            for (size_t c = 0; c < node->ChildCount(); ++c)
                out << (c ? "," : "") << JsonString(node->Child(c)->Label());
            out << "]}\n";
        } else {
            // Text layout: the name, the id in brackets and the entry count, then one indented
            // line per entry numbered from 1.
            out << Cell(node->Label()) << "\t[" << node->Data() << "]\t" << node->ChildCount() << " songs\n";
            for (size_t c = 0; c < node->ChildCount(); ++c)
                out << "\t" << (c + 1) << "\t" << Cell(node->Child(c)->Label()) << "\n";
        }
    }
    return kExitOk;
}

int RunImportM3uCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    // AUDIO_DIR followed by any number of M3U files, at least one.
    if (int rc = OpenPlayer("import-m3u", args,
                            {.MinPositional = 2, .MaxPositional = static_cast<size_t>(-1)}, player, err))
        return rc;
    TCatalogue& catalogue = *player.Catalogue;
    int rc = kExitOk;
    // Each file is imported on its own. A failure sets the exit code to 1 and moves on to the next
    // file.
    for (size_t i = 1; i < player.Options.Positional.size(); ++i) {
        const std::string& file = player.Options.Positional[i];
        if (!platform::FileExists(file)) {
            err << "veziz import-m3u: no such file: " << file << "\n";
            rc = kExitFailure;
            continue;
        }
        const TWorkOutcome outcome = catalogue.ImportPlaylist(file);
        ReportProblems("import-m3u", outcome, err);
        // An outcome that got done but is incomplete gets no cause line, because its skipped files
        // were just reported.
        if (!outcome.Complete()) {
            if (!outcome.Done())
                err << "veziz import-m3u: " << file << " was not imported: " << outcome.Cause << "\n";
            rc = kExitFailure;
            continue;
        }
        // The imported list is found again by the M3U's file name alone, to report its id and
        // entry count.
        const std::optional<TPlaylistSummary> imported = catalogue.PlaylistOfFile(FileNamePart(file));
        if (!imported) {
            err << "veziz import-m3u: " << file << " was not imported\n";
            rc = kExitFailure;
            continue;
        }
        out << file << ": play list " << imported->Id << ", " << imported->Entries << " entries\n";
        // The entries left out are no failure of the import, but the user should
        // know which of the list's songs the player lacks.
        for (const std::string& entry : outcome.EntriesNotFound)
            err << "veziz import-m3u: " << file << ": not on the player: " << ShortText(entry) << "\n";
    }
    return rc;
}

int RunDumpCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("dump", args, {}, player, err)) return rc;
    bool ok = false;
    // Whatever text the dump returns is written to out before ok is checked.
    out << DumpDatabaseText(player.Catalogue->Runner, &ok);
    if (!ok) {
        err << "veziz dump: the dump of " << DatabasePathFor(player.AudioDir) << " failed\n";
        return kExitFailure;
    }
    return kExitOk;
}

int RunDemoPlayerCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    // OpenPlayer is not used here: exactly one argument is expected, and it must not start with
    // "--".
    if (args.size() != 1 || args[0].empty() || args[0].compare(0, 2, "--") == 0) {
        err << "veziz demo-player: one folder expected (see veziz --help)\n";
        return kExitUsage;
    }
    // A path that does not exist is passed on to MakeDemoPlayer; only an existing non-folder is
    // refused.
    if (platform::PathExists(args[0]) && !platform::DirectoryExists(args[0])) {
        err << "veziz demo-player: not a folder: " << args[0] << "\n";
        return kExitNoAudioDir;
    }
    std::string error;
    const std::string audioDir = MakeDemoPlayer(args[0], error);
    // An empty answer from MakeDemoPlayer means failure, with the reason in error.
    if (audioDir.empty()) {
        err << "veziz demo-player: " << error << "\n";
        return kExitFailure;
    }
    // stdout gets only the audio directory; the counts and suggested commands go to stderr.
    out << audioDir << "\n";
    err << "demo player made: " << DemoSongs().size() << " songs and " << DemoPlaylistFiles().size()
        << " play list files. Try:\n  veziz rebuild " << audioDir << "\n  veziz list " << audioDir
        << "\n  veziz playlists " << audioDir << "\n";
    return kExitOk;
}

int RunDeleteCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("delete", args, {.MinPositional = 2, .MaxPositional = static_cast<size_t>(-1)},
                            player, err))
        return rc;
    TCatalogue& catalogue = *player.Catalogue;
    // The songs as the window lists them, read from MyDb; the deletion then
    // works on those rows exactly as the window's does.
    if (!catalogue.LoadSongListFromDatabase()) {
        err << "veziz delete: cannot read " << DatabasePathFor(player.AudioDir) << ": "
            << TrimWhite(catalogue.Runner.LastError()) << "\n";
        return kExitFailure;
    }
    int rc = kExitOk;
    std::vector<size_t> rows;
    std::vector<std::string> names;
    for (size_t i = 1; i < player.Options.Positional.size(); ++i) {
        const std::string& name = player.Options.Positional[i];
        const std::optional<size_t> row = catalogue.SongList.RowOfFileName(name);
        // An unknown name is reported and sets the exit code to 1, but the names that were found
        // are still deleted.
        if (!row) {
            err << "veziz delete: no song " << ShortText(name) << " in " << DatabasePathFor(player.AudioDir)
                << " (a file name as veziz list shows it)\n";
            rc = kExitFailure;
            continue;
        }
        rows.push_back(*row);
        names.push_back(name);
    }
    // When no name matched, nothing is deleted and the answer is 1.
    if (rows.empty()) return rc;
    const TWorkOutcome outcome = catalogue.DeleteSongs(rows);
    ReportProblems("delete", outcome, err);
    if (!outcome.Done()) err << "veziz delete: " << outcome.Cause << "\n";
    // A name is reported as deleted only when no skipped problem names its path and the file no
    // longer exists, so a partial deletion reports just the files that are gone.
    for (const std::string& name : names) {
        const std::string path = player.AudioDir + "/" + name;
        bool named = false;
        for (const TFileProblem& problem : outcome.Skipped) named = named || problem.Path == path;
        if (!named && !platform::PathExists(path)) out << "deleted " << name << "\n";
    }
    // A complete deletion still answers 1 when some names were unknown.
    return outcome.Complete() ? rc : kExitFailure;
}

}  // namespace velmora
