// The support library: running a console program with redirected files, file
// listing and text replacement, small character and path helpers, developer
// mode and diagnostics, start-up and shut-down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace velmora {

// What the application lends the library: the message box, the busy cursor,
// the request to end the program and its own shut-down work. Unset hooks do
// nothing, except ShowMessage: without it a message goes to stderr.
struct TCorvUtilHooks {
    std::function<void(const std::string& text)> ShowMessage;  // modal, OK button, application title
    std::function<void()> BeginBusyCursor;                     // shows the hourglass (nests)
    std::function<void()> EndBusyCursor;                       // restores what was shown before
    std::function<void()> RequestTerminate;                    // ends the event loop
    std::function<void()> ShutDown;                            // e.g. closes the help viewer
};

void InstallCorvUtilHooks(TCorvUtilHooks hooks);
const TCorvUtilHooks& CorvUtilHooks();

// The application title: the message box caption and the fall-back settings name.
void SetApplicationTitle(const std::string& title);
std::string GetApplicationTitle();

// Library start-up: installs the last-chance handler and seeds the pseudo-random
// generator. An error here is shown and the program goes on.
void CorvUtilStartup();
// Library shut-down: runs the ShutDown hook (the window closes its help viewer).
void CorvUtilShutdown();

// --- Redirected child process runner ---

// Runs commandLine with inputText as its standard input and answers its standard
// output and error. The three texts pass through byte for byte. timeoutMs 0 means
// no limit; a child that runs over is ended and reaped, and the answer is false
// with "Timed out waiting for process to complete". True when the child was
// started and ended within the limit; errorMessage is empty then unless reading
// the outputs back failed. How the child ended (its exit status, or the signal
// that killed it) is not judged here: end, when given, receives it; it is left
// unknown when the child never started or ran over its time.
bool CreateDOSProcessRedirected(const std::string& commandLine, const std::string& inputText,
                                std::string& outputText, std::string& errorText, std::string& errorMessage,
                                uint32_t timeoutMs, platform::ProcessEnd* end = nullptr);

// The same with descriptors the caller opened for the child's 0, 1 and 2.
bool CreateDOSProcessRedirected(const std::string& commandLine, int inputFd, int outputFd, int errorFd,
                                std::string& errorMessage, uint32_t timeoutMs,
                                platform::ProcessEnd* end = nullptr);

// A path folder + baseName + "(" + 5 random letters and digits + ")" + extension
// naming no existing file. Blanks become "_" unless keepSpaces; characters not
// valid in file names are dropped. A missing folder is created and the path then
// has no random part.
void GetUniquePath(const std::string& folder, const std::string& baseName, const std::string& extension,
                   bool keepSpaces, std::string& path);

// The folder for temporary files, with a trailing separator.
std::string GetTempDir();
// The text with the platform separator appended unless it is empty or ends with one.
std::string AppendBackslash(const std::string& text);
// length characters drawn with equal chance from the 62 ASCII letters and digits.
std::string RandomAlnumString(int32_t length);
// Seeds the process's generator (start-up seeds it from the clock); for repeatable runs.
void SeedRandomGenerator(uint32_t seed);
// A number from 0 to range-1 from the process's generator (0 when range <= 0).
int32_t RandomInteger(int32_t range);

bool IsAsciiLetter(char c);
bool IsAsciiDigit(char c);
bool IsPrintableAscii(char c);     // codes 33 to 126
bool IsValidFileNameChar(char c);  // the blank, or printable ASCII but none of "*/:<>?\|
bool IsMainThread();

// --- File and path helpers ---

// Appends the full path of every file in folder matching wildcard (case-insensitive
// "*" and "?"), in directory order, then with recurse the matches of every
// subfolder in pre-order. files never grows past maxCount by this call. False
// (errno set) when folder is not a folder or a listing failed part-way: files then
// holds only part of what matches and must not be taken for the whole.
bool ListFilesRecursive(const std::string& folder, const std::string& wildcard, bool recurse,
                        int32_t maxCount, std::vector<std::string>& files);

// Appends every subfolder of folder that is not hidden, each with a trailing
// separator; with recurse, each subfolder's own follow it directly.
void ListSubfolders(const std::string& folder, bool recurse, std::vector<std::string>& folders);

// Replaces every occurrence of oldText in text by newText, left to right, without
// overlap, searching on after each replacement.
void StringReplaceAll(const std::string& oldText, const std::string& newText, std::string& text);

// --- Developer mode and diagnostics ---

// True when the host is the configured developer host ("Settings"/"DeveloperHost"),
// an argument is "-Pellow" (any case), or IsPellow is "Yes".
bool IsDeveloperMode();
// The network host name, "LocalHost" when the system cannot tell.
std::string GetLocalHostName();
// The value of an environment variable, "" when it is not set.
std::string GetEnvVar(const std::string& name);
// Shows text in a message box; a developer-only text only in developer mode.
void ShowDiagnostic(const std::string& text, bool developerOnly);
// The last-chance handler for an error that escaped every other handler. Asks the
// application to terminate when the error is a stack overflow. Answers the
// rendered error text.
std::string UnhandledExceptionHook(const std::string& errorClass, const std::string& message,
                                   const void* address);

}  // namespace velmora
