// Reading a drawing from its file: the structure is looked at in small reads first, so that a
// file that is no drawing, or far larger than the drawing in it, costs no more memory than its
// first page. "The drawing in it" is the bytes its sections and objects cover, not how far out
// they reach: a section or object placed near the end of a huge file covers only itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "platform/dwg/DwgFile.h"
#include "platform/dwg/DwgSentinels.h"

namespace dwg {

namespace {

// The fixed header of every release read here ends within this; a file no longer is read whole
// at once.
constexpr size_t kFirstRead = 4096;
// How much larger than its structure a file may be before it is refused: twice what the
// structure covers, and a megabyte more for small drawings with slack after them.
constexpr uint64_t kSlack = uint64_t{1} << 20;
// Object sizes are read in windows of this, so that objects stored one after the other (as in
// every sound drawing) cost one read per window, not one per object.
constexpr size_t kObjectWindow = 64 * 1024;

bool FarLarger(uint64_t fileSize, uint64_t covered) {
    return fileSize - std::min(fileSize, covered) > std::max(covered, kSlack);
}

struct Range {
    uint64_t begin, end;
};

// Bytes covered by the ranges, each counted once.
uint64_t Covered(std::vector<Range> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    uint64_t total = 0, reach = 0;
    for (const Range& r : ranges) {
        const uint64_t from = std::max(r.begin, reach);
        if (r.end > from) {
            total += r.end - from;
            reach = r.end;
        }
    }
    return total;
}

uint32_t LE32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The object map's pages: the object offsets they give, and where the map ends.
struct MapExtent {
    uint64_t end = 0;
    std::vector<uint64_t> objects;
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
            out.objects.push_back(static_cast<uint64_t>(off));
        }
        if (outside)
            break; // the decoder stops there too
        pos += s + 2;
    }
    return out;
}

// Where the object at `at` ends (its size, data and checksum), read from `window` (the file's
// bytes from `windowAt` on); `at` when unreadable.
uint64_t ObjectEnd(const std::vector<uint8_t>& window, uint64_t windowAt, uint64_t at,
                   uint64_t fileSize) {
    const size_t from = static_cast<size_t>(at - windowAt);
    BitReader r(window.data() + from, std::min<size_t>(8, window.size() - from));
    const uint64_t size = r.MS();
    if (r.Failed())
        return at;
    const uint64_t end = at + r.Position() / 8 + size + 2;
    return end <= fileSize ? end : at;
}

// Adds the objects' ranges to `ranges`, reading their sizes window by window; stops early, true,
// once `enough` says the bytes covered so far suffice.
bool AddObjects(const ByteSource& src, std::vector<uint64_t> objects, std::vector<Range>& ranges,
                const std::function<bool(uint64_t)>& enough) {
    std::sort(objects.begin(), objects.end());
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    std::vector<uint8_t> window;
    uint64_t windowAt = 0;
    uint64_t covered = 0, reach = 0; // of the objects alone, sorted by offset
    for (const uint64_t at : objects) {
        const uint64_t headEnd = std::min(at + 8, src.size);
        if (window.empty() || at < windowAt || headEnd > windowAt + window.size()) {
            windowAt = at;
            window.resize(static_cast<size_t>(std::min<uint64_t>(kObjectWindow, src.size - at)));
            if (!src.readAt(windowAt, window.data(), window.size())) {
                window.clear();
                continue;
            }
        }
        const uint64_t end = ObjectEnd(window, windowAt, at, src.size);
        if (end == at)
            continue;
        ranges.push_back({at, end});
        if (end > std::max(at, reach)) {
            covered += end - std::max(at, reach);
            reach = end;
        }
        if (enough(covered))
            return true;
    }
    return false;
}

Status ReadWhole(DwgFile& file, const ByteSource& src) {
    std::vector<uint8_t> bytes(static_cast<size_t>(src.size));
    if (!src.readAt(0, bytes.data(), bytes.size()))
        return Status::cannotOpen;
    return file.Load(std::move(bytes));
}

} // namespace

Status DwgFile::Read(const ByteSource& src, Scope scope) {
    m_errors.clear();
    m_versionString.clear();
    const uint64_t n = src.size;
    try {
        std::vector<uint8_t> first(static_cast<size_t>(std::min<uint64_t>(n, kFirstRead)));
        if (!first.empty() && !src.readAt(0, first.data(), first.size()))
            return Status::cannotOpen;
        if (first.size() == n)
            return scope == Scope::all ? Load(std::move(first))
                                       : ReadHeaderAndViewports(src, std::move(first));
        // The version string and the fixed header decide before anything else is read.
        m_bytes = std::move(first);
        const Status s = ReadFileHeader();
        const uint64_t headerEnd = 0x19 + 9 * uint64_t{m_locators.size()} + 2 + 16;
        first = std::move(m_bytes);
        m_bytes.clear();
        if (s != Status::ok)
            return s;
        if (!FarLarger(n, 0))
            return scope == Scope::all ? ReadWhole(*this, src)
                                       : ReadHeaderAndViewports(src, std::move(first));

        // What the sections the decoder reads and the objects of the map cover.
        std::vector<Range> ranges{{0, headerEnd}};
        std::vector<uint64_t> objects;
        for (const Locator& l : m_locators) {
            if (l.offset >= n)
                continue;
            if (l.number == 0 || l.number == 1) { // sentinel, size, data, checksum, sentinel
                uint8_t head[20];
                if (n - l.offset >= sizeof head && src.readAt(l.offset, head, sizeof head)) {
                    const uint64_t end = uint64_t{l.offset} + 38 + LE32(head + 16);
                    if (end <= n)
                        ranges.push_back({l.offset, end});
                }
            } else if (l.number == 2) {
                MapExtent map = WalkObjectMap(src, l.offset, l.size);
                ranges.push_back({l.offset, map.end});
                if (objects.empty())
                    objects = std::move(map.objects);
                else
                    objects.insert(objects.end(), map.objects.begin(), map.objects.end());
            } else if (uint64_t{l.offset} + l.size <= n) { // the template and the others
                ranges.push_back({l.offset, uint64_t{l.offset} + l.size});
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
                    ranges.push_back({imageAt, end});
            }
        }
        // The objects are looked at only when the sections alone do not account for the file,
        // and only until they do.
        uint64_t covered = Covered(ranges);
        bool refused = FarLarger(n, covered);
        if (refused) {
            const uint64_t sections = covered;
            refused = !AddObjects(src, std::move(objects), ranges, [&](uint64_t objs) {
                return !FarLarger(n, std::max(sections, objs));
            });
            if (refused) {
                covered = Covered(std::move(ranges));
                refused = FarLarger(n, covered);
            }
        }
        if (refused) {
            Error("the file is " + std::to_string(n) + " bytes, far more than the " +
                  std::to_string(covered) + " bytes its sections and objects take");
            return Status::damaged;
        }
        if (scope == Scope::headerAndViewports)
            return ReadHeaderAndViewports(src, std::move(first));
        return ReadWhole(*this, src);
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
