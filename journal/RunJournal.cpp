// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunJournal.h"

#include "CompanionNames.h"
#include "Digest.h"
#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"
#include "Staging.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix {

namespace {

// A journal is a few records a piece; anything far larger is no journal.
constexpr std::int64_t kLongestJournal = 64 << 20;

// The CRC32 as exactly 8 lowercase hex digits, zero-padded, high nibble first: 0x1a2b gives
// "00001a2b". parseJournal compares this text byte for byte, so its width and case must match what
// sealed wrote.
std::string crcOf(std::string_view payload)
{
    const std::uint32_t crc = crc32Update(0, payload.data(), payload.size());
    char text[9];
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i)
        text[i] = kHex[(crc >> (28 - 4 * i)) & 0xf];
    text[8] = '\0';
    return text;
}

// The trailing newline marks a record as whole. parseJournal splits each line at its last '|',
// which separates the CRC.
std::string sealed(const std::string& payload)
{
    return payload + "|" + crcOf(payload) + "\n";
}

// Two lowercase digits per byte, high nibble first (byte 0x2f gives "2f"). This keeps spaces, '=',
// '|' and line ends in names out of the payload.
std::string hexOf(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += kHex[c >> 4];
        text += kHex[c & 0xf];
    }
    return text;
}

// Reverses hexOf. An odd length, or any pair that is not two hex digits, gives nullopt. from_chars
// also accepts uppercase digits.
std::optional<std::string> bytesOfHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (error != std::errc() || end != hex.data() + i + 2)
            return std::nullopt;
        bytes += char(value);
    }
    return bytes;
}

