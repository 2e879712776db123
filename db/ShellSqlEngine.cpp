#include <unistd.h>

#include <exception>
#include <string>

#include "corvutil/CorvReg.h"
#include "corvutil/CorvUtil.h"
#include "db/SqlEngine.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "text/TextCodec.h"

namespace velmora {
namespace {

bool ContainsIgnoringAsciiCase(const std::string& text, const std::string& part) {
    return AsciiLower(text).find(AsciiLower(part)) != std::string::npos;
}

bool IsExecutableFile(const std::string& path) {
    return platform::FileExists(path) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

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
        if (c != '\\') quoted += c;
    }
    // Backslashes before the closing quote double so that it stays a quote.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string FindSqliteShell() {
    std::string configured;
    if (TryReadRegString("Settings", "SqlShell", configured) && !configured.empty()) return configured;

    const std::string folder = platform::ProgramFolder();
    if (!folder.empty()) {
        std::string beside = folder + platform::PathSeparator + "sqlite3";
        if (IsExecutableFile(beside)) return beside;
    }
    std::string path;
    if (platform::GetEnv("PATH", path)) {
        size_t start = 0;
        while (start <= path.size()) {
            size_t colon = path.find(':', start);
            std::string dir =
                path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            std::string candidate = dir.empty() ? std::string(".") : dir;
            candidate += platform::PathSeparator;
            candidate += "sqlite3";
            if (IsExecutableFile(candidate)) return candidate;
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    return "sqlite3";
}

std::string SqliteShellPath() {
    std::string quoted(1, '"');
    quoted += FindSqliteShell();
    quoted += '"';
    return quoted;
}

TShellSqlEngine::TShellSqlEngine(std::string shellPath, uint32_t timeoutMs)
    : shellPath_(std::move(shellPath)), timeoutMs_(timeoutMs) {}

std::string TShellSqlEngine::CommandLine(const std::string& databasePath) const {
    // The shell takes an argument that starts with "-" for an option.
    std::string path = databasePath;
    if (!path.empty() && path[0] == '-') path = "./" + path;
    std::string commandLine(1, '"');
    commandLine += shellPath_;
    // Safe mode refuses what no script of ours needs and a hostile text could
    // reach: writefile(), edit(), .shell, .system, ATTACH of files.
    commandLine += "\" -safe ";
    commandLine += QuoteCommandLineArgument(path);
    return commandLine;
}

bool TShellSqlEngine::Run(const std::string& databasePath, const std::string& script, std::string& output,
                          std::string& errorText) {
    output.clear();
    errorText.clear();
    try {
        std::string standardError;
        std::string message;
        bool ran = CreateDOSProcessRedirected(CommandLine(databasePath), script, output, standardError,
                                              message, timeoutMs_);
        errorText = message.empty() ? standardError : message + "\n" + standardError;
        return ran && message.empty() && standardError.empty() &&
               !ContainsIgnoringAsciiCase(output, "Incomplete SQL:") &&
               !ContainsIgnoringAsciiCase(output, "SQL error:");
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}

}  // namespace velmora
