// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Digests of a stream of pieces (SHA-256 for our own checksum files, or the
// kind another tool's check file uses), computed on worker threads while the
// caller moves the next block: each piece's digest, the whole stream's, or
// both. The caller fills blocks of a fixed ring and hands them over; ring
// bytes are reused once every digest is done with them, so memory stays at
// the ring's size whatever the stream's.
//
// One thread feeds a pipeline; its workers only hash. When the ring is full
// and a digest's worker has not got a processor for a while (a busy
// machine), the feeding thread hashes for it rather than wait. A worker's
// failure is thrown to the caller at its next call; destroying the pipeline
// (after a cancel or an error, too) stops and joins the workers.
#include "Digest.h"
#include "Files.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace kestrix {

// A block is hashed while the next is read and written; a ring of four lets
// a digest fall a little behind without stalling the copy. A 1 MiB block
// stays in the processor's cache from the read to both digests and the
// write (with 4 MiB blocks the kernel's copies took four times as long).
inline constexpr std::size_t kDigestBlock = 1u << 20;
inline constexpr std::size_t kDigestRingBlocks = 4;
// Longer than a block takes to hash, so an idle machine never needs it.
inline constexpr std::chrono::microseconds kDigestHelpAfter{2000};

enum class Digests {
    PiecesAndWhole, // a digest per piece and one of every byte submitted
    PiecesOnly,
    WholeOnly, // bytes given with addToPiece() are in no digest then
};

struct StreamDigests {
    std::vector<std::string> pieces; // hex, one per endPiece(), in order; empty with Digests::WholeOnly
    std::string whole; // hex; empty with Digests::PiecesOnly
};

class DigestPipeline {
public:
    // Obtains the ring and starts a worker per digest (throws
    // OutOfMemoryError, or std::system_error when no thread can start).
    // The feeding thread hashes for a worker that left the full ring
    // unserved for `helpAfter`.
    // `faults`, when given, are a test's failing digest updates.
    explicit DigestPipeline(Digests digests = Digests::PiecesAndWhole, std::size_t blockSize = kDigestBlock,
                            std::chrono::microseconds helpAfter = kDigestHelpAfter, FileFaults* faults = nullptr);
    // The same, with digests of `kind` rather than SHA-256.
    DigestPipeline(DigestKind kind, Digests digests, std::size_t blockSize = kDigestBlock,
                   std::chrono::microseconds helpAfter = kDigestHelpAfter, FileFaults* faults = nullptr);
    ~DigestPipeline();
    DigestPipeline(const DigestPipeline&) = delete;
    DigestPipeline& operator=(const DigestPipeline&) = delete;

    // The next block to fill, blockSize bytes, waiting until the digests are
    // done with its earlier bytes. Asked again before submit(), it is the
    // same block.
    std::span<std::byte> freeBlock();
    // Hands the first `count` bytes of that block to every digest; the rest
    // of it is the start of the next. The caller may go on reading them (to
    // write them out) until its next freeBlock() or addToPiece().
    void submit(std::size_t count);
    // Bytes for the current piece's digest only (a name header), copied.
    void addToPiece(const void* data, std::size_t count);
    // Ends the current piece: its digest is the next in finish().pieces.
    void endPiece();
    // Waits for everything handed over and returns the digests so far; the
    // pipeline then starts afresh.
    StreamDigests finish();
    // The digests of the pieces ended so far whose hashing is done, from
    // the `from`-th (0-based) on, waiting until there are at least
    // `atLeast` in all (which must have been ended).
    std::vector<std::string> pieceDigestsFrom(std::size_t from, std::size_t atLeast = 0);

private:
    enum class Feed { Both, PieceOnly, EndPiece };
    struct Command {
        std::uint64_t begin = 0; // stream position of its bytes in the ring
        std::size_t count = 0;
        Feed feed = Feed::Both;
    };

    void push(std::size_t count, Feed feed);
    void work(std::size_t digest);
    void hash(std::size_t digest, std::unique_lock<std::mutex>& lock, bool helping);
    template <class Ready>
    void waitHelping(std::unique_lock<std::mutex>& lock, Ready ready);
    std::uint64_t oldestConsumed() const;
    bool hasRoom() const;
    void waitForRoom(std::unique_lock<std::mutex>& lock);
    void wakeWorkers();
    void stop();

    FileFaults* const faults_;
    const DigestKind kind_;
    const std::size_t blockSize_;
    const bool active_[2]; // per digest: 0 the pieces', 1 the whole's
    const std::chrono::microseconds helpAfter_;
    Buffer ring_;
    std::vector<Command> commands_; // a ring too, so memory stays fixed for tiny pieces

    std::mutex mutex_;
    std::condition_variable work_; // commands were handed over, or stop
    std::condition_variable space_; // a worker consumed commands, or failed
    std::uint64_t head_ = 0; // stream position where the next block starts
    std::uint64_t submitted_ = 0; // commands handed over
    std::uint64_t consumed_[2] = {0, 0}; // per digest: 0 the pieces', 1 the whole's
    bool busy_[2] = {false, false}; // someone is hashing for the digest
    std::size_t unannounced_ = 0; // bytes handed over since the workers were last woken
    std::vector<std::string> pieceDigests_;
    std::exception_ptr failure_;
    bool stopping_ = false;

    // Each fed by whoever marked its digest busy; the caller finishes them
    // only when every command is consumed, so nobody hashes.
    Digest pieceHash_;
    Digest wholeHash_;
    std::vector<std::thread> threads_;
};

} // namespace kestrix