// Empty text passes this test; callers check emptiness or length themselves.
bool isLowerHex(std::string_view text)
{
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The whole text must be one decimal number. Empty text, trailing characters or overflow give
// nullopt, and a leading '-' is accepted only for signed types.
template <class Number>
std::optional<Number> numberOf(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The words of a payload as key=value, each key once; nullopt when it is
// not that shape.
std::optional<std::map<std::string, std::string, std::less<>>> wordsOf(std::string_view payload)
{
    std::map<std::string, std::string, std::less<>> words;
    while (!payload.empty()) {
        // Splits on single spaces. Two spaces in a row give an empty word, which has no '=' and
        // fails. A value may be empty, but a key may not.
        const std::size_t space = payload.find(' ');
        const std::string_view word = payload.substr(0, space);
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        // A repeated key makes emplace fail, and with it the whole record.
        if (!words.emplace(std::string(word.substr(0, equals)), std::string(word.substr(equals + 1))).second)
            return std::nullopt;
        payload = space == std::string_view::npos ? std::string_view() : payload.substr(space + 1);
    }
    return words;
}

std::optional<JournalRequest> requestOf(std::string_view payload)
{
    const auto words = wordsOf(payload);
    // The exact count, 13 words or 14 with "set", rejects records with extra words. Each value is
    // then checked by its own parse below, and a missing key reads as empty.
    if (!words || words->size() != (words->contains("set") ? 14 : 13))
        return std::nullopt;
    const auto get = [&](std::string_view key) -> std::string {
        const auto it = words->find(key);
        return it == words->end() ? std::string() : it->second;
    };
    if (get("kestrix-journal") != "1")
        return std::nullopt;
    JournalRequest request;
    request.operation = get("op");
    request.tag = get("tag");
    const auto device = numberOf<std::uint64_t>(get("dev"));
    const auto inode = numberOf<std::uint64_t>(get("ino"));
    const auto size = numberOf<std::int64_t>(get("size"));
    const auto changed = numberOf<std::int64_t>(get("mtime"));
    const auto status = numberOf<std::int64_t>(get("ctime"));
    const auto maxSize = numberOf<std::int64_t>(get("max"));
    const auto base = bytesOfHex(get("base"));
    const auto destination = bytesOfHex(get("dest"));
    const std::string kind = get("kind");
    const std::string digests = get("digests");
    // The tag becomes part of a staged file's name: letters and digits only,
    // never a path.
    const bool plainTag = !request.tag.empty() && request.tag.size() <= 32 &&
                          request.tag.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos;
    // Any failed check rejects the first record, and parseJournal then reports no journal at all.
    if (request.operation.empty() || (request.operation != "chop" && request.operation != "join") || !plainTag ||
        !device || !inode || !size || !changed || !status || !maxSize || !base || !destination ||
        (kind != "simple" && kind != "imbedded") || (digests != "0" && digests != "1"))
        return std::nullopt;
    request.source = FileIdentity{*device, *inode};
    request.sourceSize = *size;
    request.sourceChangedNs = *changed;
    request.sourceStatusNs = *status;
    request.maxSize = *maxSize;
    request.kind = kind == "simple" ? PieceKind::Simple : PieceKind::NameImbedded;
    request.base = *base;
    request.destination = *destination;
    request.digests = digests == "1";
    request.set = get("set");
    // "set" is optional and absent for a chop. When present, it must be non-empty lowercase hex.
    if (words->contains("set") && (request.set.empty() || !isLowerHex(request.set)))
        return std::nullopt;
    return request;
}

std::optional<JournalPiece> pieceOf(std::string_view payload, bool digests)
{
    const auto words = wordsOf(payload);
    if (!words || words->size() != 3 || !words->contains("piece") || !words->contains("size") ||
        !words->contains("sha256"))
        return std::nullopt;
    const auto index = numberOf<std::int64_t>(words->at("piece"));
    const auto size = numberOf<std::int64_t>(words->at("size"));
    const std::string& sha256 = words->at("sha256");
    // The index is not range-checked here; parseJournal requires it to follow the pieces already
    // read.
    if (!index || !size || *size < 0)
        return std::nullopt;
    // CRC32's 8 digits to SHA-512's 128: a join records its check file's kind.
    if (digests ? (sha256.size() < 8 || sha256.size() > 128 || sha256.size() % 2 != 0 || !isLowerHex(sha256))
                : sha256 != "-")
        return std::nullopt;
    return JournalPiece{*index, *size, digests ? sha256 : std::string()};
}

std::string pathOf(const std::string& folder, const std::string& key, JournalOf of)
{
    return joinPath(folder, journalNameOf(key, of));
}

} // namespace

// Keys are written in the order requestOf expects. "set" is added only when non-empty, which gives
// the 13 or 14 words.
std::string makeRequestRecord(const JournalRequest& request)
{
    return sealed("kestrix-journal=1 op=" + request.operation + " tag=" + request.tag +
                  " dev=" + std::to_string(request.source.device) + " ino=" + std::to_string(request.source.inode) +
                  " size=" + std::to_string(request.sourceSize) + " mtime=" + std::to_string(request.sourceChangedNs) +
                  " ctime=" + std::to_string(request.sourceStatusNs) + " max=" + std::to_string(request.maxSize) +
                  " kind=" + (request.kind == PieceKind::Simple ? "simple" : "imbedded") +
                  " base=" + hexOf(request.base) + " dest=" + hexOf(request.destination) +
                  " digests=" + (request.digests ? "1" : "0") + (request.set.empty() ? "" : " set=" + request.set));
}

std::string makePieceRecord(const JournalPiece& piece)
{
    return sealed("piece=" + std::to_string(piece.index) + " size=" + std::to_string(piece.size) +
                  " sha256=" + (piece.sha256.empty() ? std::string("-") : piece.sha256));
}

// Sizes every piece record as the longest possible one: index `pieces`, the larger of the two
// sizes, and a digest of digestDigits zeros. Example: 3 pieces, max 1000, no digests. "piece=3
// size=1000 sha256=-" is 26 bytes, plus '|', 8 CRC digits and '\n', making 36. The total is 3×36
// plus the request record, and a negative count counts as 0.
std::int64_t journalBytesBound(const JournalRequest& request, std::int64_t pieces, std::size_t digestDigits)
{
    const JournalPiece largest{pieces, std::max(request.maxSize, request.sourceSize),
                               request.digests ? std::string(digestDigits, '0') : std::string()};
    return std::int64_t(makeRequestRecord(request).size()) +
           std::max<std::int64_t>(0, pieces) * std::int64_t(makePieceRecord(largest).size());
}

std::optional<JournalContents> parseJournal(std::string_view text)
{
    JournalContents contents;
    std::int64_t offset = 0;
    bool first = true;
    // Reads line by line. A bad piece line ends the loop but keeps everything before it, while a
    // bad request line rejects the whole text.
    while (std::size_t(offset) < text.size()) {
        const std::size_t end = text.find('\n', std::size_t(offset));
        if (end == std::string_view::npos)
            break; // torn: no line end
        const std::string_view line = text.substr(std::size_t(offset), end - std::size_t(offset));
        const std::size_t bar = line.rfind('|');
        // A line without '|', or whose CRC text differs, ends the trusted part there.
        if (bar == std::string_view::npos || line.substr(bar + 1) != crcOf(line.substr(0, bar)))
            break;
        const std::string_view payload = line.substr(0, bar);
        if (first) {
            const std::optional<JournalRequest> request = requestOf(payload);
            if (!request)
                return std::nullopt;
            contents.request = *request;
            first = false;
        } else {
            const std::optional<JournalPiece> piece = pieceOf(payload, contents.request.digests);
            // Pieces must count 1, 2, 3 and so on. A gap or repeat stops reading, so
            // pieces[i].index is always i+1.
            if (!piece || piece->index != std::int64_t(contents.pieces.size()) + 1)
                break;
            contents.pieces.push_back(*piece);
        }
        offset = std::int64_t(end) + 1;
        contents.ends.push_back(offset);
    }
    // Empty text, or a first line that is torn or fails its CRC, gives nullopt.
    if (first)
        return std::nullopt;
    return contents;
}

std::string journalNameOf(std::string_view key, JournalOf of)
{
    return makeRunFileName(of == JournalOf::Set ? RunFile::SetJournal : RunFile::OutputJournal, key);
}

std::optional<JournalContents> readJournal(const std::string& folder, const std::string& key, JournalOf of)
{
    const std::string path = pathOf(folder, key, of);
    // O_NOFOLLOW refuses a symbolic link at the name. O_NONBLOCK keeps the open from waiting, for
    // example on a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<JournalContents> contents;
    struct stat st {};
    // A live run holds its journal; its records are not ours to read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLongestJournal &&
        ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        std::string text(std::size_t(st.st_size), '\0');
        std::size_t got = 0;
        // Reads up to the size fstat gave. EINTR retries, while an error or an early end stops and
        // cuts the text to what arrived; parseJournal trusts only whole lines.
        while (got < text.size()) {
            const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        text.resize(got);
        contents = parseJournal(text);
        if (contents)
            contents->fileName = journalNameOf(key, of);
    }
    ::close(fd);
    return contents;
}

void removeJournal(const std::string& folder, const std::string& key, JournalOf of, std::string_view operation)
{
    // With an operation given, a journal of another operation is left alone. One that cannot be
    // read falls through to deletion.
    if (!operation.empty()) {
        const std::optional<JournalContents> found = readJournal(folder, key, of);
        if (found && found->request.operation != operation)
            return;
    }
    const std::string path = pathOf(folder, key, of);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A link planted under the name is no journal of ours, but it must
        // not stand for one either.
        struct stat st {};
        // The open fails on a symbolic link because of O_NOFOLLOW. Only such a link is removed
        // here; any other failure leaves the name alone.
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(path.c_str());
        return;
    }
    struct stat opened {};
    struct stat named {};
    // Unlinks only when no live run holds the lock and the name still refers to the inode that was
    // opened, so a file swapped in after the open is left.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        ::unlink(path.c_str());
    ::close(fd);
}

