// SPDX-License-Identifier: GPL-3.0-or-later
#include "DigestPipeline.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kestrix {

namespace {

constexpr std::size_t kPieceDigest = 0;
constexpr std::size_t kWholeDigest = 1;
constexpr std::size_t kDigestCount = 2;

// Room for the commands of many tiny pieces (two each: bytes, end) between
// two wake-ups; a set of 100,000 pieces of 100 bytes must not pay a thread
// switch per piece.
constexpr std::size_t kCommands = 1024;
// The workers are woken, and hand ring bytes back, by the batch: at half a
// block of bytes or a quarter of the command ring, whichever comes first.
constexpr std::size_t kBatchCommands = kCommands / 4;

// What a command counts towards a batch besides its bytes.
std::size_t commandWeight(std::size_t blockSize)
{
    return std::max<std::size_t>(1, blockSize / 2 / kBatchCommands);
}

} // namespace

DigestPipeline::DigestPipeline(Digests digests, std::size_t blockSize, std::chrono::microseconds helpAfter,
                               FileFaults* faults) :
    DigestPipeline(DigestKind::Sha256, digests, blockSize, helpAfter, faults)
{
}

DigestPipeline::DigestPipeline(DigestKind kind, Digests digests, std::size_t blockSize,
                               std::chrono::microseconds helpAfter, FileFaults* faults) :
    faults_(faults),
    kind_(kind),
    blockSize_(std::max<std::size_t>(blockSize, 1)),
    active_{digests != Digests::WholeOnly, digests != Digests::PiecesOnly},
    helpAfter_(helpAfter),
    ring_(blockSize_ * kDigestRingBlocks),
    commands_(kCommands),
    pieceHash_(kind),
    wholeHash_(kind)
{
    threads_.reserve(kDigestCount);
    try {
        for (std::size_t i = 0; i < kDigestCount; ++i)
            if (active_[i])
                threads_.emplace_back([this, i] { work(i); });
    } catch (...) {
        stop();
        throw;
    }
}

DigestPipeline::~DigestPipeline()
{
    stop();
}

void DigestPipeline::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}

std::uint64_t DigestPipeline::oldestConsumed() const
{
    if (!active_[kPieceDigest])
        return consumed_[kWholeDigest];
    if (!active_[kWholeDigest])
        return consumed_[kPieceDigest];
    return std::min(consumed_[kPieceDigest], consumed_[kWholeDigest]);
}

// A free command, and a whole block free in the ring at the head.
bool DigestPipeline::hasRoom() const
{
    const std::uint64_t oldest = oldestConsumed();
    if (submitted_ - oldest >= kCommands)
        return false;
    // Bytes still to be hashed start with the oldest command not consumed.
    const std::uint64_t tail = oldest == submitted_ ? head_ : commands_[oldest % kCommands].begin;
    return head_ + blockSize_ <= tail + ring_.size();
}

void DigestPipeline::wakeWorkers()
{
    unannounced_ = 0;
    work_.notify_all();
}

template <class Ready>
void DigestPipeline::waitHelping(std::unique_lock<std::mutex>& lock, Ready ready)
{
    bool helping = false;
    while (!ready()) {
        // The digest furthest behind that nobody hashes for.
        std::size_t idle = kDigestCount;
        for (std::size_t digest = 0; digest < kDigestCount; ++digest)
            if (active_[digest] && !busy_[digest] && consumed_[digest] < submitted_ &&
                (idle == kDigestCount || consumed_[digest] < consumed_[idle]))
                idle = digest;
        if (helping && idle < kDigestCount) {
            hash(idle, lock, true);
            continue;
        }
        wakeWorkers();
        helping = !space_.wait_for(lock, helpAfter_, ready);
    }
}

void DigestPipeline::waitForRoom(std::unique_lock<std::mutex>& lock)
{
    // A block never wraps round the ring's end; the bytes before the end
    // stay unused this round.
    const std::uint64_t offset = head_ % ring_.size();
    if (ring_.size() - offset < blockSize_)
        head_ += ring_.size() - offset;
    waitHelping(lock, [&] { return failure_ || hasRoom(); });
    if (failure_)
        std::rethrow_exception(failure_);
}

std::span<std::byte> DigestPipeline::freeBlock()
{
    std::unique_lock lock(mutex_);
    waitForRoom(lock);
    return {ring_.data() + head_ % ring_.size(), blockSize_};
}

