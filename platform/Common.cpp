// The parts of platform/ that are the same on every system: wildcard matching,
// the words for a refused read, and splitting a command line.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Process.h"
#include "text/Text.h"

namespace velmora::platform {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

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
    return pi == p.size();
}

std::string ReadFileResultText(ReadFileResult result, int64_t maxBytes, int errorNumber) {
    switch (result) {
        case ReadFileResult::Ok:
            return "";
        case ReadFileResult::NotRegular:
            return "not a regular file";
        case ReadFileResult::TooLarge:
            if (maxBytes % (1024 * 1024) == 0)
                return "larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MB";
            return "larger than " + std::to_string(maxBytes) + " bytes";
        case ReadFileResult::Missing:
        case ReadFileResult::Failed:
            break;
    }
    return ErrorText(errorNumber);
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    size_t i = 0;
    size_t n = commandLine.size();
    while (i < n && IsBlank(commandLine[i])) ++i;
    if (i >= n) return args;

    // The program: quoted up to the next quote, else up to the first blank.
    std::string program;
    if (commandLine[i] == '"') {
        ++i;
        while (i < n && commandLine[i] != '"') program += commandLine[i++];
        if (i < n) ++i;
    } else {
        while (i < n && !IsBlank(commandLine[i])) program += commandLine[i++];
    }
    args.push_back(program);

    for (;;) {
        while (i < n && IsBlank(commandLine[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(commandLine[i]))) {
            char c = commandLine[i];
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
        args.push_back(arg);
    }
    return args;
}

}  // namespace velmora::platform