RunJournal::RunJournal(const std::string& folder, const std::string& key, const JournalRequest& request, bool sync,
                       const std::string& shownPath, JournalOf of) :
    path_(pathOf(folder, key, of)), sync_(sync)
{
    // If a live run still holds the old journal, it stays, O_EXCL then fails, and this run goes
    // without a journal.
    removeJournal(folder, key, of);
    do
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        // Only a lack of descriptors or memory, or an I/O error, is thrown. Other failures leave
        // fd_ at -1, and record() then does nothing.
        if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == EIO)
            throwFileError(errno, shownPath);
        return; // a run without a journal is not offered for resuming
    }
    ::flock(fd_, LOCK_EX | LOCK_NB);
    try {
        // When append throws, it has already deleted the file and set fd_ to -1.
        append(makeRequestRecord(request));
    } catch (const FileError&) {
        // No room even for the journal: the pieces' own writes say so.
    }
}

RunJournal::RunJournal(const std::string& folder, const JournalContents& found, std::size_t keptPieces, bool sync) :
    path_(joinPath(folder, found.fileName)), sync_(sync)
{
    // There is no O_CREAT: the journal must still exist under the name it was read from.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0)
        throw FileError("Kestrix could not open " + quotedName(path_) + ".", errno, path_);
    struct stat st {};
    // If the exclusive lock is refused, another run is continuing this journal. A file that is not
    // regular is refused the same way.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw Refusal(found.request.operation == "join"
                          ? "Another run is continuing the join into this file.\r\rRetry when it has ended."
                          : "Another run is continuing the chop of these pieces.\r\rRetry when it has ended.");
    }
    // keptPieces is clamped to the records found. ends[kept] is the end of the last kept record,
    // so 0 keeps the request alone. The seek is needed because a descriptor opened without
    // O_APPEND starts at offset 0, and the next append would overwrite the request.
    const std::size_t kept = std::min(keptPieces, found.pieces.size());
    if (::ftruncate(fd_, off_t(found.ends.at(kept))) != 0 || ::lseek(fd_, 0, SEEK_END) < 0) {
        const int error = errno;
        // A journal that could not be cut back is deleted rather than left with records past the
        // resume point.
        remove();
        throw FileError("Kestrix could not write " + quotedName(path_) + ".", error, path_);
    }
}

