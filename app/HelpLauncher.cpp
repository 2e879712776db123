/*
 * Starts and stops the help viewer, treating a running process id as the viewer's window.
 * StartProcess launches a command and returns its pid. PostCloseToProcess sends SIGTERM to the
 * viewer's process group, and CloseProcess polls for the process to exit before falling back to
 * EndProcess. ShowHelpFile picks the viewer through HelpViewerCommand, closes the previous one
 * when asked, and records the new pid in viewerProcessId. HelpViewerProcessId clears that pid once
 * the process is gone, and CloseHelpViewer ends the viewer at shut-down.
 */
#include "HelpLauncher.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "corvutil/CorvReg.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/System.h"

namespace velmora {

namespace {

// The viewer ShowHelpFile started; forgotten as soon as it is seen gone, so
// that a reused process id is never signalled.
int viewerProcessId = 0;

// Looks in each PATH entry for an executable file; an empty entry stands for the current folder,
// so "/usr/bin::/bin" also checks "./" plus the program name.
bool OnPath(const std::string& program) {
    std::string path;
    if (!platform::GetEnv("PATH", path)) return false;
    size_t start = 0;
    // The <= lets an empty PATH or a trailing colon give one last empty entry, after which start
    // moves past the end and the loop stops.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = end > start ? path.substr(start, end - start) : std::string(".");
        const std::string candidate = dir + "/" + program;
        if (platform::FileExists(candidate) && ::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

int StartProcess(const std::string& commandLine, bool /*showWindow*/) {
    int pid = -1;
    if (!platform::StartProcessCommandLine(commandLine, -1, -1, -1, pid)) return 0;
    // A failed start and a non-positive pid are both answered as 0, the value the rest of this
    // file uses for no process.
    return pid > 0 ? pid : 0;
}

bool ProcessExists(int processId) {
    return processId != 0 && platform::IsProcessAlive(processId);
}

int FindProcessWindow(int processId) {
    return ProcessExists(processId) ? processId : 0;
}

bool PostCloseToProcess(int processId) {
    if (FindProcessWindow(processId) == 0) return false;
    // The viewer leads a process group of its own: what it started goes with it.
    if (::kill(-processId, SIGTERM) != 0) ::kill(processId, SIGTERM);
    return true;
}

bool CloseProcess(int processId, uint32_t graceMs) {
    if (processId == 0) return true;
    if (PostCloseToProcess(processId)) {
        // There is one check per 100 ms plus one more, so a grace of 2000 ms gives 21 checks, and
        // a grace under 100 ms still checks once.
        const uint32_t checks = graceMs / 100 + 1;
        for (uint32_t i = 0; i < checks; ++i) {
            if (FindProcessWindow(processId) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // A process already gone counts as closed; one still running after the grace time is ended
    // with EndProcess.
    if (!platform::IsProcessAlive(processId)) return true;
    return platform::EndProcess(processId, 0);
}

std::string HelpText(const char* text) {
    return QCoreApplication::translate("HelpLauncher", text).toStdString();
}

std::string HelpViewerCommand() {
    const std::string configured = ReadRegString("Settings", "HelpViewer", "");
    // A setting made only of spaces or tabs counts as unset.
    if (configured.find_first_not_of(" \t") != std::string::npos) return configured;
    for (const char* viewer : {"xchm", "kchmviewer", "uchmviewer"}) {
        if (OnPath(viewer)) return viewer;
    }
    return "xdg-open";
}

void ShowHelpFile(const std::string& helpPath, const std::string& topic, bool closePrevious,
                  std::string& errorText) {
    errorText.clear();
    if (!platform::FileExists(helpPath)) {
        errorText = HelpText(kHelpFileNotFoundText) + helpPath;
        return;
    }
    // A topic follows "::"; for example "help.chm" with the topic "intro.htm" gives
    // "help.chm::intro.htm".
    const std::string target = topic.empty() ? helpPath : helpPath + "::" + topic;
    // Without closePrevious, the old viewer keeps running but its pid is overwritten below and no
    // longer tracked.
    if (closePrevious && ProcessExists(viewerProcessId)) CloseProcess(viewerProcessId, 2000);
    viewerProcessId =
        StartProcess(HelpViewerCommand() + " " + platform::QuoteCommandLineArgument(target), true);
    if (viewerProcessId == 0) errorText = HelpText(kHelpNotInstalledText);
}

std::string HelpViewerInstallHint() {
#ifdef _WIN32
    return QCoreApplication::translate(
               "HelpLauncher",
               "The help is a CHM file and needs the HTML Help viewer hh.exe, or a viewer "
               "named in the setting \"Settings\"/\"HelpViewer\".")
        .toStdString();
#else
    return QCoreApplication::translate(
               "HelpLauncher",
               "The setting \"Settings\"/\"HelpViewer\" names a program that could not be "
               "started. Correct it, or empty it to open the help in the web browser.")
        .toStdString();
#endif
}

int HelpViewerProcessId() {
    // Clearing a dead id means that if another process later reuses the pid, it is never
    // signalled.
    if (viewerProcessId != 0 && !ProcessExists(viewerProcessId)) viewerProcessId = 0;
    return viewerProcessId;
}

void CloseHelpViewer() {
    if (ProcessExists(viewerProcessId)) CloseProcess(viewerProcessId, 2000);
    viewerProcessId = 0;
}

}  // namespace velmora
