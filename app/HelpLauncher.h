// Opening the help file in a viewer program and closing that viewer again.
// One viewer is remembered for the whole process; opening help again closes
// it first, and the library's shut-down closes it when the program ends.
//
// On Linux a process "has a window" while it runs, a polite SIGTERM stands
// for the request to close that window, and SIGKILL ends a viewer that does
// not go within the grace time.
#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <string>

namespace velmora {

// Starts a program from a command line (Windows quoting rules, no shell) and
// answers its process id without waiting, or 0 when it could not be started.
// Every program here shows its own windows, so showWindow changes nothing.
int StartProcess(const std::string& commandLine, bool showWindow);

// False for 0; otherwise whether the process still runs.
bool ProcessExists(int processId);
// The process's window: the process id while it runs, 0 for none.
int FindProcessWindow(int processId);
// Asks the process to close (SIGTERM to it and the group it leads). Answers
// whether there was a window to ask.
bool PostCloseToProcess(int processId);
// Asks the process to close and gives it graceMs (checked every 100 ms) to
// go, then ends it. True when it is gone or could not be reached.
bool CloseProcess(int processId, uint32_t graceMs);

// The viewer command line: the setting "Settings"/"HelpViewer" when it is set,
// else a CHM viewer found on PATH, else xdg-open.
std::string HelpViewerCommand();

// ShowHelpFile's error texts, as they stand in the translation catalogue
// (context "HelpLauncher"): the help file is missing (the path follows), or
// no viewer could be started.
inline constexpr const char* kHelpFileNotFoundText =
    QT_TRANSLATE_NOOP("HelpLauncher", "Help file not found at:");
inline constexpr const char* kHelpNotInstalledText = QT_TRANSLATE_NOOP("HelpLauncher", "Help not installed");
// One of the texts above in the user's language.
std::string HelpText(const char* text);

// Opens helpPath (at topic, when given) in the viewer. errorText comes back
// empty on success, else "Help file not found at:" + path (no viewer is
// started and an open one stays) or "Help not installed", both translated.
void ShowHelpFile(const std::string& helpPath, const std::string& topic, bool closePrevious,
                  std::string& errorText);
// Which program to install (or which setting to change) so that help opens;
// translated.
std::string HelpViewerInstallHint();

// The process id of the viewer ShowHelpFile started last, 0 when none runs.
int HelpViewerProcessId();

// Closes the remembered viewer if it still runs (grace time 2000 ms); the
// library's shut-down runs this.
void CloseHelpViewer();

}  // namespace velmora
