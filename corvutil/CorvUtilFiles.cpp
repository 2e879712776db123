// Files and names for them: unique temporary paths, recursive listing, text
// replacement, and the random letters and character classes they are made of.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "corvutil/CorvUtil.h"
#include "platform/Files.h"

namespace velmora {

namespace {

// Every draw and reseed of the shared generator happens under this lock.
std::mutex randomMutex;
// A function-local static: built on first use, which the language makes thread-safe; draws still
// need randomMutex.
std::mt19937& Generator() {
    // Seeded from the clock on first use; start-up seeds it again.
    static std::mt19937 generator(
        static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    return generator;
}

// False when the folder could not be listed whole (what it gave is appended all the same).
bool ListOneFolder(const std::string& folder, const std::string& wildcard, size_t maxCount,
                   std::vector<std::string>& files) {
    std::vector<platform::DirEntry> entries;
    const bool whole = platform::ListDirectory(folder, wildcard, entries);
    // ListDirectory's errno is kept across the loop, whose allocations may change errno, so a
    // caller sees the listing's error after a false answer.
    const int error = errno;
    for (const auto& entry : entries) {
        // Counts what files held before this call too, so maxCount limits the whole result across
        // folders.
        if (files.size() >= maxCount) break;
        // Only files are kept; the path is folder plus name, so folder must already end with a
        // separator.
        if (entry.Kind == platform::EntryKind::File) files.push_back(folder + entry.Name);
    }
    errno = error;
    return whole;
}

using FolderIds = std::set<platform::FileIdentity>;

// Remembers a folder; false when it was seen before (a link that loops back).
bool FirstVisit(const std::string& folder, FolderIds& seen) {
    platform::FileIdentity id;
    // A folder whose identity cannot be read counts as seen and is skipped.
    if (!platform::GetFileIdentity(folder, id)) return false;
    return seen.insert(id).second;
}

void ListSubfoldersOnce(const std::string& folder, bool recurse, std::vector<std::string>& folders,
                        FolderIds& seen) {
    // Folders of fewer than two characters are not listed, which leaves out "" and a bare
    // separator.
    if (folder.size() < 2) return;
    std::string dir = AppendBackslash(folder);
    std::vector<platform::DirEntry> entries;
    // The listing's result is not checked: whatever entries came back are walked.
    platform::ListDirectory(dir, "*", entries);
    for (const auto& entry : entries) {
        if (entry.Kind != platform::EntryKind::Directory || entry.Hidden) continue;
        std::string path = dir + entry.Name + platform::PathSeparator;
        // A folder reached again through a link is skipped with everything below it; each new one
        // is pushed before its own subfolders, giving pre-order.
        if (!platform::DirectoryExists(path) || !FirstVisit(path, seen)) continue;
        folders.push_back(path);
        if (recurse) ListSubfoldersOnce(path, true, folders, seen);
    }
}

}  // namespace

void GetUniquePath(const std::string& folder, const std::string& baseName, const std::string& extension,
                   bool keepSpaces, std::string& path) {
    std::string dir = folder;
    // An empty folder falls back to the temporary folder, with a developer-only diagnostic.
    if (dir.empty()) {
        dir = GetTempDir();
        ShowDiagnostic("CorvUtil.GetUniquePath called with blank directory", true);
    }
    std::string base = baseName;
    // Blanks become underscores before the filter below, which keeps underscores; with keepSpaces
    // the blank stays, since IsValidFileNameChar accepts it.
    if (!keepSpaces) StringReplaceAll(" ", "_", base);
    std::erase_if(base, [](char c) { return !IsValidFileNameChar(c); });
    dir = AppendBackslash(dir);
    // A folder created just now is empty, so the plain name cannot be taken and needs no random
    // part.
    if (!platform::DirectoryExists(dir)) {
        platform::CreateDirectories(dir);
        ShowDiagnostic("CorvUtil.GetUniquePath called with non-existant directory", true);
        path = dir + base + extension;
        return;
    }
    // Any entry but a directory makes a name taken, a dangling link included.
    std::string candidate;
    // Example: base "report", extension ".txt" gives dir + "report(a9Xq2).txt"; a new
    // five-character part is drawn while the candidate names an existing non-directory.
    do {
        candidate = dir + base + "(" + RandomAlnumString(5) + ")" + extension;
    } while (platform::PathExists(candidate) && !platform::DirectoryExists(candidate));
    path = candidate;
}

std::string GetTempDir() {
    return platform::TempDirectory();
}

std::string AppendBackslash(const std::string& text) {
    if (text.empty() || text.back() == platform::PathSeparator) return text;
    return text + platform::PathSeparator;
}

std::string RandomAlnumString(int32_t length) {
    std::string out;
    if (length <= 0) return out;
    out.reserve(static_cast<size_t>(length));
    // Draws codes 33 to 127 and rejects all but the 62 letters and digits, so each kept character
    // is equally likely; about a third of draws are rejected.
    std::uniform_int_distribution<int> codes(33, 127);
    // Held for the whole string, so a reseed from another thread cannot land in the middle of it.
    std::lock_guard<std::mutex> lock(randomMutex);
    while (out.size() < static_cast<size_t>(length)) {
        char c;
        do {
            c = static_cast<char>(codes(Generator()));
        } while (!IsAsciiLetter(c) && !IsAsciiDigit(c));
        out += c;
    }
    return out;
}

void SeedRandomGenerator(uint32_t seed) {
    std::lock_guard<std::mutex> lock(randomMutex);
    Generator().seed(seed);
}

int32_t RandomInteger(int32_t range) {
    // A range of 1 always gives 0.
    if (range <= 0) return 0;
    std::uniform_int_distribution<int32_t> numbers(0, range - 1);
    std::lock_guard<std::mutex> lock(randomMutex);
    return numbers(Generator());
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsPrintableAscii(char c) {
    auto code = static_cast<unsigned char>(c);
    return code >= 33 && code <= 126;
}

bool IsValidFileNameChar(char c) {
    // The blank is tested first, since its code 32 lies outside IsPrintableAscii's 33 to 126.
    if (c == ' ') return true;
    return IsPrintableAscii(c) && std::strchr("\"*/:<>?\\|", c) == nullptr;
}

bool ListFilesRecursive(const std::string& folder, const std::string& wildcard, bool recurse,
                        int32_t maxCount, std::vector<std::string>& files) {
    // A folder shorter than two characters or a non-positive maxCount lists nothing and still
    // answers true.
    if (folder.size() < 2 || maxCount <= 0) return true;
    std::string dir = AppendBackslash(folder);
    if (!platform::DirectoryExists(dir)) return false;
    const auto limit = static_cast<size_t>(maxCount);
    // The top folder's own files come first, then each subfolder's in the pre-order ListSubfolders
    // gives.
    if (!ListOneFolder(dir, wildcard, limit, files)) return false;
    if (files.size() >= limit || !recurse) return true;
    std::vector<std::string> subfolders;
    // Lists the whole tree below dir before any count limit applies, so the walk is full even when
    // few files are wanted.
    ListSubfolders(dir, true, subfolders);
    for (const auto& subfolder : subfolders) {
        if (!ListOneFolder(subfolder, wildcard, limit, files)) return false;
        if (files.size() >= limit) return true;
    }
    return true;
}

void ListSubfolders(const std::string& folder, bool recurse, std::vector<std::string>& folders) {
    FolderIds seen;
    // Marks the starting folder as seen, so a link below that points back to it is not followed.
    if (folder.size() >= 2) FirstVisit(AppendBackslash(folder), seen);
    ListSubfoldersOnce(folder, recurse, folders, seen);
}

void StringReplaceAll(const std::string& oldText, const std::string& newText, std::string& text) {
    // An empty oldText would match at every position, and equal texts would change nothing.
    if (oldText == newText || oldText.empty()) return;
    size_t position = text.find(oldText);
    while (position != std::string::npos) {
        text.replace(position, oldText.size(), newText);
        // Resume after the replacement, so that it is never searched again.
        size_t resume = position + newText.size();
        // Once resume reaches the end no further match can start there.
        if (resume >= text.size()) break;
        position = text.find(oldText, resume);
    }
}

}  // namespace velmora
