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

// The object map is read in windows of this, so that a map of many pages costs few reads.
constexpr size_t kMapWindow = 64 * 1024;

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
    const size_t headLen = static_cast<size_t>(std::min<uint64_t>(8, n - offset));
    uint8_t head[8] = {};
    if (!m_source->readAt(offset, head, headLen))
        return nullptr;
    BitReader r(head, headLen);
    const uint32_t size = r.MS();
    const uint64_t dataAt = r.Position() / 8;
    const uint64_t left = n - offset; // what the file holds from the object on
    // An object the file cannot hold: its first bytes, which the caller refuses as it would
    // in the whole file.
    size_t want = headLen;
    if (!r.Failed() && size <= left - dataAt && left - dataAt - size >= 2)
        want = static_cast<size_t>(dataAt + size + 2);
    m_piece.resize(want);
    if (want > headLen && !m_source->readAt(offset, m_piece.data(), want))
        return nullptr;
    if (want == headLen)
        std::memcpy(m_piece.data(), head, headLen);
    available = want;
    return m_piece.data();
}

Status DwgFile::ReadHeaderAndViewports(const ByteSource& src, std::vector<uint8_t> first) {
    const uint64_t n = src.size;
    m_bytes = std::move(first);
    if (const Status s = ReadFileHeader(); s != Status::ok)
        return s;
    const Locator* header = nullptr;
    const Locator* map = nullptr;
    const Locator* tmpl = nullptr;
    for (const auto& l : m_locators) {
        if (l.number == 0)
            header = &l;
        else if (l.number == 2)
            map = &l;
        else if (l.number == 4)
            tmpl = &l;
    }
    if (!header || !map)
        return Status::damaged;

    // The header variables: sentinel, size, data, checksum, sentinel.
    if (header->offset > n || n - header->offset < 16 + 4 + 2 + 16)
        return Status::damaged;
    uint8_t head[20];
    if (!src.readAt(header->offset, head, sizeof head))
        return Status::cannotOpen;
    const uint64_t size = LE32(head + 16);
    // A size the file cannot hold: the first bytes alone, which the section's check refuses.
    const uint64_t sectionLen =
        size <= n - header->offset - 38 ? 38 + size : sizeof head;
    m_bytes.resize(static_cast<size_t>(sectionLen));
    if (!src.readAt(header->offset, m_bytes.data(), m_bytes.size()))
        return Status::cannotOpen;
    if (const Status s = ReadHeaderSection(0, header->size); s != Status::ok)
        return s;

    // The measurement, after the template's description.
    if (tmpl && tmpl->size >= 4 && tmpl->offset <= n && n - tmpl->offset >= tmpl->size) {
        uint8_t len[2];
        if (src.readAt(tmpl->offset, len, 2)) {
            const uint64_t descLen = uint64_t{len[0]} | uint64_t{len[1]} << 8;
            uint8_t value[2];
            if (descLen + 4 <= tmpl->size && src.readAt(tmpl->offset + 2 + descLen, value, 2))
                m_header.measurement = static_cast<int16_t>(value[0] | value[1] << 8);
        }
    }

    // The object map's pages, as far as the decoder walks them.
    if (map->offset >= n)
        return Status::damaged;
    const uint64_t mapEnd = map->size ? std::min<uint64_t>(n, uint64_t{map->offset} + map->size) : n;
    std::vector<uint8_t> pages;
    auto have = [&](uint64_t bytes) { // the map's first `bytes` bytes in `pages`
        if (bytes <= pages.size())
            return true;
        const uint64_t grow = std::max<uint64_t>(bytes - pages.size(), kMapWindow);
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
    SourceScope scope{m_source, m_piece};
    ReadTables(true);
    return Status::ok;
}

} // namespace dwg
