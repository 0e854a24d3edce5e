// SPDX-License-Identifier: GPL-3.0-or-later
#include "Staging.h"

#include "MessageText.h"
#include "PathParts.h"
#include "PublishRecord.h"
#include "Sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix {

namespace {

// The longest name most Linux file systems take (NAME_MAX).
constexpr std::size_t kLongestName = 255;
// The suffixes of the other names of a run, each as long as kStagingSuffix.
constexpr std::string_view kParkedSuffix = ".kestrix-prev";
constexpr std::string_view kRecordSuffix = ".kestrix-move";
static_assert(kParkedSuffix.size() == kStagingSuffix.size() && kRecordSuffix.size() == kStagingSuffix.size());
// A run's tag: enough letters that two runs never draw the same.
constexpr std::size_t kTagLength = 12;
// The part a staging name shows of its real name, at most: what is left of
// the longest name beside ".", the suffix, "-" and the longest tag.
constexpr std::size_t kLongestShown = kLongestName - 1 - kStagingSuffix.size() - 1 - kTagLength;
// A shortened real name keeps its start and these hex digits of its SHA-256.
constexpr std::size_t kDigestDigits = 16;

// Up to this many files each waits for its own data as it closes; a set
// of more waits once for the whole file system instead, which costs one
// journal commit rather than one a file, but also waits for what other
// programs wrote there.
constexpr std::size_t kFlushedOneByOne = 16;

// What a staging name shows of `realName`.
std::string shownPart(std::string_view realName)
{
    if (realName.size() <= kLongestShown)
        return std::string(realName);
    const std::string digest = sha256Hex(realName).substr(0, kDigestDigits);
    return std::string(realName.substr(0, kLongestShown - 1 - kDigestDigits)) + "~" + digest;
}

// What older runs showed of a real name too long for their fixed name.
std::string olderShownPart(std::string_view realName)
{
    if (1 + realName.size() + kStagingSuffix.size() <= kLongestName)
        return std::string(realName);
    const std::string digest = std::to_string(std::hash<std::string_view>{}(realName));
    const std::size_t keep = kLongestName - 1 - 1 - digest.size() - kStagingSuffix.size();
    return std::string(realName.substr(0, keep)) + "~" + digest;
}

bool isTag(std::string_view text)
{
    return !text.empty() && text.size() <= kTagLength && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

std::string newTag()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kTagLength] = {};
    std::size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    // Without the kernel's randomness the process and the time still tell
    // runs apart; the exclusive create catches the rest.
    if (got < sizeof random) {
        const std::size_t mixed =
            std::hash<std::string>{}(std::to_string(::getpid()) + "/" + std::to_string(::time(nullptr)) + "/" +
                                     std::to_string(reinterpret_cast<std::uintptr_t>(&got)));
        for (std::size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(mixed >> ((i % 8) * 8)) ^ static_cast<unsigned char>(i * 37);
    }
    std::string tag;
    for (unsigned char c : random)
        tag += kLetters[c % 36];
    return tag;
}

bool sameIdentity(const struct stat& st, const FileIdentity& id)
{
    return std::uint64_t(st.st_dev) == id.device && std::uint64_t(st.st_ino) == id.inode;
}

// The data's last change: links made to a staged file (recovery data reads
// the pieces through them) leave it as it was, a rewrite does not.
std::int64_t changedNs(const struct stat& st)
{
    return std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

} // namespace

std::string stagingNameOf(std::string_view realName)
{
    return "." + olderShownPart(realName) + std::string(kStagingSuffix);
}

std::string stagingNameOf(std::string_view realName, std::string_view tag)
{
    return "." + shownPart(realName) + std::string(kStagingSuffix) + "-" + std::string(tag);
}

bool StagingEntry::standsFor(std::string_view realName) const
{
    if (shown == realName)
        return true;
    return shortened && (shown == shownPart(realName) || shown == olderShownPart(realName));
}

std::string parkedNameOf(std::string_view realName, std::string_view tag)
{
    return "." + shownPart(realName) + std::string(kParkedSuffix) + "-" + std::string(tag);
}

std::string publishRecordNameOf(std::string_view firstName, std::string_view tag)
{
    return "." + shownPart(firstName) + std::string(kRecordSuffix) + "-" + std::string(tag);
}

std::optional<RunName> parseRunName(std::string_view name)
{
    if (name.size() < 2 || name.front() != '.')
        return std::nullopt;
    RunName run;
    std::string_view inner = name.substr(1);
    if (inner.ends_with(kStagingSuffix)) {
        inner.remove_suffix(kStagingSuffix.size());
    } else {
        const std::size_t dash = inner.rfind('-');
        if (dash == std::string_view::npos || !isTag(inner.substr(dash + 1)))
            return std::nullopt;
        run.entry.tag = std::string(inner.substr(dash + 1));
        const std::string_view rest = inner.substr(0, dash);
        if (rest.ends_with(kStagingSuffix))
            run.kind = RunName::Kind::Staged;
        else if (rest.ends_with(kParkedSuffix))
            run.kind = RunName::Kind::Parked;
        else if (rest.ends_with(kRecordSuffix))
            run.kind = RunName::Kind::Record;
        else
            return std::nullopt;
        inner = rest.substr(0, rest.size() - kStagingSuffix.size());
    }
    if (inner.empty())
        return std::nullopt;
    StagingEntry& entry = run.entry;
    entry.shown = std::string(inner);
    // A name shortened to fit is as long as the scheme allows and ends in
    // "~" and a digest; a real name of that very shape still matches itself.
    const std::size_t size = entry.shown.size();
    const std::size_t olderSize = kLongestName - 1 - kStagingSuffix.size();
    entry.shortened = (size == kLongestShown && entry.shown[size - 1 - kDigestDigits] == '~') ||
                      (size == olderSize && entry.shown.find('~') != std::string::npos);
    return run;
}

std::optional<StagingEntry> parseStagingName(std::string_view name)
{
    const std::optional<RunName> run = parseRunName(name);
    if (!run || run->kind != RunName::Kind::Staged)
        return std::nullopt;
    return run->entry;
}

std::string realNameOfStaging(std::string_view name)
{
    const std::optional<StagingEntry> entry = parseStagingName(name);
    return entry ? entry->shown : std::string();
}

Staging::Staging(std::string folder, Flush flush, FileFaults* faults) :
    folder_(std::move(folder)), flush_(flush), faults_(faults), tag_(newTag())
{
}

Staging::Staging(std::string folder, Flush flush, std::string tag, FileFaults* faults) :
    folder_(std::move(folder)), flush_(flush), faults_(faults), tag_(std::move(tag))
{
    if (!isTag(tag_))
        tag_ = newTag();
}

std::int64_t Staging::adopt(const std::string& realName)
{
    close();
    std::string name = stagingNameOf(realName, tag_);
    const std::string path = joinPath(folder_, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened {};
    struct stat named {};
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                       opened.st_nlink == 1 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
                       opened.st_ino == named.st_ino;
    ::close(fd);
    if (!taken)
        return -1;
    stagedIds_.push_back(Written{FileIdentity{std::uint64_t(opened.st_dev), std::uint64_t(opened.st_ino)},
                                 opened.st_size, changedNs(opened)});
    stagedNames_.push_back(std::move(name));
    realNames_.push_back(realName);
    return opened.st_size;
}

OutputFile* Staging::continueFile(const std::string& realName, std::int64_t keep)
{
    const std::int64_t size = adopt(realName);
    if (size < keep) {
        if (size >= 0) {
            // Not taken: the caller starts the file afresh under its own tag.
            realNames_.pop_back();
            stagedNames_.pop_back();
            stagedIds_.pop_back();
        }
        return nullptr;
    }
    const std::string path = stagedPath(realNames_.size() - 1);
    try {
        open_.emplace(path, Creation::Existing, joinPath(folder_, realName), faults_);
    } catch (const std::runtime_error&) {
        // Swapped for a pipe or a device since it was adopted.
        realNames_.pop_back();
        stagedNames_.pop_back();
        stagedIds_.pop_back();
        return nullptr;
    }
    struct stat st {};
    // The file adopted, still: nothing swapped in since, and now held.
    if (::fstat(open_->fd(), &st) != 0 || !S_ISREG(st.st_mode) || !sameIdentity(st, stagedIds_.back().id) ||
        ::flock(open_->fd(), LOCK_EX | LOCK_NB) != 0) {
        open_.reset();
        realNames_.pop_back();
        stagedNames_.pop_back();
        stagedIds_.pop_back();
        return nullptr;
    }
    // Written at its own position, not appended: the kernel's copy between
    // files refuses a descriptor opened for appending (EBADF).
    ::fcntl(open_->fd(), F_SETFL, ::fcntl(open_->fd(), F_GETFL) & ~O_APPEND);
    cutOpenFile(keep);
    return &*open_;
}

void Staging::cutOpenFile(std::int64_t keep)
{
    if (!open_)
        return;
    if (::ftruncate(open_->fd(), off_t(keep)) != 0 || ::lseek(open_->fd(), off_t(keep), SEEK_SET) < 0)
        throwFileError(errno, joinPath(folder_, realNames_.back()));
}

void Staging::dropLast()
{
    close();
    if (realNames_.empty())
        return;
    struct stat st {};
    const std::string path = stagedPath(realNames_.size() - 1);
    if (::lstat(path.c_str(), &st) == 0 && sameIdentity(st, stagedIds_.back().id))
        ::unlink(path.c_str());
    realNames_.pop_back();
    stagedNames_.pop_back();
    stagedIds_.pop_back();
}

Staging::~Staging()
{
    if (published_)
        return;
    open_.reset();
    for (std::size_t i = 0; i < realNames_.size(); ++i) {
        // Only what this run made: a name taken by another file since is
        // left alone.
        struct stat st {};
        const std::string path = stagedPath(i);
        if (::lstat(path.c_str(), &st) == 0 && sameIdentity(st, stagedIds_[i].id))
            ::unlink(path.c_str());
    }
}

std::string Staging::stagedPath(std::size_t index) const
{
    return joinPath(folder_, stagedNames_[index]);
}

OutputFile& Staging::open(const std::string& realName)
{
    close();
    std::string name = stagingNameOf(realName, tag_);
    // Exclusive: a link or file planted under the staging name is never
    // followed or reused. Failures name the file as the user knows it, by
    // its real name.
    open_.emplace(joinPath(folder_, name), Creation::New, joinPath(folder_, realName), faults_);
    // Held while written: a stale cleanup of another run passes it by.
    ::flock(open_->fd(), LOCK_EX | LOCK_NB);
    stagedIds_.push_back(Written{open_->identity()});
    stagedNames_.push_back(std::move(name));
    realNames_.push_back(realName);
    return *open_;
}

void Staging::close()
{
    if (!open_)
        return;
    if (flush_ == Flush::ToDisk) {
        if (realNames_.size() <= kFlushedOneByOne)
            open_->flush();
        else
            open_->startWriteBack();
    }
    struct stat st {};
    if (::fstat(open_->fd(), &st) == 0) {
        stagedIds_.back().size = st.st_size;
        stagedIds_.back().changedNs = changedNs(st);
    }
    open_->close();
    open_.reset();
}

bool Staging::closedFilesOnDisk() const
{
    return flush_ != Flush::ToDisk || realNames_.size() <= kFlushedOneByOne;
}

void Staging::flushClosed()
{
    if (!closedFilesOnDisk())
        flushFileSystemOf(folder_, faults_);
}

namespace {

bool listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

void Staging::checkStaged(std::size_t index) const
{
    const std::string staged = stagedPath(index);
    struct stat st {};
    const Written& written = stagedIds_[index];
    if (::lstat(staged.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !sameIdentity(st, written.id) ||
        st.st_size != written.size || changedNs(st) != written.changedNs)
        throw Refusal("The unfinished " + quotedName(joinPath(folder_, realNames_[index])) +
                      " was moved or replaced by another program while "
                      "Kestrix wrote it, so nothing was kept.\r\rRetry when no other program writes there.");
}

namespace {

[[noreturn]] void refuseAppeared(const std::string& folder, const std::string& name)
{
    throw Refusal("A file named " + quotedName(name) + " appeared in " +
                  quotedName(folder.empty() ? std::string(".") : folder) +
                  " while Kestrix was writing, and Kestrix replaces only the files it asked about, so "
                  "nothing was kept.\r\rMove that file away, and retry.");
}

// Moves `name`'s file (not a folder) to its parked name, if there is one.
void park(const std::string& folder, const std::string& name, const std::string& tag, FileFaults* faults)
{
    const std::string path = joinPath(folder, name);
    const EntryType type = entryTypeOf(path);
    if (type != EntryType::Missing && type != EntryType::Folder)
        renameFile(path, joinPath(folder, parkedNameOf(name, tag)), false, faults);
}

} // namespace

void Staging::place(std::size_t index, const Publication& how)
{
    checkStaged(index);
    const std::string staged = stagedPath(index);
    const std::string& name = realNames_[index];
    const std::string real = joinPath(folder_, name);
    const EntryType there = entryTypeOf(real);
    const bool replace = listed(how.mayReplace, name);
    try {
        if (there == EntryType::Missing || !replace) {
            // Nothing to replace: a file that appears meanwhile is kept.
            renameFile(staged, real, false, faults_);
        } else if (there == EntryType::Folder) {
            // The kernel refuses a file over a folder, and says so.
            renameFile(staged, real, true, faults_);
        } else if (!exchangeFiles(staged, real, faults_)) {
            // A file system without the swap: the earlier file is parked
            // first and the new one then takes the free name. What holds is
            // the same, but for the moment between the two steps when the
            // name is free.
            park(folder_, name, tag_, faults_);
            renameFile(staged, real, false, faults_);
        }
    } catch (const FileError& error) {
        if (error.osError() == EEXIST)
            refuseAppeared(folder_, name);
        throw;
    }
}

void Staging::publishOne(const Publication& how)
{
    checkStaged(0);
    const std::string& name = realNames_.front();
    try {
        renameFile(stagedPath(0), joinPath(folder_, name), listed(how.mayReplace, name), faults_);
    } catch (const FileError& error) {
        if (error.osError() == EEXIST)
            refuseAppeared(folder_, name);
        throw;
    }
}

void Staging::publish(const Publication& how)
{
    // Each file of a small set waited for its data as it closed; a large
    // set waits once here, its write-back started as each file closed.
    close();
    if (realNames_.empty())
        return;
    const bool toDisk = flush_ == Flush::ToDisk;
    if (realNames_.size() == 1 && how.removeFirst.empty() && how.removeWhileNoFirst.empty()) {
        publishOne(how);
        published_ = true;
        if (toDisk)
            flushFolder(folder_, faults_);
        return;
    }

    const std::size_t lead = realNames_.size() - std::min(how.trailing, realNames_.size() - 1);
    std::vector<std::size_t> order;
    for (std::size_t i = lead; i-- > 1;)
        order.push_back(i);
    order.push_back(0);
    for (std::size_t i = lead; i < realNames_.size(); ++i)
        order.push_back(i);
    PublishRecord record;
    record.tag = tag_;
    record.first = realNames_.front();
    for (const std::size_t i : order)
        record.files.push_back(
            PublishedFile{realNames_[i], stagedIds_[i].id, stagedIds_[i].size, stagedIds_[i].changedNs});
    record.parked = how.removeFirst;
    record.parked.insert(record.parked.end(), how.removeWhileNoFirst.begin(), how.removeWhileNoFirst.end());

    // A large set's record goes to the disk with the files' data, in the
    // one wait for the whole file system.
    const bool largeSet = realNames_.size() > kFlushedOneByOne;
    PublishRecordFile recordFile(folder_, record, toDisk && !largeSet, faults_);
    if (toDisk && largeSet)
        flushFileSystemOf(folder_, faults_);
    try {
        const std::string& first = realNames_.front();
        const bool othersWait = lead > 1 || !how.removeWhileNoFirst.empty() || !how.removeFirst.empty();
        if (othersWait && listed(how.mayReplace, first) && isPlainRegularFile(joinPath(folder_, first)))
            park(folder_, first, tag_, faults_);
        for (const std::string& name : how.removeFirst)
            park(folder_, name, tag_, faults_);
        for (std::size_t i = lead; i-- > 1;)
            place(i, how);
        for (const std::string& name : how.removeWhileNoFirst)
            park(folder_, name, tag_, faults_);
        place(0, how);
        for (std::size_t i = lead; i < realNames_.size(); ++i)
            place(i, how);
    } catch (...) {
        // Left on the disk when the undo falls short: the next run's
        // clean-up finishes it, and the earlier files stay until then.
        if (rollBack(folder_, record))
            recordFile.remove();
        throw;
    }
    published_ = true;
    if (toDisk)
        flushFolder(folder_, faults_);
    // Every new file has its name, on the disk: the earlier ones may go.
    rollForward(folder_, record);
    recordFile.remove();
    if (toDisk)
        flushFolder(folder_, faults_);
}

void Staging::publish(bool replace, const std::vector<std::string>& removeWhileNoFirst)
{
    Publication how;
    if (replace)
        how.mayReplace = realNames_;
    how.removeWhileNoFirst = removeWhileNoFirst;
    publish(how);
}

void Staging::discard(Cancelled& cancelled)
{
    open_.reset();
    for (std::size_t i = 0; i < realNames_.size(); ++i) {
        const std::string real = joinPath(folder_, realNames_[i]);
        try {
            removeFile(stagedPath(i));
            cancelled.removed.push_back(real);
        } catch (const FileError& error) {
            cancelled.notRemoved.push_back(stagedPath(i) + ": " + error.what() +
                                           (error.systemText().empty() ? "" : " (" + error.systemText() + ")"));
        }
    }
    cancelled.keptEarlier = replacingCount();
    realNames_.clear();
    stagedNames_.clear();
    stagedIds_.clear();
}

std::int64_t Staging::replacingCount() const
{
    std::int64_t count = 0;
    for (const std::string& name : realNames_)
        if (identityOf(joinPath(folder_, name)))
            ++count;
    return count;
}

namespace {

// A plain file no live run holds, still under that name: removed.
void removeUnheld(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return; // a link, or gone
    struct stat opened {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        try {
            removeFile(path);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    ::close(fd);
}

} // namespace

std::vector<std::string> settleStalePublications(const std::string& folder,
                                                 const std::function<bool(const StagingEntry&)>& belongs)
{
    std::vector<std::string> unsettled;
    if (!folder.empty() && !namesExistingFolder(folder))
        return unsettled;
    for (const std::string& name : folderEntryNames(folder)) {
        const std::optional<RunName> run = parseRunName(name);
        if (run && run->kind == RunName::Kind::Record && belongs(run->entry) && !settlePublication(folder, name))
            unsettled.push_back(run->entry.tag);
    }
    return unsettled;
}

void removeStaleStaging(const std::string& folder, const std::function<bool(const StagingEntry&)>& belongs,
                        const std::vector<std::string>& keep)
{
    // A missing folder is reported by creating the file in it.
    if (!folder.empty() && !namesExistingFolder(folder))
        return;
    // Publications left midway first: until one is settled, the staged and
    // parked names of its run may hold the only copy of an earlier file.
    const std::vector<std::string> unsettled = settleStalePublications(folder, belongs);
    const std::vector<std::string> names = folderEntryNames(folder);
    for (const std::string& name : names) {
        const std::optional<RunName> run = parseRunName(name);
        if (!run || run->kind == RunName::Kind::Record || listed(keep, name) || listed(unsettled, run->entry.tag) ||
            !belongs(run->entry))
            continue;
        // A parked file whose record is gone was replaced: its publication
        // finished, all but the removal of the earlier files.
        removeUnheld(joinPath(folder, name));
    }
}

} // namespace kestrix
