// What one piece of work on the player (a rebuild, a refresh, a drop, a
// deletion, an M3U import) really did: whether it got done, why not, what MyDb
// holds afterwards (counted in MyDb, never taken from the lists in memory) and
// which files it passed over. The command-line program prints and exits from
// it; the window writes its status texts from it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

enum class TWorkKind { Rebuild, Refresh, Drop, Deletion, PlaylistImport, PlaylistEdit };

// The texts a work outcome's cause may hold that callers recognise.
inline constexpr const char* kDatabaseInUseText = "the player's database is in use by another program";
inline constexpr const char* kWorkUnderWayText = "other work on the player is under way";
inline constexpr const char* kWorkCancelledText = "cancelled";
inline constexpr const char* kNoAudioDirectoryText = "no audio directory found";
inline constexpr const char* kNoDatabaseText = "the player has no database MyDb yet; a rebuild makes it";
inline constexpr const char* kUncountedText = "the songs and play lists in MyDb could not be counted";

// A file the work passed over, and why (in words, e.g. "Permission denied").
struct TFileProblem {
    std::string Path;
    std::string Reason;
};

// A song that went onto the player under another name than its file's own
// (made safe for the player, or numbered beside a different song of that name),
// or a song file a rebuild renamed.
struct TRenamedSong {
    std::string Source;      // the file's path before
    std::string PlayerName;  // its name on the player
};

struct TWorkOutcome {
    enum class TState {
        Done,       // every step ran; files may still have been skipped (see Skipped)
        Failed,     // a step failed (an SQL run, a file the work depends on): see Cause
        Cancelled,  // the user asked to stop; see the kind's rules for what was kept
        Refused     // not started: other work under way, or the database in use
    };

    TWorkOutcome() = default;
    explicit TWorkOutcome(TWorkKind kind) : Kind(kind) {}

    TWorkKind Kind = TWorkKind::Refresh;
    TState State = TState::Done;
    // Why the work failed, was refused or stopped; "" when it got done.
    std::string Cause;

    // What MyDb holds after the work, counted in MyDb; -1 when it could not be
    // counted (no database, the count failed).
    int64_t Songs = -1;
    int64_t Playlists = -1;
    int64_t Entries = -1;
    // Song rows this work inserted or brought up to date, and play lists it wrote
    // (imported, carried over by a rebuild, saved).
    int64_t SongsWritten = 0;
    int64_t PlaylistsWritten = 0;
    // Play list entries this work's M3U imports wrote, and the entries they
    // named that are no song on the player (as the files name them).
    int64_t EntriesWritten = 0;
    std::vector<std::string> EntriesNotFound;

    // A copy onto the player (a drop): songs copied, songs whose bytes were on
    // the player already (not copied again), the songs copied or renamed under
    // another name, and the files passed over because they are no song the
    // player plays (each with why; no failure of the work).
    int64_t SongsCopied = 0;
    int64_t SongsAlreadyThere = 0;
    // Of SongsCopied, those converted to MP3 on their way (the player could not play them).
    int64_t SongsConverted = 0;
    std::vector<TRenamedSong> RenamedSongs;
    std::vector<TFileProblem> PassedOver;

    // Files skipped or failed (unreadable songs, M3U files that could not be
    // read), each named with the reason; the rest of the work went on without them.
    std::vector<TFileProblem> Skipped;
    // A rebuild that failed after its new MyDb had replaced the old one (writing
    // the folder to the disk could not be confirmed): the new catalogue is in place.
    bool DatabaseReplaced = false;

    // Every step ran (files may have been skipped).
    bool Done() const { return State == TState::Done; }
    // Every step ran and no file was skipped.
    bool Complete() const { return State == TState::Done && Skipped.empty(); }

    // Marks the work failed; the first cause is kept, later ones add nothing.
    void Fail(const std::string& cause) {
        if (State == TState::Failed || State == TState::Refused) return;
        State = TState::Failed;
        Cause = cause;
    }
    void Refuse(const std::string& cause) {
        State = TState::Refused;
        Cause = cause;
    }
    void Cancel() {
        if (State != TState::Done) return;
        State = TState::Cancelled;
        Cause = kWorkCancelledText;
    }
    void Skip(std::string path, std::string reason) {
        Skipped.push_back({std::move(path), std::move(reason)});
    }
};

}  // namespace velmora
