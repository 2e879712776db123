#include "cli/CopyCommand.h"

#include <unistd.h>

#include <csignal>
#include <string>

#include "cli/PlayerCommand.h"
#include "core/CopyToPlayer.h"
#include "core/PlayerDatabase.h"
#include "db/SqlOutput.h"
#include "platform/Files.h"
#include "text/TextCodec.h"
#include "text/Transliterate.h"

namespace velmora {

namespace {

// Ctrl-C (or SIGTERM) asks the copy to stop: the file being copied is removed
// and the songs copied before it stay catalogued.
volatile std::sig_atomic_t stopAsked = 0;

extern "C" void AskToStop(int) {
    stopAsked = 1;
}

class TStopSignals {
  public:
    TStopSignals() {
        stopAsked = 0;
        struct sigaction action {};
        action.sa_handler = AskToStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~TStopSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

  private:
    struct sigaction oldInt_ {
    }, oldTerm_{};
};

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

}  // namespace

int RunCopyCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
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
        TStopSignals signals;
        TCopyProgressLine progress(err);
        player.Services->OnProgressText = [&](size_t done, size_t total, const std::string& text) {
            progress.Show(done, total, text);
        };
        player.Services->OnCancelRequested = [] { return stopAsked != 0; };
        outcome = catalogue.ImportDroppedPaths(paths, playlist);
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