void DigestPipeline::push(std::size_t count, Feed feed)
{
    std::unique_lock lock(mutex_);
    waitForRoom(lock);
    commands_[submitted_ % kCommands] = Command{head_, count, feed};
    head_ += count;
    ++submitted_;
    unannounced_ += count + commandWeight(blockSize_);
    if (unannounced_ >= blockSize_ / 2)
        wakeWorkers();
}

void DigestPipeline::submit(std::size_t count)
{
    if (count != 0)
        push(std::min(count, blockSize_), Feed::Both);
}

void DigestPipeline::addToPiece(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::byte*>(data);
    while (count != 0) {
        const std::span<std::byte> block = freeBlock();
        const std::size_t part = std::min(count, block.size());
        std::memcpy(block.data(), bytes, part);
        push(part, Feed::PieceOnly);
        bytes += part;
        count -= part;
    }
}

void DigestPipeline::endPiece()
{
    push(0, Feed::EndPiece);
}

std::vector<std::string> DigestPipeline::pieceDigestsFrom(std::size_t from, std::size_t atLeast)
{
    std::unique_lock lock(mutex_);
    if (pieceDigests_.size() < atLeast) {
        waitHelping(lock, [&] { return failure_ || pieceDigests_.size() >= atLeast; });
        if (failure_)
            std::rethrow_exception(failure_);
    }
    if (from >= pieceDigests_.size())
        return {};
    return std::vector<std::string>(pieceDigests_.begin() + std::ptrdiff_t(from), pieceDigests_.end());
}

StreamDigests DigestPipeline::finish()
{
    std::unique_lock lock(mutex_);
    waitHelping(lock, [&] { return failure_ || oldestConsumed() == submitted_; });
    if (failure_)
        std::rethrow_exception(failure_);
    // Every command is consumed and nobody hashes; the digests are the
    // caller's until it hands over more.
    StreamDigests result;
    result.pieces = std::move(pieceDigests_);
    pieceDigests_.clear();
    pieceHash_.reset();
    if (active_[kWholeDigest])
        result.whole = wholeHash_.finishHex();
    return result;
}

// Hashes the digest's commands handed over so far, handing ring bytes back
// by the batch; a helper stops at its first hand-back, to feed the ring again.
// Called and returns with `lock` held.
void DigestPipeline::hash(std::size_t digest, std::unique_lock<std::mutex>& lock, bool helping)
{
    const bool pieces = digest == kPieceDigest;
    Digest& state = pieces ? pieceHash_ : wholeHash_;
    busy_[digest] = true;
    // The commands up to `end` and their bytes stay untouched until handed
    // back: the caller reuses neither before every digest has.
    const std::uint64_t end = submitted_;
    std::uint64_t next = consumed_[digest];
    std::vector<std::string> ended;
    const auto handBack = [&] {
        consumed_[digest] = next;
        if (pieces)
            std::move(ended.begin(), ended.end(), std::back_inserter(pieceDigests_));
        ended.clear();
        space_.notify_all();
    };
    const auto release = [&] {
        busy_[digest] = false;
        work_.notify_all();
    };
    lock.unlock();
    try {
        std::size_t sinceHandBack = 0;
        while (next < end) {
            const Command command = commands_[next % kCommands];
            if (command.feed == Feed::EndPiece) {
                if (pieces)
                    ended.push_back(state.finishHex());
            } else if (command.feed == Feed::Both || pieces) {
                if (faults_ && faults_->digestFails())
                    throwDigestFailure(kind_, "update");
                state.update(ring_.data() + command.begin % ring_.size(), command.count);
            }
            ++next;
            sinceHandBack += command.count + commandWeight(blockSize_);
            if (sinceHandBack >= blockSize_ / 2 && next < end) {
                lock.lock();
                handBack();
                if (helping || stopping_) {
                    release();
                    return;
                }
                lock.unlock();
                sinceHandBack = 0;
            }
        }
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        failure_ = std::current_exception();
        space_.notify_all();
        release();
        return;
    }
    lock.lock();
    handBack();
    release();
}

void DigestPipeline::work(std::size_t digest)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || failure_ || (consumed_[digest] < submitted_ && !busy_[digest]); });
        if (stopping_ || failure_)
            return;
        hash(digest, lock, false);
    }
}

} // namespace kestrix
