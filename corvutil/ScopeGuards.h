// Guards that undo a change on every way out of a scope: a flag set for the
// scope, a pointer aimed at a value for the scope, and any other undo step.
// The window-service pairs (busy cursor, status text, work count) have their
// own guards in corvutil/CatalogueHost.h.
#pragma once

#include <utility>

namespace velmora {

// Sets a flag for the life of the guard and clears it on every way out.
class TScopedFlag {
  public:
    explicit TScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~TScopedFlag() { flag_ = false; }
    TScopedFlag(const TScopedFlag&) = delete;
    TScopedFlag& operator=(const TScopedFlag&) = delete;

  private:
    bool& flag_;
};

// Points a pointer at a value for the life of the guard, back to nullptr on
// every way out.
template <class T>
class TScopedPointer {
  public:
    TScopedPointer(T*& pointer, T* value) : pointer_(pointer) { pointer_ = value; }
    ~TScopedPointer() { pointer_ = nullptr; }
    TScopedPointer(const TScopedPointer&) = delete;
    TScopedPointer& operator=(const TScopedPointer&) = delete;

  private:
    T*& pointer_;
};

// Runs an undo step on every way out of a scope.
template <class F>
class TScopeExit {
  public:
    explicit TScopeExit(F undo) : undo_(std::move(undo)) {}
    ~TScopeExit() { undo_(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

  private:
    F undo_;
};

}  // namespace velmora
