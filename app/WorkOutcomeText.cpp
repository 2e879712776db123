#include "WorkOutcomeText.h"

#include <vector>

#include "core/CopyToPlayer.h"

namespace velmora {

namespace {

constexpr size_t kNamedProblems = 3;

std::string BareName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "name: reason; name: reason; and 2 more".
std::string NamedProblems(const std::vector<TFileProblem>& problems) {
    std::string text;
    for (size_t i = 0; i < problems.size() && i < kNamedProblems; ++i) {
        if (i > 0) text += "; ";
        text += BareName(problems[i].Path);
        if (!problems[i].Reason.empty()) text += ": " + problems[i].Reason;
    }
    if (problems.size() > kNamedProblems)
        text += "; and " + GroupedCount(problems.size() - kNamedProblems) + " more";
    return text;
}

// "a.mp3; b.mp3; c.mp3; and 2 more".
std::string NamedEntries(const std::vector<std::string>& entries) {
    std::string text;
    for (size_t i = 0; i < entries.size() && i < kNamedProblems; ++i)
        text += (i > 0 ? "; " : "") + entries[i];
    if (entries.size() > kNamedProblems)
        text += "; and " + GroupedCount(static_cast<int64_t>(entries.size() - kNamedProblems)) + " more";
    return text;
}

// ", 2 skipped: a.mp3: reason" or nothing.
std::string ProblemsSuffix(const std::vector<TFileProblem>& problems, const char* verb) {
    if (problems.empty()) return {};
    return ", " + GroupedCount(static_cast<int64_t>(problems.size())) + " " + verb + ": " +
           NamedProblems(problems);
}

// ", 2 renamed: Café.mp3 -> Cafe.mp3, ..." or nothing: song files a rebuild or a
// refresh gave the name the player shows.
std::string RenamedSuffix(const std::vector<TRenamedSong>& renamed) {
    if (renamed.empty()) return {};
    std::string text = ", " + GroupedCount(static_cast<int64_t>(renamed.size())) + " renamed: ";
    for (size_t i = 0; i < renamed.size() && i < kNamedProblems; ++i)
        text += (i > 0 ? ", " : "") + BareName(renamed[i].Source) + " -> " + renamed[i].PlayerName;
    if (renamed.size() > kNamedProblems)
        text += ", and " + GroupedCount(static_cast<int64_t>(renamed.size() - kNamedProblems)) + " more";
    return text;
}

// "1,650 songs, 4 play lists", leaving out what could not be counted.
std::string Holdings(const TWorkOutcome& outcome) {
    std::string text;
    if (outcome.Songs >= 0) text = CountedNoun(outcome.Songs, "song", "songs");
    if (outcome.Playlists >= 0) {
        if (!text.empty()) text += ", ";
        text += CountedNoun(outcome.Playlists, "play list", "play lists");
    }
    return text;
}

std::string WorkName(TWorkKind kind, const std::string& subject) {
    switch (kind) {
        case TWorkKind::Rebuild:
            return "Rebuild";
        case TWorkKind::Refresh:
            return "Update";
        case TWorkKind::Drop:
            return "Copy";
        case TWorkKind::Deletion:
            return "Deletion";
        case TWorkKind::PlaylistImport:
            return subject.empty() ? "Import" : "Import of " + subject;
        case TWorkKind::PlaylistEdit:
            return subject.empty() ? "Play list change" : "Change of " + subject;
    }
    return "Work";
}

std::string DoneText(const TWorkOutcome& outcome, const std::string& subject) {
    const std::string holdings = Holdings(outcome);
    switch (outcome.Kind) {
        case TWorkKind::Rebuild:
            return "Rebuilt: " + holdings + RenamedSuffix(outcome.RenamedSongs) +
                   ProblemsSuffix(outcome.Skipped, "skipped");
        case TWorkKind::Refresh:
            return "Up to date: " + holdings + RenamedSuffix(outcome.RenamedSongs) +
                   ProblemsSuffix(outcome.Skipped, "skipped");
        case TWorkKind::Drop: {
            std::string text = CopyResultText(outcome) + ProblemsSuffix(outcome.Skipped, "failed");
            // Dropped play list files name the songs they list that the player lacks.
            if (!outcome.EntriesNotFound.empty())
                text += ". Not on the player: " + NamedEntries(outcome.EntriesNotFound);
            return text;
        }
        case TWorkKind::Deletion:
            return "Deleted. Left on the player: " + holdings +
                   ProblemsSuffix(outcome.Skipped, "not deleted");
        case TWorkKind::PlaylistImport: {
            // This play list's entries, not every entry MyDb holds.
            const int64_t imported = outcome.EntriesWritten;
            const int64_t missing = static_cast<int64_t>(outcome.EntriesNotFound.size());
            std::string text = "Imported " + subject + ": " + GroupedCount(imported) + " of " +
                               CountedNoun(imported + missing, "entry", "entries");
            if (missing > 0)
                text += " (" + CountedNoun(missing, "song", "songs") +
                        " not on the player). Not found: " + NamedEntries(outcome.EntriesNotFound);
            return text + ProblemsSuffix(outcome.Skipped, "not read");
        }
        case TWorkKind::PlaylistEdit:
            return "Saved " + (subject.empty() ? std::string("the play list") : subject);
    }
    return {};
}

}  // namespace

std::string GroupedCount(int64_t count) {
    const bool negative = count < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
    std::string digits = std::to_string(magnitude);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return negative ? "-" + digits : digits;
}

std::string CountedNoun(int64_t count, const std::string& one, const std::string& many) {
    return GroupedCount(count) + " " + (count == 1 ? one : many);
}

std::string WorkOutcomeText(const TWorkOutcome& outcome, const std::string& subject) {
    using TState = TWorkOutcome::TState;
    const std::string name = WorkName(outcome.Kind, subject);
    switch (outcome.State) {
        case TState::Done:
            return DoneText(outcome, subject);
        case TState::Failed:
            return name + " failed: " + outcome.Cause + ProblemsSuffix(outcome.Skipped, "skipped");
        case TState::Refused:
            return name + " not started: " + outcome.Cause;
        case TState::Cancelled: {
            const std::string holdings = Holdings(outcome);
            return name + " cancelled" +
                   (holdings.empty() ? std::string() : ". The player holds " + holdings);
        }
    }
    return {};
}

}  // namespace velmora
