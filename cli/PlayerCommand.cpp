// The shared start and end of the veziz commands that work on a player: the
// options, the audio directory, MyDb checked, progress on stderr, the files
// passed over; and the help text of their options and exit codes.
#include "cli/PlayerCommand.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CatalogueCommands.h"
#include "core/Catalogue.h"
#include "core/CatalogueText.h"
#include "core/PlayerDatabase.h"
#include "core/PlayerFolder.h"
#include "core/WorkOutcome.h"
#include "db/Schema.h"
#include "db/SqlRunner.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"

namespace velmora {

// The shared tail of the help text for the catalogue commands; it starts with a blank line so it
// can follow a command's own text.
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
    // Options are read only up to "--". Any argument not starting with "--", "-" included, is
    // positional. --json and --playlist count only when the shape allows them; otherwise they fall
    // through to unknown option.
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            options.Positional.push_back(a);
            continue;
        }
        // The "--" itself is not kept as a positional argument.
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "--json" && shape.JsonAllowed) {
            options.Json = true;
        } else if (a == "--playlist" && shape.PlaylistAllowed) {
            if (i + 1 >= args.size()) {
                err << "veziz " << command << ": --playlist needs a play list name\n";
                return false;
            }
            // Only the two-word form is read; "--playlist=NAME" goes to the unknown-option branch.
            options.Playlist = args[++i];
        } else if (a == "--engine" || a.compare(0, 9, "--engine=") == 0) {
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
            // The engine choice takes effect as soon as it is read, before the rest of the line is
            // checked.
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
    // For example, "player/./Music/../" becomes "<cwd>/player/" here, and the loop below drops the
    // trailing slash. If ec reports an error, the path as given is kept.
    std::string dir = std::filesystem::absolute(given, ec).lexically_normal().string();
    if (ec) dir = given;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // A different answer from AudioDirectoryOf means another folder is to be used, and the switch
    // is announced on stderr.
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
    // Ready answers 0. Missing, and any state not listed, answer 4 with a hint to rebuild. A file
    // that is not regular, or one in use, answers 1.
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

// The limit is in bytes, not characters, for the paths and names echoed in messages.
constexpr size_t kShortTextLength = 200;

}  // namespace

std::string ShortText(const std::string& text) {
    if (text.size() <= kShortTextLength) return text;
    // The cut steps back over UTF-8 continuation bytes so no character is split. For a two-byte
    // character at bytes 199 and 200, the cut moves from 200 to 199 and keeps 199 bytes, and the
    // full size is still named.
    size_t cut = kShortTextLength;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Names every file the work passed over, one line each.
void ReportProblems(const char* command, const TWorkOutcome& outcome, std::ostream& err) {
    // Only Skipped is reported here; each command handles the outcome's other lists itself.
    for (const TFileProblem& problem : outcome.Skipped)
        err << "veziz " << command << ": skipped " << ShortText(problem.Path) << ": " << problem.Reason
            << "\n";
}

namespace {

// Progress on stderr: one line rewritten in place on a terminal, else a line per tenth.
class TProgressLine {
  public:
    // isatty(2) tests the process's stderr, not the err stream, to choose between in-place and
    // line-by-line output.
    TProgressLine(const char* command, std::ostream& err)
        : command_(command), err_(err), tty_(isatty(2) == 1) {}
    ~TProgressLine() {
        if (shown_ && tty_) err_ << "\n";
    }
    void Show(size_t done, size_t total) {
        if (total == 0) return;
        // Off a terminal, the tenths decide which calls print. With total 25, done 1 and 2 are
        // both tenth 0, so 2 prints nothing, while done 3 gives tenth 1. The last call, done ==
        // total, always prints.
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
    // Starting at the largest size_t makes the first Show print even at tenth 0.
    size_t lastTenth_ = static_cast<size_t>(-1);
};

}  // namespace

// The order of steps matters: options, then the positional count, then the audio directory, then
// the host and the catalogue built over it, then the database check only when the shape asks for
// it. On a nonzero answer, player may be left partly filled.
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
    player.Services = std::make_unique<TPlainCatalogueHost>(player.AudioDir);
    // The catalogue takes the host by reference, so the host is made first.
    player.Catalogue = std::make_unique<TCatalogue>(*player.Services);
    if (!shape.NeedsDatabase) return kExitOk;
    return RequireDatabase(command, *player.Catalogue, player.AudioDir, err);
}

// Runs the work with OnProgress wired to a progress line, then names the skipped files. It answers
// true only when the work was done; otherwise the message says "was not <done>", followed by the
// cause and the consequence text.
bool RunWithProgress(const char* command, TPlayer& player, const std::function<TWorkOutcome()>& work,
                     const char* done, const char* consequence, TWorkOutcome& outcome, std::ostream& err) {
    {
        TProgressLine progress(command, err);
        player.Services->OnProgress = [&](size_t filesDone, size_t total) {
            progress.Show(filesDone, total);
        };
        outcome = work();
        // The hook is cleared inside the block because it captures progress by reference and must
        // not outlive it.
        player.Services->OnProgress = nullptr;
    }
    ReportProblems(command, outcome, err);
    if (outcome.Done()) return true;
    // DatabaseReplaced means MyDb was already swapped in although the work did not finish, so only
    // the cause is given.
    if (outcome.DatabaseReplaced)
        err << "veziz " << command << ": " << DatabasePathFor(player.AudioDir) << ": " << outcome.Cause
            << "\n";
    else
        err << "veziz " << command << ": " << DatabasePathFor(player.AudioDir) << " was not " << done << ": "
            << outcome.Cause << consequence << "\n";
    return false;
}

// Tabs and line ends become spaces so each value stays in its own column and row; for example,
// "a\tb" prints as "a b".
std::string Cell(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace velmora
