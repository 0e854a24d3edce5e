// SPDX-License-Identifier: GPL-3.0-or-later
#include "Par2Packets.h"

#include "Errors.h"
#include "Files.h"
#include "Par2PacketWriter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace kestrix {

namespace {

constexpr std::string_view kMagic("PAR2\0PKT", 8);
constexpr std::string_view kMainType("PAR 2.0\0Main\0\0\0\0", 16);
constexpr std::string_view kFileDescType("PAR 2.0\0FileDesc", 16);
constexpr std::string_view kSliceChecksumType("PAR 2.0\0IFSC\0\0\0\0", 16);
constexpr std::string_view kRecoveryType("PAR 2.0\0RecvSlic", 16);
constexpr std::int64_t kHeaderSize = 64;
// Packets other than recovery slices are small (16 bytes a file in the
// main packet, 20 a slice in a checksum packet, a name); anything larger
// under those types is not read into memory.
constexpr std::int64_t kLargestReadPacket = 1 << 20;
// A file that does not start with a packet is looked at this far for one
// (a few bytes of junk before the first packet), and no further.
constexpr std::int64_t kJunkPrefix = 1 << 20;
// After a damaged packet the next one is looked for up to a recovery
// packet's length on; with no slice size known yet, this far.
constexpr std::int64_t kResyncWindow = 1 << 20;
constexpr std::int64_t kLongestResync = 256 << 20;
// How far ahead the search for the next packet looks at a time.
constexpr std::size_t kScanChunk = 64 * 1024;
// Larger slices than this are no set anyone made; a hostile size is refused
// before it decides how far a scan reaches.
constexpr std::int64_t kLargestSlice = std::int64_t(1) << 40;

std::uint64_t littleEndian64(const unsigned char* bytes)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

std::uint32_t littleEndian32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

bool md5Matches(const std::string& packet)
{
    const par2::Md5 digest = par2::md5Of(packet.data() + 32, packet.size() - 32);
    return std::memcmp(digest.data(), packet.data() + 16, 16) == 0;
}

// Where packets are read from: a file, or bytes in memory.
class Source {
public:
    virtual ~Source() = default;
    virtual std::int64_t size() const = 0;
    virtual std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) = 0;
};

class FileSource : public Source {
public:
    explicit FileSource(const std::string& path) : file_(path) {}
    std::int64_t size() const override { return file_.size(); }
    std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) override
    {
        return file_.readAt(buffer, count, offset);
    }

private:
    InputFile file_;
};

class BytesSource : public Source {
public:
    explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
    std::int64_t size() const override { return std::int64_t(bytes_.size()); }
    std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) override
    {
        if (offset < 0 || offset >= size())
            return 0;
        const std::size_t got = std::min(count, bytes_.size() - std::size_t(offset));
        std::memcpy(buffer, bytes_.data() + offset, got);
        return got;
    }

private:
    std::string_view bytes_;
};

struct FileDescription {
    std::string name;
    std::int64_t size = 0;
    std::array<unsigned char, 16> md5{};
};

struct MainPacket {
    std::int64_t sliceSize = 0;
    std::vector<std::string> fileIds; // the recoverable ones
};

// Packets found so far, by set id; descriptions and checksums by set and
// file id; recovery slices by set and exponent.
struct Findings {
    std::map<std::string, MainPacket> mains;
    std::map<std::pair<std::string, std::string>, FileDescription> descriptions;
    std::map<std::pair<std::string, std::string>, std::vector<Par2SliceCheck>> checksums;
    // Every packet found for an exponent, one of each content.
    std::map<std::string, std::map<std::uint32_t, std::vector<Par2RecoverySlice>>> recovery;
    std::vector<std::string> files;
};

void takeMain(const std::string& packet, const std::string& setId, Findings& findings)
{
    const auto* body = reinterpret_cast<const unsigned char*>(packet.data()) + kHeaderSize;
    const std::size_t bodySize = packet.size() - kHeaderSize;
    if (bodySize < 12 || (bodySize - 12) % 16 != 0)
        return;
    // The set's id is the MD5 of this body: a main packet of another set
    // with a forged id is not this set's.
    if (std::memcmp(par2::md5Of(body, bodySize).data(), setId.data(), 16) != 0)
        return;
    MainPacket main;
    const std::uint64_t sliceSize = littleEndian64(body);
    const std::uint32_t count = littleEndian32(body + 8);
    if (sliceSize == 0 || sliceSize % 4 != 0 || sliceSize > std::uint64_t(kLargestSlice) ||
        std::uint64_t(count) > (bodySize - 12) / 16 || count > std::uint32_t(kMostPar2Slices))
        return;
    main.sliceSize = std::int64_t(sliceSize);
    std::set<std::string> seen;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string id(reinterpret_cast<const char*>(body) + 12 + std::size_t(i) * 16, 16);
        if (!seen.insert(id).second)
            return;
        main.fileIds.push_back(std::move(id));
    }
    findings.mains.emplace(setId, std::move(main));
}

