// Reading only a drawing's header variables and viewport table from its file: the fixed
// header, the header-variables section, the object map and the viewport objects, each read
// when it is reached, so that a caller that wants a drawing's dates and views reads a few
// kilobytes of it instead of the whole file. The checks are the whole read's, on the same
// bytes, so that both accept and refuse the same files.
#include <algorithm>
#include <cstring>

#include "platform/dwg/DwgFile.h"

namespace dwg {

namespace {

uint32_t LE32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The fixed header's bytes at most: version to code page, 16 locators, checksum, sentinel.
constexpr size_t kFixedHeaderMost = 0x19 + 9 * 16 + 2 + 16;
// The object map is read in windows of this, so that a map of many pages costs few reads.
constexpr size_t kMapWindow = 64 * 1024;
// An object is read with this many bytes at once: a table record is smaller, so one read
// gives its size and all of it.
constexpr size_t kObjectWindow = 1024;

// Clears the source when the read ends, however it ends.
struct SourceScope {
    const ByteSource*& source;
    std::vector<uint8_t>& piece;
    ~SourceScope() {
        source = nullptr;
        std::vector<uint8_t>().swap(piece);
    }
};

} // namespace

const uint8_t* DwgFile::ObjectBytes(size_t offset, size_t& available) {
    available = 0;
    if (!m_source) {
        if (offset >= m_bytes.size())
            return nullptr;
        available = m_bytes.size() - offset;
        return m_bytes.data() + offset;
    }
    const uint64_t n = m_source->size;
    if (offset >= n)
        return nullptr;
    const uint64_t left = n - offset; // what the file holds from the object on
    // The bytes the object takes with its checksum, from its first bytes; 0 when the file
    // cannot hold it.
    auto extent = [left](const uint8_t* p, size_t len) -> uint64_t {
        BitReader r(p, std::min<size_t>(8, len));
        const uint32_t size = r.MS();
        const uint64_t dataAt = r.Position() / 8;
        if (r.Failed() || size > left - dataAt || left - dataAt - size < 2)
            return 0;
        return dataAt + size + 2;
    };
    // Table records lie close together: the one read last often holds the next one too.
    if (offset >= m_pieceAt && offset - m_pieceAt < m_piece.size()) {
        const uint8_t* p = m_piece.data() + (offset - m_pieceAt);
        const size_t inWindow = m_piece.size() - (offset - m_pieceAt);
        const uint64_t need = extent(p, inWindow);
        if (inWindow >= std::min<uint64_t>(8, left) && need && need <= inWindow) {
            available = static_cast<size_t>(need);
            return p;
        }
    }
    size_t window = static_cast<size_t>(std::min<uint64_t>(kObjectWindow, left));
    // Within the file's first bytes (kept in memory) look at those first.
    if (offset + 8 <= m_frontSize)
        window = std::min(window, m_frontSize - offset);
    m_pieceAt = offset;
    m_piece.resize(window);
    if (!m_source->readAt(offset, m_piece.data(), window)) {
        m_piece.clear();
        return nullptr;
    }
    // An object the file cannot hold: its first bytes, which the caller refuses as it would
    // in the whole file.
    const uint64_t need = extent(m_piece.data(), window);
    const size_t want = need ? static_cast<size_t>(need) : window;
    if (want > window) {
        m_piece.resize(want);
        if (!m_source->readAt(offset + window, m_piece.data() + window, want - window)) {
            m_piece.clear();
            return nullptr;
        }
    }
    available = want;
    return m_piece.data();
}

Status DwgFile::ReadHeaderAndViewports(const ByteSource& file, std::vector<uint8_t> first) {
    // What lies in the first bytes (in release 13 and 14 files often the header variables) is
    // taken from them, not read again.
    const std::vector<uint8_t> front = std::move(first);
    ByteSource src;
    src.size = file.size;
    src.readAt = [&](uint64_t offset, uint8_t* out, size_t len) {
        if (offset <= front.size() && len <= front.size() - offset) {
            std::memcpy(out, front.data() + offset, len);
            return true;
        }
        return file.readAt(offset, out, len);
    };
    const uint64_t n = src.size;
    // The fixed header looks at its first bytes alone (its size tests too go no further).
    m_bytes.assign(front.begin(), front.begin() + long(std::min(front.size(), kFixedHeaderMost)));
    if (const Status s = ReadFileHeader(); s != Status::ok)
        return s;
    const Locator* header = LocatorOf(0);
    const Locator* map = LocatorOf(2);
    const Locator* tmpl = LocatorOf(4);
    if (!header || !map)
        return Status::damaged;

    // The header variables: sentinel, size, data, checksum, sentinel; read with the 4 KiB
    // that hold them in every real drawing, the rest when they are more.
    if (header->offset > n || n - header->offset < 16 + 4 + 2 + 16)
        return Status::damaged;
    // The locator's size is the section's in every sound file: read that much at once.
    const uint64_t inFront = header->offset < front.size() ? front.size() - header->offset : 0;
    const uint64_t guess = header->size >= 38 && header->size <= kMapWindow ? header->size : 4096;
    const size_t window = static_cast<size_t>(
        inFront >= 20 ? inFront : std::min<uint64_t>(guess, n - header->offset));
    m_bytes.resize(window);
    if (!src.readAt(header->offset, m_bytes.data(), window))
        return Status::cannotOpen;
    const uint64_t size = LE32(m_bytes.data() + 16);
    // A size the file cannot hold: the first bytes alone, which the section's check refuses.
    const uint64_t sectionLen = size <= n - header->offset - 38 ? 38 + size : 20;
    if (sectionLen > window) {
        m_bytes.resize(static_cast<size_t>(sectionLen));
        if (!src.readAt(header->offset + window, m_bytes.data() + window, m_bytes.size() - window))
            return Status::cannotOpen;
    }
    m_bytes.resize(static_cast<size_t>(sectionLen));
    if (const Status s = ReadHeaderSection(0, header->size); s != Status::ok)
        return s;

    // The measurement, after the template's description.
    if (tmpl && tmpl->size >= 4 && tmpl->offset <= n && n - tmpl->offset >= tmpl->size) {
        // Read whole when small (it is a description and a number), else its two places.
        std::vector<uint8_t> t(std::min<size_t>(tmpl->size, 256));
        if (src.readAt(tmpl->offset, t.data(), t.size())) {
            const uint64_t descLen = uint64_t{t[0]} | uint64_t{t[1]} << 8;
            uint8_t value[2];
            if (descLen + 4 <= tmpl->size &&
                (descLen + 4 <= t.size() ? (std::memcpy(value, &t[2 + descLen], 2), true)
                                         : src.readAt(tmpl->offset + 2 + descLen, value, 2)))
                m_header.measurement = static_cast<int16_t>(value[0] | value[1] << 8);
        }
    }

    // The object map's pages, as far as the decoder walks them.
    if (map->offset >= n)
        return Status::damaged;
    const uint64_t mapEnd = map->size ? std::min<uint64_t>(n, uint64_t{map->offset} + map->size) : n;
    std::vector<uint8_t> pages;
    // The locator's size is the map's in every sound file: read that much first, and more (in
    // growing windows) only when its pages go on past it.
    const uint64_t firstWindow = map->size ? map->size : kMapWindow;
    auto have = [&](uint64_t bytes) { // the map's first `bytes` bytes in `pages`
        if (bytes <= pages.size())
            return true;
        const uint64_t grow =
            std::max<uint64_t>(bytes - pages.size(), pages.empty() ? firstWindow : pages.size());
        const size_t from = pages.size();
        pages.resize(static_cast<size_t>(
            std::min<uint64_t>(from + grow, n - map->offset)));
        if (pages.size() < bytes || !src.readAt(map->offset + from, pages.data() + from,
                                                pages.size() - from)) {
            pages.resize(from);
            return false;
        }
        return true;
    };
    uint64_t pos = 0, reach = 0;
    while (map->offset + pos + 2 <= mapEnd) {
        if (!have(pos + 2))
            return Status::cannotOpen;
        reach = pos + 2;
        const uint64_t s = uint64_t{pages[pos]} << 8 | pages[pos + 1];
        if (s < 2 || map->offset + pos + s + 2 > n)
            break;
        if (!have(pos + s + 2))
            return Status::cannotOpen;
        reach = pos + s + 2;
        if (s == 2)
            break;
        pos += s + 2;
    }
    pages.resize(static_cast<size_t>(reach));
    m_bytes = std::move(pages);
    const Status ms = ReadObjectMap(0, map->size, map->offset, n);
    std::vector<uint8_t>().swap(m_bytes);
    if (ms != Status::ok)
        return ms;
    m_decodeBudget = 16 * m_map.size() + 1024;

    // The viewport table, object by object.
    m_source = &src;
    m_frontSize = front.size();
    m_pieceAt = 0;
    m_piece.clear();
    SourceScope scope{m_source, m_piece};
    ReadTables(true);
    return Status::ok;
}

} // namespace dwg
