// Reading a drawing from its file: the structure is looked at in small reads first, so that a
// file that is no drawing, or far larger than the drawing in it, costs no more memory than its
// first page.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/dwg/DwgFile.h"
#include "platform/dwg/DwgSentinels.h"

namespace dwg {

namespace {

// The fixed header of every release read here ends within this; a file no longer is read whole
// at once.
constexpr size_t kFirstRead = 4096;
// How much larger than its structure a file may be before it is refused: twice what the
// structure points at, and a megabyte more for small drawings with slack after them.
constexpr uint64_t kSlack = uint64_t{1} << 20;

uint32_t LE32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The object map's pages: the highest object offset they give, and where the map ends.
struct MapExtent {
    uint64_t end = 0;
    bool anyObject = false;
    uint64_t highestObject = 0;
};

MapExtent WalkObjectMap(const ByteSource& src, uint64_t offset, uint64_t locSize) {
    const uint64_t n = src.size;
    MapExtent out;
    out.end = offset;
    const uint64_t end = locSize && locSize < n - offset ? offset + locSize : n;
    std::vector<uint8_t> page;
    uint64_t pos = offset;
    while (pos + 2 <= end) {
        uint8_t head[2];
        if (!src.readAt(pos, head, 2))
            break;
        const uint64_t s = uint64_t{head[0]} << 8 | head[1];
        if (s < 2 || pos + s + 2 > n)
            break;
        out.end = pos + s + 2;
        if (s == 2)
            break;
        page.resize(s - 2);
        if (!src.readAt(pos + 2, page.data(), page.size()))
            break;
        // (handle delta, signed offset delta) pairs of modular numbers, as the decoder reads them
        const uint8_t* p = page.data();
        const uint8_t* const pe = p + page.size();
        auto modular = [&](bool isSigned, uint64_t& mag, bool& neg) {
            mag = 0;
            neg = false;
            for (int k = 0; k < 9 && p < pe; ++k) {
                const uint8_t b = *p++;
                if (b & 0x80) {
                    mag |= static_cast<uint64_t>(b & 0x7F) << (7 * k);
                    continue;
                }
                if (isSigned) {
                    neg = (b & 0x40) != 0;
                    mag |= static_cast<uint64_t>(b & 0x3F) << (7 * k);
                } else {
                    mag |= static_cast<uint64_t>(b) << (7 * k);
                }
                return true;
            }
            return false;
        };
        int64_t off = 0;
        const auto size = static_cast<int64_t>(n);
        bool outside = false;
        while (p < pe) {
            uint64_t dh, mag;
            bool neg, ignored;
            if (!modular(false, dh, ignored) || !modular(true, mag, neg))
                break;
            if (mag >= static_cast<uint64_t>(size)) {
                outside = true;
                break;
            }
            const int64_t doff = neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
            if (off + doff < 0 || off + doff >= size) {
                outside = true;
                break;
            }
            off += doff;
            out.anyObject = true;
            out.highestObject = std::max(out.highestObject, static_cast<uint64_t>(off));
        }
        if (outside)
            break; // the decoder stops there too
        pos += s + 2;
    }
    return out;
}

// Where the object at `offset` ends (its size, data and checksum); `offset` when unreadable.
uint64_t ObjectEnd(const ByteSource& src, uint64_t offset) {
    uint8_t buf[8] = {};
    const size_t len = static_cast<size_t>(std::min<uint64_t>(sizeof buf, src.size - offset));
    if (!src.readAt(offset, buf, len))
        return offset;
    BitReader r(buf, len);
    const uint64_t size = r.MS();
    if (r.Failed())
        return offset;
    const uint64_t end = offset + r.Position() / 8 + size + 2;
    return end <= src.size ? end : offset;
}

} // namespace

Status DwgFile::Read(const ByteSource& src) {
    m_errors.clear();
    m_versionString.clear();
    const uint64_t n = src.size;
    try {
        std::vector<uint8_t> first(static_cast<size_t>(std::min<uint64_t>(n, kFirstRead)));
        if (!first.empty() && !src.readAt(0, first.data(), first.size()))
            return Status::cannotOpen;
        if (first.size() == n)
            return Load(std::move(first));
        // The version string and the fixed header decide before anything else is read.
        m_bytes = std::move(first);
        const Status s = ReadFileHeader();
        const uint64_t headerEnd = 0x19 + 9 * uint64_t{m_locators.size()} + 2 + 16;
        first = std::move(m_bytes);
        m_bytes.clear();
        if (s != Status::ok)
            return s;

        // What the sections the decoder reads and the objects of the map take.
        uint64_t needed = headerEnd;
        uint64_t highestObject = 0;
        bool anyObject = false;
        for (const Locator& l : m_locators) {
            if (l.offset >= n)
                continue;
            if (l.number == 0 || l.number == 1) { // sentinel, size, data, checksum, sentinel
                uint8_t head[20];
                if (n - l.offset >= sizeof head && src.readAt(l.offset, head, sizeof head)) {
                    const uint64_t end = uint64_t{l.offset} + 38 + LE32(head + 16);
                    if (end <= n)
                        needed = std::max(needed, end);
                }
            } else if (l.number == 2) {
                const MapExtent map = WalkObjectMap(src, l.offset, l.size);
                needed = std::max(needed, map.end);
                if (map.anyObject) {
                    anyObject = true;
                    highestObject = std::max(highestObject, map.highestObject);
                }
            } else if (uint64_t{l.offset} + l.size <= n) { // the template and the others
                needed = std::max(needed, uint64_t{l.offset} + l.size);
            }
        }
        // The preview, which other readers take from the same file: sentinel, size, entries
        // and data, sentinel.
        const uint64_t imageAt = LE32(first.data() + 0x0D);
        if (imageAt < n && n - imageAt >= 20) {
            uint8_t head[20];
            if (src.readAt(imageAt, head, sizeof head) &&
                std::memcmp(head, kImageStart, 16) == 0) {
                const uint64_t end = imageAt + 20 + LE32(head + 16) + 16;
                if (end <= n)
                    needed = std::max(needed, end);
            }
        }
        if (anyObject)
            needed = std::max(needed, ObjectEnd(src, highestObject));
        if (n - needed > std::max(needed, kSlack)) {
            Error("the file is " + std::to_string(n) + " bytes, far more than the " +
                  std::to_string(needed) + " bytes its sections and objects take");
            return Status::damaged;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        if (!src.readAt(0, bytes.data(), bytes.size()))
            return Status::cannotOpen;
        return Load(std::move(bytes));
    } catch (const std::bad_alloc&) {
        m_bytes.clear();
        Error("not enough memory to read the drawing");
        return Status::cannotOpen;
    }
}

Status DwgFile::Open(const std::string& path) {
    // Only plain files: a folder reports a size of 2^63 - 1 and a pipe never ends.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Status::cannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return Status::cannotOpen;
    }
    ByteSource src;
    src.size = static_cast<uint64_t>(st.st_size);
    src.readAt = [fd](uint64_t offset, uint8_t* out, size_t len) {
        while (len > 0) {
            const ssize_t got = ::pread(fd, out, std::min<size_t>(len, size_t{1} << 30),
                                        static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false; // an error, or a file that shrank while read
            out += got;
            offset += static_cast<uint64_t>(got);
            len -= static_cast<size_t>(got);
        }
        return true;
    };
    const Status s = Read(src);
    ::close(fd);
    return s;
}

} // namespace dwg
