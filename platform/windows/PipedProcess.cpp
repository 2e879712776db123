// A conversation with a child over pipes on Windows. Anonymous pipes cannot be
// polled, so a thread of ours reads each of the child's outputs as it comes and
// another writes its input: the child never blocks on a full pipe, and a time
// limit holds even when the child stops reading.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/CommonParts.h"
#include "platform/Process.h"
#include "platform/windows/Wide.h"

namespace velmora::platform {

namespace {

using Clock = std::chrono::steady_clock;

// What the threads of one child share with the caller.
struct Conversation {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::string Output, Error;
    bool OutputEnded = false, ErrorEnded = false;
    bool Writing = false;
    std::thread OutputReader, ErrorReader, Writer;

    void JoinWriter() {
        if (Writer.joinable()) Writer.join();
    }
    // Waits (holding lock on Mutex) until the writer of the last input is done.
    // The child had read that input whole when it answered (the marker line ends
    // it), but the writer may not yet have said that it is done. One still
    // writing after the time limit has a child that stopped reading: false.
    bool WaitUntilWritten(std::unique_lock<std::mutex>& lock, uint32_t timeoutMs) {
        const auto limit = std::chrono::milliseconds(timeoutMs == 0 ? 60000 : timeoutMs);
        return Changed.wait_for(lock, limit, [&] { return !Writing; });
    }
    // Writes input to fd on a thread of its own, in pieces the C runtime takes.
    void StartWriter(int fd, const std::string& input) {
        Writing = true;
        Writer = std::thread([this, fd, input] {
            size_t written = 0;
            while (written < input.size()) {
                const unsigned chunk =
                    static_cast<unsigned>(std::min<size_t>(input.size() - written, 1 << 20));
                const int n = _write(fd, input.data() + written, chunk);
                if (n <= 0) break;  // the child closed its input: its output says the rest
                written += static_cast<size_t>(n);
            }
            std::lock_guard<std::mutex> lock(Mutex);
            Writing = false;
            Changed.notify_all();
        });
    }
    // Hands what came so far to the caller (holding the lock on Mutex).
    void TakeAnswer(std::string& output, std::string& error) {
        output.swap(Output);
        error.swap(Error);
        Output.clear();
        Error.clear();
    }
    void JoinAll() {
        JoinWriter();
        if (OutputReader.joinable()) OutputReader.join();
        if (ErrorReader.joinable()) ErrorReader.join();
    }
};

// The conversations by their PipedProcess (the header keeps nothing of them).
std::mutex conversationsMutex;
std::map<const PipedProcess*, std::shared_ptr<Conversation>> conversations;

std::shared_ptr<Conversation> ConversationOf(const PipedProcess* process) {
    std::lock_guard<std::mutex> lock(conversationsMutex);
    auto it = conversations.find(process);
    return it == conversations.end() ? nullptr : it->second;
}

void ReadUntilEnd(int fd, Conversation& talk, bool isOutput) {
    char buffer[1 << 16];
    for (;;) {
        const int n = _read(fd, buffer, sizeof buffer);
        std::lock_guard<std::mutex> lock(talk.Mutex);
        if (n <= 0) {
            (isOutput ? talk.OutputEnded : talk.ErrorEnded) = true;
            talk.Changed.notify_all();
            return;
        }
        (isOutput ? talk.Output : talk.Error).append(buffer, static_cast<size_t>(n));
        talk.Changed.notify_all();
    }
}

void CloseFd(int& fd) {
    if (fd >= 0) _close(fd);
    fd = -1;
}

}  // namespace

std::string ProcessEnd::Text() const {
    if (!Known) return "ended in an unknown way";
    if (Exited) return "exit status " + std::to_string(ExitCode);
    return "killed by signal " + std::to_string(Signal);
}

// WaitForProcess keeps the exit code where a wait status keeps it; Windows has
// no signals, so every end is an exit.
ProcessEnd ProcessEndOf(int waitStatus) {
    ProcessEnd end;
    end.Known = true;
    end.Exited = true;
    end.ExitCode = (waitStatus >> 8) & 0xff;
    return end;
}

PipedProcess::~PipedProcess() {
    if (pid_ > 0) Kill();
    CloseFds();
}

void PipedProcess::CloseFds() {
    // The readers end once the child is gone; only then are their ends closed.
    if (auto talk = ConversationOf(this)) {
        talk->JoinAll();
        std::lock_guard<std::mutex> lock(conversationsMutex);
        conversations.erase(this);
    }
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
}

bool PipedProcess::Start(const std::vector<std::string>& argv) {
    // Not inheritable: StartProcess hands the child its three ends itself.
    auto makePipe = [](int ends[2]) { return _pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT); };
    int pid = -1, input = -1, output = -1, error = -1;
    if (!detail::StartOnPipes(argv, makePipe, _close, pid, input, output, error)) return false;
    pid_ = pid;
    in_ = input;
    out_ = output;
    err_ = error;
    auto talk = std::make_shared<Conversation>();
    talk->OutputReader = std::thread(ReadUntilEnd, out_, std::ref(*talk), true);
    talk->ErrorReader = std::thread(ReadUntilEnd, err_, std::ref(*talk), false);
    std::lock_guard<std::mutex> lock(conversationsMutex);
    conversations[this] = std::move(talk);
    return true;
}

