#include "Staging.h"

#include "PathParts.h"

#include <functional>

#include <unistd.h>

namespace kestrix {

namespace {

// The longest name most Linux file systems take (NAME_MAX).
constexpr std::size_t kLongestName = 255;

// Up to this many files each waits for its own data as it closes; a set
// of more waits once for the whole file system instead, which costs one
// journal commit rather than one a file, but also waits for what other
// programs wrote there.
constexpr std::size_t kFlushedOneByOne = 16;

} // namespace

std::string stagingNameOf(std::string_view realName)
{
    std::string name = "." + std::string(realName) + std::string(kStagingSuffix);
    if (name.size() <= kLongestName)
        return name;
    // A real name near the limit still gets a staging name: its start and a
    // digest of the whole, which a later run cannot map back (so it is not
    // cleaned up as stale) but which never fails for its length.
    const std::string digest = std::to_string(std::hash<std::string_view>{}(realName));
    const std::size_t keep = kLongestName - 1 - 1 - digest.size() - kStagingSuffix.size();
    return "." + std::string(realName.substr(0, keep)) + "~" + digest + std::string(kStagingSuffix);
}

std::string realNameOfStaging(std::string_view name)
{
    if (name.size() <= 1 + kStagingSuffix.size() || name.front() != '.' || !name.ends_with(kStagingSuffix))
        return std::string();
    return std::string(name.substr(1, name.size() - 1 - kStagingSuffix.size()));
}

Staging::Staging(std::string folder, Flush flush, FileFaults* faults)
    : folder_(std::move(folder)), flush_(flush), faults_(faults)
{
}

Staging::~Staging()
{
    if (published_)
        return;
    open_.reset();
    for (std::size_t i = 0; i < realNames_.size(); ++i)
        ::unlink(stagedPath(i).c_str());
}

std::string Staging::stagedPath(std::size_t index) const
{
    return JoinPath(folder_, stagingNameOf(realNames_[index]));
}

OutputFile& Staging::open(const std::string& realName)
{
    close();
    const std::string path = JoinPath(folder_, stagingNameOf(realName));
    if (isPlainRegularFile(path))
        removeFile(path);
    // Exclusive: a link planted under the staging name is never followed.
    // Failures name the file as the user knows it, by its real name.
    open_.emplace(path, Creation::New, JoinPath(folder_, realName));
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
    open_->close();
    open_.reset();
}

void Staging::publish(bool replace, const std::vector<std::string>& removeWhileNoFirst)
{
    // Each file of a small set waited for its data as it closed; a large
    // set waits once here, its write-back started as each file closed.
    close();
    if (flush_ == Flush::ToDisk && realNames_.size() > kFlushedOneByOne)
        flushFileSystemOf(folder_);
    if (realNames_.empty())
        return;
    const std::string first = JoinPath(folder_, realNames_.front());
    if (replace && (realNames_.size() > 1 || !removeWhileNoFirst.empty()) && isPlainRegularFile(first))
        removeFile(first);
    for (std::size_t i = realNames_.size(); i-- > 1;)
        renameFile(stagedPath(i), JoinPath(folder_, realNames_[i]), replace, faults_);
    for (const std::string& name : removeWhileNoFirst) {
        const std::string path = JoinPath(folder_, name);
        // A folder of that name is no piece; it is left alone.
        const EntryType type = entryTypeOf(path);
        if (type != EntryType::Missing && type != EntryType::Folder)
            removeFile(path);
    }
    renameFile(stagedPath(0), first, replace, faults_);
    published_ = true;
    if (flush_ == Flush::ToDisk)
        flushFolder(folder_);
}

void Staging::discard(Cancelled& cancelled)
{
    open_.reset();
    for (std::size_t i = 0; i < realNames_.size(); ++i) {
        const std::string real = JoinPath(folder_, realNames_[i]);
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
}

std::int64_t Staging::replacingCount() const
{
    std::int64_t count = 0;
    for (const std::string& name : realNames_)
        if (identityOf(JoinPath(folder_, name)))
            ++count;
    return count;
}

} // namespace kestrix
