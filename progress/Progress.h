// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a running chop, join or verify tells its caller, and how it is
// stopped. Called on the thread that runs the operation.
#include <cstdint>
#include <string>

namespace kestrix {

struct WrittenPiece {
    std::string name; // without its folder
    std::int64_t size = 0; // bytes in the piece, header included
};

class OperationObserver {
public:
    virtual ~OperationObserver() = default;
    // `done` of `total` bytes moved so far; `current` is the piece being
    // written (chop) or read (join, verify), without its folder.
    virtual void progress(std::int64_t done, std::int64_t total, const std::string& current)
    {
        (void)done, (void)total, (void)current;
    }
    // The operation's next phase begins ("Writing pieces", "Writing
    // recovery data"); its progress goes on counting toward the same total.
    virtual void phase(const std::string& name) { (void)name; }
    // Polled between blocks; true makes the operation stop, remove what it
    // wrote and throw Cancelled.
    virtual bool cancelRequested() { return false; }
    // A chop's piece, complete and closed (under its staging name until the
    // set is published), in counter order.
    virtual void pieceWritten(std::int64_t counter, const WrittenPiece& piece) { (void)counter, (void)piece; }
};

} // namespace kestrix
