// The parts of platform/ that are the same on every system: wildcard matching,
// the words for a refused read, splitting a command line and quoting its
// arguments, temporary names, and starting a child on pipes
// (platform/CommonParts.h).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CommonParts.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "text/Text.h"

namespace velmora::platform {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// Matches by case-folded code points, where "*" takes any run, even an empty one, and "?" takes
// one code point. For "a*c" against "abbc", the star is recorded at the first "b", and each
// mismatch of "c" lets the star take one more code point until "c" meets "c".
bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // Folding leaves "*" and "?" as they are.
    const std::vector<int32_t> p = FoldedCodePoints(pattern);
    const std::vector<int32_t> n = FoldedCodePoints(name);
    // Greedy match with one back-track point: the last "*" seen.
    size_t pi = 0, ni = 0, starP = std::string::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (starP != std::string::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // Trailing stars match the empty rest, so "ab*" matches "ab"; any other pattern left over
    // fails.
    return pi == p.size();
}

// Turns a read result into words: empty for Ok, fixed text for the kind and size refusals, and the
// text for errorNumber otherwise.
std::string ReadFileResultText(ReadFileResult result, int64_t maxBytes, int errorNumber) {
    switch (result) {
        case ReadFileResult::Ok:
            return "";
        case ReadFileResult::NotRegular:
            return "not a regular file";
        case ReadFileResult::TooLarge:
            // A limit that is a whole number of mebibytes is given in MB, so 10485760 gives
            // "larger than 10 MB"; any other limit is given in bytes.
            if (maxBytes % (1024 * 1024) == 0)
                return "larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MB";
            return "larger than " + std::to_string(maxBytes) + " bytes";
        case ReadFileResult::Missing:
        case ReadFileResult::Failed:
            break;
    }
    return ErrorText(errorNumber);
}

// The program name takes no escapes, while the arguments follow the backslash and quote rules
// below. For example, a "b c" d\"e gives a, then b c, then d"e.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    size_t i = 0;
    size_t n = commandLine.size();
    while (i < n && IsBlank(commandLine[i])) ++i;
    if (i >= n) return args;

    // The program: quoted up to the next quote, else up to the first blank.
    std::string program;
    // A quoted program name runs to the next quote with backslashes kept as they are; with no
    // closing quote it takes the rest of the line.
    if (commandLine[i] == '"') {
        ++i;
        while (i < n && commandLine[i] != '"') program += commandLine[i++];
        if (i < n) ++i;
    } else {
        while (i < n && !IsBlank(commandLine[i])) program += commandLine[i++];
    }
    args.push_back(program);

    // Each pass skips blanks and reads one argument; blanks inside quotes belong to the argument.
    for (;;) {
        while (i < n && IsBlank(commandLine[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(commandLine[i]))) {
            char c = commandLine[i];
            // A run of backslashes is literal unless a quote follows it. Then each pair gives one
            // backslash and an odd last one escapes the quote, so three backslashes and a quote
            // give one backslash and a literal quote.
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && commandLine[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                    // An even count leaves the quote to toggle quoting below.
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (c == '"') {
                // Inside quotes, a doubled quote gives one literal quote and keeps quoting on; any
                // other quote only toggles quoting and adds nothing.
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += c;
                ++i;
            }
        }
        // An argument made only of quotes, such as "", is kept as an empty string.
        args.push_back(arg);
    }
    return args;
}

// Quotes text so that SplitCommandLine reads it back whole. For example, a, backslash, quote, b
// comes out with three backslashes before the quote, which splits back to one backslash and a
// quote.
std::string QuoteCommandLineArgument(const std::string& text) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            // Every backslash before a quote doubles, and the quote itself is escaped.
            quoted.append(backslashes * 2 + 1, '\\');
            backslashes = 0;
        } else {
            quoted.append(backslashes, '\\');
            backslashes = 0;
        }
        // Backslashes are held back until the next character shows whether a quote follows them.
        if (c != '\\') quoted += c;
    }
    // Backslashes before the closing quote double so that it stays a quote.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

// Empty entries, from doubled, leading or trailing separators, are dropped, so an empty list gives
// no folders.
std::vector<std::string> SplitPathList(const std::string& list) {
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(PathListSeparator, start);
        if (end == std::string::npos) end = list.size();
        if (end > start) folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

namespace detail {

// Builds a name that starts with "." from base, the process number, a per-process counter and the
// clock ticks, ending in ".part". The folder is prefixed as it stands, with no separator added.
std::string UniqueTempName(const std::string& folder, const std::string& base) {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    char tag[64];
    std::snprintf(tag, sizeof tag, ".%lu.%u.%llx", CurrentProcessNumber(), counter.fetch_add(1),
                  static_cast<unsigned long long>(now));
    return folder + "." + base + tag + ".part";
}

// Names a copy's temporary file from the process number and a per-process counter, appended to
// folder with no separator added.
std::string CopyTempNameIn(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    char tag[64];
    std::snprintf(tag, sizeof tag, ".veziz-copy-%lu-%u.part", CurrentProcessNumber(), counter.fetch_add(1));
    return folder + tag;
}

// Removes marker only when it is the last line of text: a final newline must follow it, and it
// must start text or follow a newline. For example, "out\nDONE\n" with "DONE" leaves "out\n"; in
// any other case text is left unchanged.
bool TakeMarker(std::string& text, const std::string& marker) {
    const size_t length = marker.size() + 1;
    if (text.size() < length) return false;
    const size_t at = text.size() - length;
    if (text.back() != '\n' || text.compare(at, marker.size(), marker) != 0) return false;
    if (at > 0 && text[at - 1] != '\n') return false;
    text.resize(at);
    return true;
}

// Answers true with errno set to ENOENT when argv has no program name; pid is set to -1 whatever
// the answer.
bool NamesNoProgram(const std::vector<std::string>& argv, int& pid) {
    pid = -1;
    if (!argv.empty() && !argv[0].empty()) return false;
    errno = ENOENT;
    return true;
}

// Makes three pipes for the child's input, output and error, starts argv on the child ends and
// hands back the parent ends; on a failure every pipe made is closed and false is answered.
bool StartOnPipes(const std::vector<std::string>& argv, MakePipeFunction makePipe, CloseFunction closeFd,
                  int& pid, int& input, int& output, int& error) {
    int ends[3][2];
    int made = 0;
    // Closes the ends of the pipes made so far; childEndsOnly leaves the parent's ends open for
    // the caller.
    auto closeAll = [&](bool childEndsOnly) {
        ErrnoKeeper keep;
        for (int i = 0; i < made; ++i) {
            // The child reads input's first end and writes the others' second.
            const int childEnd = i == 0 ? 0 : 1;
            closeFd(ends[i][childEnd]);
            if (!childEndsOnly) closeFd(ends[i][1 - childEnd]);
        }
    };
    // made counts the finished pipes, so a failure on the second pipe closes only the first.
    for (; made < 3; ++made) {
        if (makePipe(ends[made]) != 0) {
            closeAll(false);
            return false;
        }
    }
    const bool started = StartProcess(argv, ends[0][0], ends[1][1], ends[2][1], pid);
    // After a start only the child's ends are closed here; after a failure all of them are.
    closeAll(started);
    if (!started) return false;
    // The parent writes the input pipe's second end and reads the first end of the other two.
    input = ends[0][1];
    output = ends[1][0];
    error = ends[2][0];
    return true;
}

}  // namespace detail
}  // namespace velmora::platform