PipedProcess::Answer PipedProcess::Exchange(const std::string& input, const std::string& marker,
                                            std::string& output, std::string& error, uint32_t timeoutMs) {
    output.clear();
    error.clear();
    auto talk = ConversationOf(this);
    if (pid_ <= 0 || !talk) return Answer::Ended;
    {
        std::unique_lock<std::mutex> lock(talk->Mutex);
        if (talk->OutputEnded && talk->Output.empty()) return Answer::Ended;
        if (!talk->WaitUntilWritten(lock, timeoutMs)) {
            errno = EBUSY;
            return Answer::Failed;
        }
    }
    talk->JoinWriter();
    if (!input.empty() && in_ >= 0) talk->StartWriter(in_, input);
    const auto deadline =
        timeoutMs == 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(talk->Mutex);
    for (;;) {
        if (detail::TakeMarker(talk->Output, marker)) {
            talk->TakeAnswer(output, error);
            return Answer::Complete;
        }
        if (talk->OutputEnded) {
            // Its last complaint, until its error output closes too.
            talk->Changed.wait_for(lock, std::chrono::seconds(1), [&] { return talk->ErrorEnded; });
            talk->TakeAnswer(output, error);
            return Answer::Ended;
        }
        if (timeoutMs == 0) {
            talk->Changed.wait(lock);
        } else if (talk->Changed.wait_until(lock, deadline) == std::cv_status::timeout &&
                   Clock::now() >= deadline) {
            output = talk->Output;
            error = talk->Error;
            return Answer::TimedOut;
        }
    }
}

ProcessEnd PipedProcess::Finish(uint32_t timeoutMs, std::string* output, std::string* error) {
    ProcessEnd end;
    if (pid_ <= 0) return end;
    auto talk = ConversationOf(this);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (talk) {
        // The input closes once the writer is done with it.
        std::unique_lock<std::mutex> lock(talk->Mutex);
        if (!talk->Changed.wait_until(lock, deadline, [&] { return !talk->Writing; })) {
            lock.unlock();
            return Kill();
        }
    }
    if (talk) talk->JoinWriter();
    CloseFd(in_);
    int status = 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const WaitOutcome waited =
        WaitForProcess(pid_, static_cast<uint32_t>(std::max<int64_t>(left, 1)), &status);
    if (waited == WaitOutcome::TimedOut) return Kill();
    if (waited == WaitOutcome::Exited) end = ProcessEndOf(status);
    pid_ = -1;
    if (talk) {
        talk->JoinAll();
        std::lock_guard<std::mutex> lock(talk->Mutex);
        if (output) *output += talk->Output;
        if (error) *error += talk->Error;
    }
    CloseFds();
    return end;
}

ProcessEnd PipedProcess::Kill() {
    ProcessEnd end;
    if (pid_ > 0) {
        // Ended at once with everything it started; its ends of the pipes close,
        // so the threads of ours finish.
        EndProcess(pid_, 0);
        end.Known = true;
        end.Exited = true;
        end.ExitCode = 1;
        pid_ = -1;
    }
    CloseFds();
    return end;
}

}  // namespace velmora::platform
