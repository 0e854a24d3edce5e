#include "Par2Packets.h"

#include "Errors.h"
#include "Files.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string_view>

namespace kestrix {

namespace {

constexpr std::string_view kMagic("PAR2\0PKT", 8);
constexpr std::string_view kMainType("PAR 2.0\0Main\0\0\0\0", 16);
constexpr std::string_view kFileDescType("PAR 2.0\0FileDesc", 16);
constexpr std::int64_t kHeaderSize = 64;
// Main and file description packets are small (16 bytes a file, a name);
// anything larger under those types is not read into memory.
constexpr std::int64_t kLargestReadPacket = 4 << 20;
// How far ahead the search for the next packet looks at a time.
constexpr std::size_t kScanChunk = 64 * 1024;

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
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(packet.data() + 32, packet.size() - 32, digest.data(), &length, EVP_md5(), nullptr) != 1 ||
        length != 16)
        return false;
    return std::memcmp(digest.data(), packet.data() + 16, 16) == 0;
}

struct FileDescription {
    std::string name;
    std::int64_t size = 0;
};

struct MainPacket {
    std::int64_t blockSize = 0;
    std::vector<std::string> fileIds;
};

// Packets found so far, by set id; the file descriptions by set and file id.
struct Findings {
    std::map<std::string, MainPacket> mains;
    std::map<std::pair<std::string, std::string>, FileDescription> descriptions;
};

void takePacket(const std::string& packet, Findings& findings)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(packet.data());
    const std::string setId = packet.substr(32, 16);
    const std::string_view type(packet.data() + 48, 16);
    const std::size_t bodyStart = kHeaderSize;
    const std::size_t bodySize = packet.size() - bodyStart;
    if (type == kMainType && bodySize >= 12) {
        MainPacket main;
        main.blockSize = std::int64_t(littleEndian64(bytes + bodyStart));
        const std::uint32_t count = littleEndian32(bytes + bodyStart + 8);
        if (main.blockSize <= 0 || main.blockSize % 4 != 0 || bodySize < 12 + std::size_t(count) * 16)
            return;
        for (std::uint32_t i = 0; i < count; ++i)
            main.fileIds.push_back(packet.substr(bodyStart + 12 + std::size_t(i) * 16, 16));
        findings.mains.emplace(setId, std::move(main));
    } else if (type == kFileDescType && bodySize >= 56) {
        FileDescription description;
        const std::string fileId = packet.substr(bodyStart, 16);
        const std::uint64_t size = littleEndian64(bytes + bodyStart + 48);
        if (size > std::uint64_t(INT64_MAX))
            return;
        description.size = std::int64_t(size);
        std::string name = packet.substr(bodyStart + 56);
        name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
        description.name = std::move(name);
        findings.descriptions.emplace(std::make_pair(setId, fileId), std::move(description));
    }
}

// The first set whose main packet and every file description are in.
std::optional<Par2Description> wholeDescription(const Findings& findings)
{
    for (const auto& [setId, main] : findings.mains) {
        Par2Description description{setId, main.blockSize, {}};
        bool whole = true;
        for (const std::string& fileId : main.fileIds) {
            const auto found = findings.descriptions.find({setId, fileId});
            if (found == findings.descriptions.end()) {
                whole = false;
                break;
            }
            description.targets.push_back(Par2Target{found->second.name, found->second.size});
        }
        if (whole)
            return description;
    }
    return std::nullopt;
}

// The offset of the next magic at or after `from`; -1 when there is none.
std::int64_t nextMagic(InputFile& file, std::int64_t from, std::int64_t size, std::string& chunk)
{
    chunk.resize(kScanChunk + kMagic.size());
    while (from + std::int64_t(kMagic.size()) <= size) {
        const std::size_t got = file.readAt(chunk.data(), chunk.size(), from);
        const std::string_view view(chunk.data(), got);
        const std::size_t at = view.find(kMagic);
        if (at != std::string_view::npos)
            return from + std::int64_t(at);
        if (got < chunk.size())
            return -1;
        from += std::int64_t(kScanChunk);
    }
    return -1;
}

void readPackets(const std::string& path, Findings& findings)
{
    InputFile file(path);
    const std::int64_t size = file.size();
    std::string chunk;
    std::int64_t offset = 0;
    unsigned char header[kHeaderSize];
    while (offset + kHeaderSize <= size) {
        const bool whole = file.readAt(header, sizeof header, offset) == sizeof header;
        const std::uint64_t length = littleEndian64(header + 8);
        const bool sound = whole && std::string_view(reinterpret_cast<char*>(header), 8) == kMagic &&
                           length >= std::uint64_t(kHeaderSize) && length % 4 == 0 &&
                           length <= std::uint64_t(size - offset);
        if (!sound) {
            offset = nextMagic(file, offset + 1, size, chunk);
            if (offset < 0)
                return;
            continue;
        }
        const std::string_view type(reinterpret_cast<char*>(header) + 48, 16);
        if ((type == kMainType || type == kFileDescType) && std::int64_t(length) <= kLargestReadPacket) {
            std::string packet(std::size_t(length), '\0');
            if (file.readAt(packet.data(), packet.size(), offset) == packet.size() && md5Matches(packet)) {
                takePacket(packet, findings);
            } else {
                // A damaged packet's length cannot be trusted either.
                offset = nextMagic(file, offset + 1, size, chunk);
                if (offset < 0)
                    return;
                continue;
            }
        }
        offset += std::int64_t(length);
    }
}

} // namespace

std::optional<Par2Description> readPar2Description(const std::vector<std::string>& paths)
{
    Findings findings;
    for (const std::string& path : paths) {
        try {
            readPackets(path, findings);
        } catch (const FileError&) {
            continue;
        }
        if (std::optional<Par2Description> description = wholeDescription(findings))
            return description;
    }
    return std::nullopt;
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
