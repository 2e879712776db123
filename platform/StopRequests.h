// A request from outside to stop the work in hand: Ctrl-C, or the system's
// polite request to end (SIGTERM on Linux, Ctrl-Break or the console closing on
// Windows).
#pragma once

namespace velmora::platform {

// While an object lives, such a request no longer ends the process: it only
// sets the flag StopRequested() answers, and the work looks at it between
// steps. The handling before is restored when the object goes. One at a time.
class TStopRequests {
  public:
    TStopRequests();
    ~TStopRequests();
    TStopRequests(const TStopRequests&) = delete;
    TStopRequests& operator=(const TStopRequests&) = delete;

    static bool StopRequested();
};

}  // namespace velmora::platform