void takeDescription(const std::string& packet, const std::string& setId, Findings& findings)
{
    const auto* body = reinterpret_cast<const unsigned char*>(packet.data()) + kHeaderSize;
    const std::size_t bodySize = packet.size() - kHeaderSize;
    if (bodySize < 56)
        return;
    const std::uint64_t size = littleEndian64(body + 48);
    if (size > std::uint64_t(INT64_MAX))
        return;
    FileDescription description;
    description.size = std::int64_t(size);
    std::memcpy(description.md5.data(), body + 16, 16);
    std::string name(reinterpret_cast<const char*>(body) + 56, bodySize - 56);
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    description.name = std::move(name);
    findings.descriptions.emplace(std::make_pair(setId, std::string(reinterpret_cast<const char*>(body), 16)),
                                  std::move(description));
}

void takeChecksums(const std::string& packet, const std::string& setId, Findings& findings)
{
    const auto* body = reinterpret_cast<const unsigned char*>(packet.data()) + kHeaderSize;
    const std::size_t bodySize = packet.size() - kHeaderSize;
    if (bodySize < 16 || (bodySize - 16) % 20 != 0)
        return;
    std::vector<Par2SliceCheck> slices((bodySize - 16) / 20);
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const unsigned char* entry = body + 16 + i * 20;
        std::memcpy(slices[i].md5.data(), entry, 16);
        slices[i].crc32 = littleEndian32(entry + 16);
    }
    findings.checksums.emplace(std::make_pair(setId, std::string(reinterpret_cast<const char*>(body), 16)),
                               std::move(slices));
}

void takePacket(const std::string& packet, Findings& findings)
{
    const std::string setId = packet.substr(32, 16);
    const std::string_view type(packet.data() + 48, 16);
    if (type == kMainType)
        takeMain(packet, setId, findings);
    else if (type == kFileDescType)
        takeDescription(packet, setId, findings);
    else if (type == kSliceChecksumType)
        takeChecksums(packet, setId, findings);
}

// The whole description of a set, or nothing when a file's description is
// missing or the set is not one the format allows.
std::optional<Par2Description> describe(const Findings& findings, const std::string& setId, const MainPacket& main)
{
    Par2Description description;
    description.setId = setId;
    description.blockSize = main.sliceSize;
    std::set<std::string> names;
    for (const std::string& fileId : main.fileIds) {
        const auto found = findings.descriptions.find({setId, fileId});
        if (found == findings.descriptions.end() || !names.insert(found->second.name).second)
            return std::nullopt;
        Par2Target target{found->second.name, found->second.size, description.sliceCount, found->second.md5, {}};
        const std::int64_t slices = slicesOf(target.size, main.sliceSize);
        // Counted one file at a time, so no sum of hostile sizes can wrap.
        if (slices > kMostPar2Slices - description.sliceCount)
            return std::nullopt;
        description.sliceCount += slices;
        const auto checks = findings.checksums.find({setId, fileId});
        if (checks != findings.checksums.end() && std::int64_t(checks->second.size()) == slices)
            target.slices = checks->second;
        description.targets.push_back(std::move(target));
    }
    description.files = findings.files;
    // Packets that give one exponent other bytes cannot all be right: they
    // come after the others, so that a repair uses them only when the
    // others fall short (and then the first sound one of each).
    if (const auto recovery = findings.recovery.find(setId); recovery != findings.recovery.end())
        for (const bool contested : {false, true})
            for (const auto& [exponent, slices] : recovery->second)
                if ((slices.size() > 1) == contested)
                    for (const Par2RecoverySlice& slice : slices)
                        if (slice.packetLength == kHeaderSize + 4 + main.sliceSize)
                            description.recoverySlices.push_back(slice);
    return description;
}

// The first set whose main packet and every file description are in.
std::optional<Par2Description> wholeDescription(const Findings& findings)
{
    for (const auto& [setId, main] : findings.mains)
        if (std::optional<Par2Description> description = describe(findings, setId, main))
            return description;
    return std::nullopt;
}

// The offset of the next magic in [from, limit); -1 when there is none.
std::int64_t nextMagic(Source& source, std::int64_t from, std::int64_t limit, std::string& chunk)
{
    limit = std::min(limit, source.size());
    chunk.resize(kScanChunk + kMagic.size());
    while (from + std::int64_t(kMagic.size()) <= limit) {
        const std::size_t want = std::size_t(std::min<std::int64_t>(std::int64_t(chunk.size()), limit - from));
        const std::size_t got = source.readAt(chunk.data(), want, from);
        const std::string_view view(chunk.data(), got);
        const std::size_t at = view.find(kMagic);
        if (at != std::string_view::npos)
            return from + std::int64_t(at);
        if (got < want || got < kMagic.size())
            return -1;
        from += std::int64_t(got - kMagic.size() + 1);
    }
    return -1;
}

