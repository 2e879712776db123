// What the catalogue and the database code ask of whoever runs them (the main
// window, `veziz`, a test): the status stack, the nested busy cursor, the work count that keeps the
// directory monitor quiet, letting pending events run, the notice and disk-usage
// texts, progress and cancelling of long work, and the audio directory.
// The window implements them with Qt; the command-line program and the tests
// use TPlainCatalogueHost.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class TCatalogueHost {
  public:
    virtual ~TCatalogueHost() = default;

    // The player's audio directory (no trailing separator), or "" when there is none.
    // The window may search for the player here and refresh itself before answering.
    virtual std::string FindAudioDirectory() = 0;

    virtual void PushStatus(const std::string& text) = 0;
    virtual void PopStatus() = 0;
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;

    // Lets pending window events (clicks, timer ticks, drops) run once.
    virtual void ProcessPendingEvents() = 0;

    // Shows a notice (the result of a search for the player, a drop that could
    // not be copied) where the status stack shows its texts, bypassing the stack.
    virtual void ShowNotice(const std::string& text) = 0;
    // Shows the player's disk usage ("Player 42% Full. ...").
    virtual void ShowDiskUsage(const std::string& text) = 0;

    // Long work reports after each file: done of total (total 0: nothing to show).
    virtual void ShowProgress(size_t /*done*/, size_t /*total*/) {}
    // Progress in words of its own ("3 of 12 songs, 40 of 120 MB"): done of
    // total as a bar shows it, and the text shown instead of "done of total".
    virtual void ShowProgressText(size_t done, size_t total, const std::string& /*text*/) {
        ShowProgress(done, total);
    }
    // Whether the user asked to stop the work under way; checked between files.
    virtual bool CancelRequested() { return false; }

    // Nesting depth of library and database work under way; the directory
    // monitor does nothing while it is above zero.
    int WorkCount = 0;
};

// Raises WorkCount for the life of the guard.
class TWorkGuard {
  public:
    explicit TWorkGuard(TCatalogueHost& services) : services_(services) { ++services_.WorkCount; }
    ~TWorkGuard() { --services_.WorkCount; }
    TWorkGuard(const TWorkGuard&) = delete;
    TWorkGuard& operator=(const TWorkGuard&) = delete;

  private:
    TCatalogueHost& services_;
};

// One nested level of the busy cursor for the life of the guard.
class TBusyGuard {
  public:
    explicit TBusyGuard(TCatalogueHost& services) : services_(services) { services_.BeginBusy(); }
    ~TBusyGuard() { services_.EndBusy(); }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

  private:
    TCatalogueHost& services_;
};

// One status text on the stack for the life of the guard.
class TStatusGuard {
  public:
    TStatusGuard(TCatalogueHost& services, const std::string& text) : services_(services) {
        services_.PushStatus(text);
    }
    ~TStatusGuard() { services_.PopStatus(); }
    TStatusGuard(const TStatusGuard&) = delete;
    TStatusGuard& operator=(const TStatusGuard&) = delete;

  private:
    TCatalogueHost& services_;
};

// A host without a window: a fixed audio directory and the status
// stack, busy level, notice and disk usage kept in fields that callers and
// tests can read.
class TPlainCatalogueHost : public TCatalogueHost {
  public:
    explicit TPlainCatalogueHost(std::string audioDir = {}) : AudioDir(std::move(audioDir)) {}

    std::string FindAudioDirectory() override {
        ++FindCalls;
        return AudioDir;
    }
    void PushStatus(const std::string& text) override {
        StatusStack.push_back(text);
        if (OnStatus) OnStatus(text);
    }
    void PopStatus() override {
        if (!StatusStack.empty()) StatusStack.pop_back();
    }
    void BeginBusy() override { ++BusyCount; }
    void EndBusy() override {
        if (--BusyCount < 0) BusyCount = 0;
    }
    void ProcessPendingEvents() override {
        ++ProcessPendingEventsCalls;
        if (OnProcessPendingEvents) OnProcessPendingEvents();
    }
    void ShowNotice(const std::string& text) override { Notice = text; }
    void ShowDiskUsage(const std::string& text) override { DiskUsage = text; }
    void ShowProgress(size_t done, size_t total) override {
        if (OnProgress) OnProgress(done, total);
    }
    void ShowProgressText(size_t done, size_t total, const std::string& text) override {
        if (OnProgressText)
            OnProgressText(done, total, text);
        else
            ShowProgress(done, total);
    }
    bool CancelRequested() override { return OnCancelRequested && OnCancelRequested(); }

    std::string AudioDir;
    std::vector<std::string> StatusStack;
    std::string Notice;
    std::string DiskUsage;
    int BusyCount = 0;
    int FindCalls = 0;
    int ProcessPendingEventsCalls = 0;
    std::function<void(const std::string&)> OnStatus;                        // e.g. a status line on stderr
    std::function<void(size_t, size_t)> OnProgress;                          // e.g. a progress line on stderr
    std::function<void(size_t, size_t, const std::string&)> OnProgressText;  // progress in words
    std::function<bool()> OnCancelRequested;       // e.g. a signal seen, a test's cancel
    std::function<void()> OnProcessPendingEvents;  // lets a test run a nested event
};

}  // namespace velmora
