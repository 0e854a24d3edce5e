#pragma once
// What a running chop or join tells its caller, and how it is stopped.
// Called on the thread that runs the operation.
#include <cstdint>
#include <string>

namespace kestrix {

class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    // `done` of `total` bytes moved so far; `current` is the piece being
    // written (chop) or read (join), without its folder.
    virtual void progress(std::int64_t done, std::int64_t total, const std::string& current)
    {
        (void)done, (void)total, (void)current;
    }
    // Polled between blocks; true makes the operation stop, remove what it
    // wrote and throw Cancelled.
    virtual bool cancelRequested() { return false; }
};

} // namespace kestrix