// How far past a damaged packet the next one may start.
std::int64_t resyncReach(const Findings& findings)
{
    std::int64_t slice = 0;
    for (const auto& [setId, main] : findings.mains)
        slice = std::max(slice, main.sliceSize);
    return std::min(kLongestResync, kResyncWindow + 2 * std::min(slice, kLongestResync));
}

void readPackets(Source& source, std::size_t fileIndex, bool wholeFiles, Findings& findings)
{
    const std::int64_t size = source.size();
    std::string chunk;
    std::int64_t offset = 0;
    unsigned char header[kHeaderSize];
    // Where the search for a packet may reach: a file that does not begin
    // with one is given only a short prefix.
    std::int64_t reach = kJunkPrefix;
    if (size >= kHeaderSize && source.readAt(header, kMagic.size(), 0) == kMagic.size() &&
        std::string_view(reinterpret_cast<char*>(header), kMagic.size()) == kMagic)
        reach = resyncReach(findings);
    const auto resync = [&](std::int64_t from) {
        offset = nextMagic(source, from, reach, chunk);
        return offset >= 0;
    };
    while (offset + kHeaderSize <= size) {
        const bool whole = source.readAt(header, sizeof header, offset) == sizeof header;
        const std::uint64_t length = littleEndian64(header + 8);
        const bool sound = whole && std::string_view(reinterpret_cast<char*>(header), 8) == kMagic &&
                           length >= std::uint64_t(kHeaderSize) && length % 4 == 0 &&
                           length <= std::uint64_t(size - offset);
        if (!sound) {
            if (!resync(offset + 1))
                return;
            continue;
        }
        const std::string_view type(reinterpret_cast<char*>(header) + 48, 16);
        if (type == kRecoveryType) {
            // Its bytes are checked when the set is checked; here only its
            // place is taken, and only when its length fits the set.
            if (wholeFiles && length >= std::uint64_t(kHeaderSize + 4)) {
                unsigned char exponent[4];
                if (source.readAt(exponent, 4, offset + kHeaderSize) == 4) {
                    const std::uint32_t value = littleEndian32(exponent);
                    const std::string setId(reinterpret_cast<char*>(header) + 32, 16);
                    const std::string hash(reinterpret_cast<char*>(header) + 16, 16);
                    const auto sameBytes = [&](const Par2RecoverySlice& other) { return other.packetHash == hash; };
                    if (value < 65535) {
                        std::vector<Par2RecoverySlice>& found = findings.recovery[setId][value];
                        if (std::none_of(found.begin(), found.end(), sameBytes))
                            found.push_back(Par2RecoverySlice{value, fileIndex, offset, offset + kHeaderSize + 4,
                                                              std::int64_t(length), hash});
                    }
                }
            }
        } else if (type == kMainType || type == kFileDescType || type == kSliceChecksumType) {
            if (std::int64_t(length) > kLargestReadPacket) {
                if (!resync(offset + 1))
                    return;
                continue;
            }
            std::string packet(std::size_t(length), '\0');
            if (source.readAt(packet.data(), packet.size(), offset) != packet.size() || !md5Matches(packet)) {
                // A damaged packet's length cannot be trusted either.
                if (!resync(offset + 1))
                    return;
                continue;
            }
            takePacket(packet, findings);
        }
        offset += std::int64_t(length);
        // A sound packet makes this a PAR2 file: a later damaged packet's
        // successor is looked for as far as a recovery packet reaches.
        reach = offset + resyncReach(findings);
    }
}

std::optional<Par2Description> readAll(const std::vector<std::string>& paths, bool wholeFiles)
{
    Findings findings;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        findings.files.push_back(paths[i]);
        try {
            FileSource source(paths[i]);
            readPackets(source, i, wholeFiles, findings);
        } catch (const FileError&) {
            continue;
        }
        if (!wholeFiles)
            if (std::optional<Par2Description> description = wholeDescription(findings))
                return description;
    }
    return wholeDescription(findings);
}

} // namespace

std::int64_t slicesOf(std::int64_t size, std::int64_t sliceSize)
{
    if (size <= 0 || sliceSize <= 0)
        return 0;
    return size / sliceSize + (size % sliceSize != 0 ? 1 : 0);
}

std::optional<Par2Description> readPar2Description(const std::vector<std::string>& paths)
{
    return readAll(paths, false);
}

std::optional<Par2Description> readPar2Set(const std::vector<std::string>& paths)
{
    return readAll(paths, true);
}

std::optional<Par2Description> parsePar2Bytes(std::string_view bytes)
{
    Findings findings;
    findings.files.emplace_back();
    BytesSource source(bytes);
    readPackets(source, 0, true, findings);
    return wholeDescription(findings);
}

bool isPlainTargetName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

} // namespace kestrix
