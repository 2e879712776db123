#include "cli/CopyCommand.h"

#include <unistd.h>

#include <optional>
#include <string>

#include "cli/PlayerCommand.h"
#include "convert/ConvertSettings.h"
#include "core/CopyToPlayer.h"
#include "core/PlayerDatabase.h"
#include "db/SqlOutput.h"
#include "platform/Files.h"
#include "platform/StopRequests.h"
#include "text/TextCodec.h"
#include "text/Transliterate.h"

namespace velmora {

namespace {

// The copy's progress on stderr: one line rewritten in place on a terminal,
// else a line for each tenth of the way.
class TCopyProgressLine {
  public:
    explicit TCopyProgressLine(std::ostream& err) : err_(err), tty_(isatty(2) == 1) {}
    ~TCopyProgressLine() {
        if (shown_ && tty_) err_ << "\n";
    }
    TCopyProgressLine(const TCopyProgressLine&) = delete;
    TCopyProgressLine& operator=(const TCopyProgressLine&) = delete;
    void Show(size_t done, size_t total, const std::string& text) {
        if (total == 0 || text == last_) return;
        const size_t tenth = done * 10 / total;
        if (!tty_ && tenth == lastTenth_ && done != total) return;
        lastTenth_ = tenth;
        last_ = text;
        err_ << (tty_ ? "\r" : "") << "copy: " << text << (tty_ ? "\x1b[K" : "\n");
        err_.flush();
        shown_ = true;
    }

  private:
    std::ostream& err_;
    bool tty_;
    bool shown_ = false;
    size_t lastTenth_ = static_cast<size_t>(-1);
    std::string last_;
};

// The most songs converted side by side that --jobs takes.
constexpr int32_t kMostJobs = 256;

// The value of an option given as "--name VALUE" or "--name=VALUE" at args[i];
// advances i past it. False when it has none.
bool OptionValue(const TCommandArgs& args, size_t& i, const std::string& name, std::string& value) {
    const std::string& a = args[i];
    if (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0) {
        value = a.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
}

// Takes the conversion options out of args (those before a "--"), over the
// stored settings: --convert, --no-convert, --bitrate N, --jobs N. False, after
// naming the fault on err, for a missing or wrong value.
bool TakeConvertOptions(TCommandArgs& args, TConvertSettings& settings, std::ostream& err) {
    TCommandArgs rest;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.compare(0, 2, "--") != 0) {
            rest.push_back(a);
            continue;
        }
        const bool isBitRate = a == "--bitrate" || a.compare(0, 10, "--bitrate=") == 0;
        const bool isJobs = a == "--jobs" || a.compare(0, 7, "--jobs=") == 0;
        std::string value;
        if (a == "--") {
            optionsEnded = true;
            rest.push_back(a);
        } else if (a == "--convert") {
            if (!ConversionBuiltIn()) {
                err << "veziz copy: --convert: " << kConversionNotBuiltText << "\n";
                return false;
            }
            settings.ConvertOnCopy = true;
        } else if (a == "--no-convert") {
            settings.ConvertOnCopy = false;
        } else if (isBitRate) {
            // 0 for a missing or unreadable value: no bit rate offered.
            const int32_t kbps = OptionValue(args, i, "--bitrate", value) ? ParseInt32Or(value, 0) : 0;
            if (!IsOfferedBitRate(kbps)) {
                err << "veziz copy: --bitrate needs one of 128, 192, 256, 320 (kbit/s)"
                    << (value.empty() ? "" : ", not \"" + value + "\"") << "\n";
                return false;
            }
            settings.BitRate = kbps;
        } else if (isJobs) {
            const int32_t jobs = OptionValue(args, i, "--jobs", value) ? ParseInt32Or(value, 0) : 0;
            if (jobs < 1 || jobs > kMostJobs) {
                err << "veziz copy: --jobs needs a number of songs converted side by side, 1 to " << kMostJobs
                    << (value.empty() ? "" : ", not \"" + value + "\"") << "\n";
                return false;
            }
            settings.Workers = static_cast<unsigned>(jobs);
        } else {
            rest.push_back(a);
        }
    }
    args = std::move(rest);
    return true;
}

}  // namespace

int RunCopyCommand(const TCommandArgs& commandArgs, std::ostream& out, std::ostream& err) {
    // The stored settings, and for this run what the command line says over them.
    TConvertSettings convert = ReadConvertSettings();
    TCommandArgs args = commandArgs;
    if (!TakeConvertOptions(args, convert, err)) return kExitUsage;
    TPlayer player;
    if (int rc = OpenPlayer(
            "copy", args,
            {.PlaylistAllowed = true, .MinPositional = 2, .MaxPositional = static_cast<size_t>(-1)}, player,
            err))
        return rc;
    const std::vector<std::string> paths(player.Options.Positional.begin() + 1,
                                         player.Options.Positional.end());
    // A mistyped path stops the copy before anything is written.
    for (const std::string& path : paths) {
        if (!platform::PathExists(path)) {
            err << "veziz copy: no such file or folder: " << path << "; nothing was copied\n";
            return kExitFailure;
        }
    }
    TCatalogue& catalogue = *player.Catalogue;
    TPlaylistNode* playlist = nullptr;
    if (!player.Options.Playlist.empty()) {
        catalogue.RefreshPlaylists();
        const std::string name = StoredTextOf(LatinForWindows1252(TrimWhite(player.Options.Playlist)));
        for (size_t i = 0; !playlist && i < catalogue.Playlists.TopLevelCount(); ++i)
            if (catalogue.Playlists.TopLevel(i)->Label() == name) playlist = catalogue.Playlists.TopLevel(i);
        if (!playlist) {
            // A play list of that name is made, as a drop on the tree's empty space does.
            playlist = catalogue.Playlists.AddTopLevel(name, 0);
            err << "veziz copy: a new play list \"" << name << "\"\n";
        }
    }
    TWorkOutcome outcome;
    {
        // Ctrl-C asks the copy to stop: the file being copied is removed and the
        // songs copied before it stay catalogued.
        platform::TStopRequests stopRequests;
        TCopyProgressLine progress(err);
        player.Services->OnProgressText = [&](size_t done, size_t total, const std::string& text) {
            progress.Show(done, total, text);
        };
        player.Services->OnCancelRequested = [] { return platform::TStopRequests::StopRequested(); };
        outcome = catalogue.ImportDroppedPaths(paths, playlist, convert);
        player.Services->OnProgressText = nullptr;
        player.Services->OnCancelRequested = nullptr;
    }
    ReportProblems("copy", outcome, err);
    for (const TFileProblem& file : outcome.PassedOver)
        err << "veziz copy: passed over " << file.Path << ": " << file.Reason << "\n";
    for (const std::string& entry : outcome.EntriesNotFound)
        err << "veziz copy: a play list names a song not on the player: " << entry << "\n";
    out << CopyResultText(outcome, SIZE_MAX) << "\n";
    if (!outcome.Done()) {
        err << "veziz copy: the copy to " << player.AudioDir << " was not finished: " << outcome.Cause
            << "\n";
        return kExitFailure;
    }
    return outcome.Complete() ? kExitOk : kExitFailure;
}

}  // namespace velmora