RunJournal::~RunJournal()
{
    remove();
}

void RunJournal::append(const std::string& text)
{
    // writeFully's result is an error number, and 0 means all bytes were written.
    if (const int error = writeFully(fd_, text.data(), text.size())) {
        remove();
        throw FileError("Kestrix could not write " + quotedName(path_) + ".", error, path_);
    }
    // With sync_, the record is on the disk before this returns. A failed write or sync deletes
    // the journal, so no partial record is left to resume from.
    if (sync_ && ::fdatasync(fd_) != 0) {
        const int error = errno;
        remove();
        throw FileError("Kestrix could not write " + quotedName(path_) + ".", error, path_);
    }
}

void RunJournal::record(const JournalPiece& piece)
{
    record(std::vector<JournalPiece>{piece});
}

void RunJournal::record(const std::vector<JournalPiece>& pieces)
{
    // Recording does nothing without a journal, whether the start failed or an earlier write
    // removed it.
    if (fd_ < 0 || pieces.empty())
        return;
    std::string text;
    // All records go into one string, so a batch costs one write and at most one fdatasync.
    for (const JournalPiece& piece : pieces)
        text += makePieceRecord(piece);
    try {
        append(text);
    } catch (const FileError&) {
        // The journal is gone then: the run goes on, only not resumable.
    }
}

void RunJournal::remove() noexcept
{
    if (fd_ < 0)
        return;
    struct stat opened {};
    struct stat named {};
    // This is the same identity check as removeJournal. The descriptor is closed either way and
    // fd_ set to -1, so a second call does nothing.
    if (::fstat(fd_, &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino)
        ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

} // namespace kestrix
