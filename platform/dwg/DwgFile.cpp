/*
 * Turns the bytes of an R13, R14 or R2000 drawing into header variables, classes, a
 * handle-to-offset map and symbol tables. Load drives the order: the file header gives the section
 * locators, the sections fill m_header, m_classes and m_map, and ReadTables then opens records
 * through them. OpenObject is the common step for a single object: it finds the handle in the
 * sorted m_map, checks the frame, and leaves one bit reader on the data and another on the
 * handles. Damage to a vital section ends the load with a Status, while smaller damage is added to
 * m_errors and reading goes on.
 */
#include "platform/dwg/DwgFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/dwg/DwgHeaderVars.h"
#include "platform/dwg/DwgSentinels.h"
#include "platform/dwg/DwgObject.h"

namespace dwg {

namespace {

// Assembles the value byte by byte, so neither host byte order nor alignment matters. The caller
// must have checked that four bytes are there. Bytes 26 01 00 00 (hex) give 0x126, which is 294.
uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t ReadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Sixteen digits and the closing zero are the longest result for 64 bits, so the 24-byte buffer
// cannot truncate.
std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
    return buf;
}

} // namespace

const char* StatusText(Status s) {
    switch (s) {
    case Status::ok:
        return "ok";
    case Status::cannotOpen:
        return "cannot open the file";
    case Status::notDrawing:
        return "not a drawing file";
    case Status::unsupportedVersion:
        return "drawing of a release this reader does not read";
    case Status::damaged:
        return "damaged drawing file";
    }
    // Reached only by a value outside the cases above, such as a number cast to Status.
    return "?";
}

DwgFile::DwgFile() = default;
DwgFile::~DwgFile() = default;

void DwgFile::Error(std::string text) {
    // A damaged file could report the same fault for every object; keep the list readable.
    if (m_errors.size() < 1000)
        m_errors.push_back(std::move(text));
}

// Takes over the bytes and reads the sections in order of dependence. The header variables and the
// object map must succeed; classes, template and single table records may be damaged or absent and
// the result is still ok, with the details in m_errors.
Status DwgFile::Load(std::vector<uint8_t> bytes) {
    m_bytes = std::move(bytes);
    m_errors.clear();
    const Status s = ReadFileHeader();
    if (s != Status::ok)
        return s;
    // Sections are found by the number stored in their locator: 0 header variables, 1 classes, 2
    // object map, 4 template. Without 0 or 2 no object can be reached, so only those two are
    // required.
    const Locator* header = LocatorOf(0);
    const Locator* classes = LocatorOf(1);
    const Locator* map = LocatorOf(2);
    const Locator* tmpl = LocatorOf(4);
    if (!header || !map)
        return Status::damaged;
    if (Status hs = ReadHeaderSection(header->offset, header->size); hs != Status::ok)
        return hs;
    // Must come before any object is opened: IsEntityType looks in m_classes, and its answer
    // decides how OpenObject parses the start of an object.
    if (classes)
        ReadClasses(classes->offset, classes->size);
    if (Status ms = ReadObjectMap(map->offset, map->size); ms != Status::ok)
        return ms;
    // Runs after the header section because it writes its value into m_header.
    if (tmpl)
        ReadTemplate(tmpl->offset, tmpl->size);
    // Sets the allowance that SpendDecode counts down. It grows with the map: 100 objects give 16
    // * 100 + 1024 = 2624.
    m_decodeBudget = 16 * m_map.size() + 1024;
    // Needs the finished map to look handles up. It only reports, so a dangling header handle does
    // not stop the tables from being read.
    CheckHeaderHandles();
    ReadTables();
    return Status::ok;
}

// Checks the fixed start of the file, then the locator table, and stores the locators only when
// length, checksum and end sentinel all agree. The version is judged before the remaining length,
// so a short file of another release gives unsupportedVersion, not damaged.
Status DwgFile::ReadFileHeader() {
    const size_t n = m_bytes.size();
    if (n < 6)
        return Status::notDrawing;
    m_versionString.assign(reinterpret_cast<const char*>(m_bytes.data()), 6);
    if (m_versionString.compare(0, 2, "AC") != 0)
        return Status::notDrawing;
    if (m_versionString == "AC1012")
        m_version = Version::R13;
    else if (m_versionString == "AC1014")
        m_version = Version::R14;
    else if (m_versionString == "AC1015")
        m_version = Version::R2000;
    else
        return Status::unsupportedVersion;
    // The fixed part is 0x19 = 25 bytes; the locator count in its last four bytes is read below.
    if (n < 0x19)
        return Status::damaged;
    m_codePage = ReadLE16(&m_bytes[0x13]);
    const uint32_t count = ReadLE32(&m_bytes[0x15]);
    // The limit is tested before count is used in a size, which keeps the table between 27 and 144
    // bytes.
    if (count < 3 || count > 16)
        return Status::damaged;
    // Each locator takes 9 bytes. With 6 of them the checksum lies at 25 + 54 = 79, and the file
    // needs at least 79 + 2 + 16 = 97 bytes to hold it and the sentinel.
    const size_t crcAt = 0x19 + 9 * size_t{count};
    if (n < crcAt + 2 + 16)
        return Status::damaged;
    if (Crc16(kCrcSeed, m_bytes.data(), crcAt) != ReadLE16(&m_bytes[crcAt]))
        return Status::damaged;
    if (std::memcmp(&m_bytes[crcAt + 2], kFileHeaderEnd, 16) != 0)
        return Status::damaged;
    m_locators.clear();
    for (uint32_t i = 0; i < count; ++i) {
        // A locator is a number byte, a 4-byte offset and a 4-byte size. Offset and size are
        // stored unchecked here; each section reader compares them with the file length before
        // use.
        const uint8_t* p = &m_bytes[0x19 + 9 * size_t{i}];
        m_locators.push_back({p[0], ReadLE32(p + 1), ReadLE32(p + 5)});
    }
    return Status::ok;
}

// The section is a 16-byte start sentinel, a 4-byte data size, the data, a 2-byte checksum and a
// 16-byte end sentinel, so 38 bytes surround the data. Any break in this frame is fatal, except a
// locator size that disagrees.
Status DwgFile::ReadHeaderSection(size_t offset, size_t locSize) {
    const size_t n = m_bytes.size();
    // Written as a subtraction after offset > n is ruled out, so that a huge offset cannot wrap
    // round. The size test below relies on this one: its right side cannot go below zero.
    if (offset > n || n - offset < 16 + 4 + 2 + 16)
        return Status::damaged;
    if (std::memcmp(&m_bytes[offset], kHeaderStart, 16) != 0)
        return Status::damaged;
    const size_t size = ReadLE32(&m_bytes[offset + 16]);
    if (size > n - offset - (16 + 4 + 2 + 16))
        return Status::damaged;
    // Data of 500 bytes should come with a locator size of 538. A difference is only reported,
    // since the size stored in the section is the one used and the checksum covers it.
    if (locSize != size + 38)
        Error("header section: locator size " + std::to_string(locSize) +
              " does not match its data size " + std::to_string(size));
    const uint8_t* data = &m_bytes[offset + 20];
    // The checksum starts at the size field, not at the data, hence the 4 extra bytes.
    if (Crc16(kCrcSeed, &m_bytes[offset + 16], 4 + size) != ReadLE16(data + size))
        return Status::damaged;
    if (std::memcmp(data + size + 2, kHeaderEnd, 16) != 0)
        return Status::damaged;
    BitReader r(data, size);
    if (!ReadHeaderVariables(r, m_version, m_header))
        return Status::damaged;
    return Status::ok;
}

// Same frame as the header section, but failure is never fatal. A bad start or size leaves
// m_classes as it was; a bad checksum or end sentinel is reported and the classes are still read.
void DwgFile::ReadClasses(size_t offset, size_t locSize) {
    const size_t n = m_bytes.size();
    if (offset > n || n - offset < 16 + 4 + 2 + 16 ||
        std::memcmp(&m_bytes[offset], kClassesStart, 16) != 0) {
        Error("classes section: start sentinel missing");
        return;
    }
    const size_t size = ReadLE32(&m_bytes[offset + 16]);
    if (size > n - offset - (16 + 4 + 2 + 16)) {
        Error("classes section: size beyond the end of the file");
        return;
    }
    if (locSize != size + 38)
        Error("classes section: locator size " + std::to_string(locSize) +
              " does not match its data size " + std::to_string(size));
    const uint8_t* data = &m_bytes[offset + 20];
    if (Crc16(kCrcSeed, &m_bytes[offset + 16], 4 + size) != ReadLE16(data + size))
        Error("classes section: checksum mismatch");
    if (std::memcmp(data + size + 2, kClassesEnd, 16) != 0)
        Error("classes section: end sentinel missing");
    BitReader r(data, size);
    // The data is bit-packed and may end in padding, so a remainder of 8 bits or fewer is not
    // taken for another class. A class cut off by the end of the data is dropped by the Failed
    // test, and those before it stay.
    while (r.BitsLeft() > 8) {
        DwgClass c;
        c.number = r.BS();
        c.version = r.BS();
        c.appName = r.T();
        c.cppName = r.T();
        c.dxfName = r.T();
        c.wasZombie = r.B();
        c.itemClassId = r.BS();
        if (r.Failed())
            break;
        m_classes.push_back(std::move(c));
    }
}

// Appends the entries of a paged map to m_map and leaves it sorted by handle with no handle twice,
// as the binary search in OpenObject requires. base only shifts the positions named in messages.
// fileSize limits the object offsets, and 0 stands for the length of the loaded bytes.
Status DwgFile::ReadObjectMap(size_t offset, size_t locSize, uint64_t base, uint64_t fileSize) {
    const size_t n = m_bytes.size();
    if (fileSize == 0)
        fileSize = n;
    if (offset >= n)
        return Status::damaged;
    // A locator size of 0 lets the pages run to the end of the file; the closing page then ends
    // the loop.
    const size_t end = std::min(n, locSize ? offset + locSize : n);
    size_t pos = offset;
    bool lastSeen = false;
    // Handles only grow within a page; whether they also do from page to page (so that the
    // map needs no sorting and has no handle twice) is seen while they are read.
    bool ordered = std::is_sorted(m_map.begin(), m_map.end(),
                                  [](const auto& a, const auto& b) { return a.first <= b.first; });
    m_map.reserve(m_map.size() + (end - pos) / 4); // an entry takes 2 bytes or more, 4 in most
    while (pos + 2 <= end) {
        // Page sizes are stored high byte first, unlike the other sizes here. The size counts its
        // own two bytes but not the checksum: 07 F0 is 2032, and the next page starts 2034 bytes
        // on.
        const size_t s = size_t{m_bytes[pos]} << 8 | m_bytes[pos + 1];
        if (s < 2 || pos + s + 2 > n) {
            Error("object map: bad page size at " + std::to_string(base + pos));
            break;
        }
        const uint16_t stored = static_cast<uint16_t>(m_bytes[pos + s] << 8 | m_bytes[pos + s + 1]);
        // The page is still read after a mismatch; each entry has its own range check below.
        if (Crc16(kCrcSeed, &m_bytes[pos], s) != stored)
            Error("object map: page checksum mismatch at " + std::to_string(base + pos));
        // A page with nothing but its size field closes the map. Its checksum has been compared by
        // then.
        if (s == 2) {
            lastSeen = true;
            break;
        }
        // The map is byte-aligned: read its modular numbers straight from the bytes.
        const uint8_t* p = &m_bytes[pos + 2];
        const uint8_t* const pageEnd = &m_bytes[pos] + s;
        // Reads 7 bits per byte, lowest first, while the high bit is set. In a signed number the
        // last byte gives 0x40 to the sign and keeps 6 bits. Unsigned 85 02 is 5 + 2 * 128 = 261;
        // signed 85 42 is -261. Nine bytes fill at most 63 bits, so the shift stays in range. It
        // returns false if the page or the nine bytes end before a last byte is seen.
        auto modular = [&](bool isSigned, uint64_t& magnitude, bool& negative) {
            magnitude = 0;
            negative = false;
            for (int k = 0; k < 9 && p < pageEnd; ++k) {
                const uint8_t b = *p++;
                if (b & 0x80) {
                    magnitude |= static_cast<uint64_t>(b & 0x7F) << (7 * k);
                    continue;
                }
                if (isSigned) {
                    negative = (b & 0x40) != 0;
                    magnitude |= static_cast<uint64_t>(b & 0x3F) << (7 * k);
                } else {
                    magnitude |= static_cast<uint64_t>(b) << (7 * k);
                }
                return true;
            }
            return false;
        };
        // Entries are differences from the one before, and both totals restart with each page.
        // Damage in one page therefore does not shift the next.
        uint64_t handle = 0;
        int64_t off = 0;
        const auto size = static_cast<int64_t>(fileSize);
        while (p < pageEnd) {
            uint64_t dh, mag;
            bool neg, ignored;
            if (!modular(false, dh, ignored) || !modular(true, mag, neg))
                break;
            handle += dh;
            // Both totals stay within the file, so they cannot overflow.
            const int64_t doff =
                mag >= static_cast<uint64_t>(size)
                    ? size
                    : (neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag));
            // A magnitude of size or more was cut to size above, so it fails here. In a file of
            // 1000 bytes with off at 900, -50 gives 850, while +100 gives 1000 and is refused. The
            // rest of the page is given up, because later differences build on this one.
            if (doff <= -size || doff >= size || off + doff < 0 || off + doff >= size) {
                Error("object map: handle " + Hex(handle) + " points outside the file");
                break;
            }
            off += doff;
            // Compares with the last entry kept, which may come from an earlier page or call. An
            // equal handle also clears the flag, so that duplicates are removed below.
            if (!m_map.empty() && m_map.back().first >= handle)
                ordered = false;
            m_map.emplace_back(handle, static_cast<uint32_t>(off));
        }
        pos += s + 2;
    }
    if (!lastSeen)
        Error("object map: no closing page");
    if (!ordered) {
        const auto byHandle = [](const auto& a, const auto& b) { return a.first < b.first; };
        // The stable sort keeps equal handles in reading order and unique keeps the first of them:
        // if handle 5 was read at offset 100 and later at 300, 100 remains.
        std::stable_sort(m_map.begin(), m_map.end(), byHandle);
        m_map.erase(std::unique(m_map.begin(), m_map.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    m_map.end());
    }
    // Missing or broken pages are tolerated as long as one entry was found.
    if (m_map.empty())
        return Status::damaged;
    return Status::ok;
}

// Reads a 2-byte text length, skips the text and takes the 2-byte value after it. If the lengths
// do not fit, it returns without a message and the measurement already in m_header stays.
void DwgFile::ReadTemplate(size_t offset, size_t size) {
    if (size < 4 || offset > m_bytes.size() || m_bytes.size() - offset < size)
        return;
    const size_t descLen = ReadLE16(&m_bytes[offset]);
    // The 4 covers the length field and the value: a text of 10 bytes needs a section of at least
    // 14.
    if (descLen + 4 > size)
        return;
    m_header.measurement = static_cast<int16_t>(ReadLE16(&m_bytes[offset + 2 + descLen]));
}

// For class numbers the stored number decides; only if no class carries it is the number taken as
// a position in the list, counted from kFirstClassNumber. OpenObject depends on the answer, since
// entities have extra fields.
bool DwgFile::IsEntityType(ObjectType type) const {
    const uint16_t n = TypeNumber(type);
    if (n >= kFirstClassNumber) {
        for (const auto& c : m_classes)
            if (c.number == n)
                return c.itemClassId == kEntityClassId;
        const size_t idx = n - kFirstClassNumber;
        return idx < m_classes.size() && m_classes[idx].itemClassId == kEntityClassId;
    }
    return IsFixedEntityType(type);
}

// Names a class only by its stored number, without the fallback to list position. Unknown classes
// and types get a name made from the number, so the result still tells them apart.
std::string DwgFile::KindName(ObjectType type) const {
    const uint16_t n = TypeNumber(type);
    if (n >= kFirstClassNumber) {
        for (const auto& c : m_classes)
            if (c.number == n)
                return c.dxfName;
        return "CLASS_" + std::to_string(n);
    }
    if (const char* name = TypeName(type))
        return name;
    return "TYPE_" + std::to_string(n);
}

// On success obj.data stands after the common fields and obj.hs at the first handle, ready for the
// type's own reader. A handle that is not in the map gives false without a message; the other
// failures are also reported.
bool DwgFile::OpenObject(Handle h, Object& obj) {
    const auto it = std::lower_bound(m_map.begin(), m_map.end(), h,
                                     [](const auto& e, Handle v) { return e.first < v; });
    if (it == m_map.end() || it->first != h)
        return false;
    size_t n = 0; // the object's bytes to the end of the file
    const uint8_t* bytes = ObjectBytes(it->second, n);
    BitReader sizeReader(bytes, n);
    const uint32_t size = sizeReader.MS();
    const size_t dataAt = sizeReader.Position() / 8;
    // The stated size covers neither its own field nor the checksum, so two more bytes must follow
    // the data. Each subtraction is reached only when the test before it has shown that it cannot
    // wrap.
    if (!bytes || sizeReader.Failed() || size == 0 || size > n - dataAt || n - dataAt - size < 2) {
        Error("object " + Hex(h) + ": size beyond the end of the file");
        return false;
    }
    const uint8_t* data = bytes + dataAt;
    // Covers the size field as well as the data. A mismatch is only reported; the handle and
    // length tests below decide whether the object can be used.
    if (Crc16(kCrcSeed, bytes, dataAt + size) != ReadLE16(data + size))
        Error("object " + Hex(h) + ": checksum mismatch");

    BitReader r(data, size);
    obj = Object{};
    obj.type = static_cast<ObjectType>(r.BS());
    const bool r2000 = m_version == Version::R2000;
    // R2000 stores the bit size right after the type, older releases only after the extended data
    // and picture. Reading it in the wrong place would shift everything that follows.
    if (r2000)
        obj.bitsize = r.RL();
    obj.handle = r.H().value;
    // Catches a map offset that lands on a different object, which could otherwise parse well
    // under the wrong handle.
    if (obj.handle != h) {
        Error("object " + Hex(h) + ": stores handle " + Hex(obj.handle));
        return false;
    }
    // Extended data: skipped by its byte counts.
    for (;;) {
        const int16_t len = r.BS();
        if (r.Failed() || len == 0)
            break;
        // A negative length would become a huge count in the cast below, so the reader is marked
        // failed and the common check after the loop rejects the object.
        if (len < 0) {
            r.Fail();
            break;
        }
        r.H();
        r.SkipBytes(static_cast<size_t>(len));
    }
    obj.entity = IsEntityType(obj.type);
    // Only entities have this flag, and the byte count and picture follow only if it is set.
    // Taking an entity for a plain object would leave the flag unread and move all later fields by
    // a bit.
    if (obj.entity && r.B()) {
        const uint32_t picture = r.RL();
        r.SkipBytes(picture);
    }
    if (!r2000)
        obj.bitsize = r.RL();
    // The bit size marks where data ends and handles begin. For 100 bytes with 90 bits already
    // read it must lie between 90 and 800. The widening to size_t keeps the product from
    // overflowing 32 bits.
    if (r.Failed() || obj.bitsize > size_t{size} * 8 || obj.bitsize < r.Position()) {
        Error("object " + Hex(h) + ": damaged common data");
        return false;
    }
    // Both readers count positions from the start of the same bytes, so data.Position() can be
    // compared directly with bitsize, as ReadTables does to see whether a record was read whole.
    obj.data = BitReader(data, size, r.Position(), obj.bitsize);
    obj.hs = BitReader(data, size, obj.bitsize);
    if (obj.entity) {
        BitReader& d = obj.data;
        obj.entmode = d.BB();
        obj.numReactors = d.BL();
        if (!r2000)
            obj.isByLayerLt = d.B();
        // Saved before the flag is read, so it is the position of the flag's own bit.
        obj.noLinksBit = d.Position();
        obj.noLinks = d.B();
        obj.color = d.BS();
        obj.ltscale = d.BD();
        if (r2000) {
            obj.ltFlags = d.BB();
            obj.psFlags = d.BB();
        }
        obj.invisibility = d.BS();
        if (r2000)
            obj.lineWeight = d.RC();
    } else {
        obj.numReactors = obj.data.BL();
    }
    // Every reactor takes at least one byte of the handle stream.
    obj.numReactors = obj.hs.Count(obj.numReactors, 8);
    if (obj.data.Failed() || obj.hs.Failed()) {
        Error("object " + Hex(h) + ": damaged common data");
        return false;
    }
    return true;
}

namespace {

// Reads the prefix every table record has, data and handles.
void ReadRecordPrefix(DwgFile::Object& obj, TableRecord& rec) {
    rec.handle = obj.handle;
    rec.name = obj.data.T();
    rec.referenced = obj.data.B();
    // The index is stored one higher than its value: a stored 0 becomes -1.
    rec.xrefIndex = static_cast<int16_t>(obj.data.BS() - 1);
    rec.xrefDependent = obj.data.B();
    // Takes the common handles first; the xref block and then the record's own handles follow in
    // the same stream.
    rec.owner = obj.ReadObjectHandles();
    obj.hs.H(); // xref block
}

} // namespace

// Each table goes the same way: control lists the record handles, record opens one and checks its
// type, the loop reads the fields, and done decides whether it is kept. A bad record or control
// object costs only itself. With viewportsOnly the other lists come back empty, so only the
// viewport loop has work.
void DwgFile::ReadTables(bool viewportsOnly) {
    const bool r2000 = m_version == Version::R2000;
    // Reads a control object and gives its entries; NULL entries are dropped.
    auto control = [&](Handle h, ObjectType type, const char* what) {
        std::vector<Handle> entries;
        if (viewportsOnly && type != ObjectType::VportControl)
            return entries;
        Object obj;
        if (!h || !OpenObject(h, obj) || obj.type != type) {
            Error(std::string(what) + " table: control object " + Hex(h) + " unreadable");
            return entries;
        }
        // The count is a BL in most writers and a BS in some; the data ends exactly at the
        // handle stream, which tells the two apart when they differ.
        BitReader alt = obj.data;
        // alt still stands before the count. The BL is kept if it ends at the handle stream;
        // otherwise the BS is tried from the copy. If neither ends there, the BL value stands.
        int64_t count = obj.data.BL();
        if (obj.data.Position() != obj.bitsize) {
            const int16_t bs = alt.BS();
            if (!alt.Failed() && alt.Position() == obj.bitsize)
                count = bs;
        }
        obj.ReadObjectHandles();
        int64_t total = count;
        if (type == ObjectType::BlockControl || type == ObjectType::LtypeControl)
            total += 2; // the two built-in records follow the counted ones
        // Limits the loop to what the handle stream can hold, so a damaged count cannot run it for
        // long. A block count of 5 asks for 7 handles; a lower limit is reported below as a
        // damaged list.
        const uint32_t safe = obj.hs.Count(total, 8);
        for (uint32_t i = 0; i < safe; ++i) {
            const Handle e = obj.ReadHandle();
            if (obj.hs.Failed())
                break;
            if (e && std::find(entries.begin(), entries.end(), e) == entries.end())
                entries.push_back(e);
        }
        if (obj.hs.Failed() || safe != total)
            Error(std::string(what) + " table: entry list damaged");
        // Records are stored in order of handle, not in the order the control object lists them.
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    auto record = [&](Handle h, ObjectType type, const char* what, Object& obj) {
        if (!OpenObject(h, obj) || obj.type != type) {
            Error(std::string(what) + " record " + Hex(h) + " unreadable");
            return false;
        }
        return true;
    };
    // A record read whole ends where its handles start; one that does not is damaged (or of
    // a layout this reader does not know) and is reported.
    // A stated size that is wrong also puts the handles elsewhere: the size is named first.
    auto done = [&](Object& obj, const char* what) {
        const std::string record = std::string(what) + " record " + Hex(obj.handle);
        // Tested first, because a reader that has failed has no meaningful end position to
        // compare.
        if (obj.data.Failed()) {
            Error(record + ": data runs past its stated size");
            return false;
        }
        if (obj.data.Position() != obj.bitsize) {
            Error(record + ": data ends " +
                  (obj.data.Position() < obj.bitsize ? "before" : "after") + " its stated size");
            // A record of the wrong length is reported but still kept if its handles could be
            // read; the return value tells the caller whether to store it.
            return !obj.hs.Failed();
        }
        if (obj.hs.Failed()) {
            Error(record + ": damaged data");
            return false;
        }
        return true;
    };

    for (Handle h : control(m_header.blockControl, ObjectType::BlockControl, "block")) {
        Object obj;
        if (!record(h, ObjectType::BlockHeader, "block", obj))
            continue;
        BlockHeaderRecord b;
        // A reference, not a copy: done looks at the end position of obj.data itself. The other
        // loops do the same.
        BitReader& d = obj.data;
        ReadRecordPrefix(obj, b);
        b.anonymous = d.B();
        b.hasAttdefs = d.B();
        b.isXref = d.B();
        b.isOverlaid = d.B();
        if (r2000)
            b.xrefLoaded = d.B();
        b.basePoint = d.BD3();
        b.xrefPath = d.T();
        if (r2000) {
            // Reads bytes up to and including a zero byte. The Failed test ends the loop when the
            // data runs out before one is found.
            while (d.RC() != 0 && !d.Failed()) {
            }
            b.description = d.T();
            const int32_t preview = d.BL();
            // Count limits the stated preview length to the bytes left in the data.
            d.SkipBytes(d.Count(preview, 8));
        }
        b.blockEntity = obj.ReadHandle();
        // Blocks marked as xref or overlaid have no first and last handle. Reading them anyway
        // would take the end block's handle for the first entity.
        if (!b.isXref && !b.isOverlaid) {
            b.firstEntity = obj.ReadHandle();
            b.lastEntity = obj.ReadHandle();
        }
        b.endBlock = obj.ReadHandle();
        if (done(obj, "block"))
            m_blocks.push_back(std::move(b));
    }
    for (Handle h : control(m_header.layerControl, ObjectType::LayerControl, "layer")) {
        Object obj;
        if (!record(h, ObjectType::Layer, "layer", obj))
            continue;
        LayerRecord l;
        BitReader& d = obj.data;
        ReadRecordPrefix(obj, l);
        if (r2000) {
            // R2000 packs the flags and line weight into one number. 0x71 sets frozen (1) and
            // plottable (16), and (0x71 & 0x3E0) >> 5 gives line weight 3.
            const int16_t f = d.BS();
            l.frozen = f & 1;
            l.off = f & 2;
            l.frozenInNew = f & 4;
            l.locked = f & 8;
            l.plottable = f & 16;
            l.lineWeight = (f & 0x3E0) >> 5;
        } else {
            l.frozen = d.B();
            l.off = d.B();
            l.frozenInNew = d.B();
            l.locked = d.B();
        }
        const int16_t color = d.CMC();
        // A negative color means the layer is off, in addition to the flag read above: -7 gives
        // color 7 with off set. It can set off but never clears it.
        if (color < 0)
            l.off = true;
        l.color = static_cast<int16_t>(color < 0 ? -color : color);
        // This handle is not kept, but it must be read to reach the linetype handle behind it.
        if (r2000)
            obj.ReadHandle(); // plot style
        l.linetype = obj.ReadHandle();
        if (done(obj, "layer"))
            m_layers.push_back(std::move(l));
    }
    for (Handle h : control(m_header.ltypeControl, ObjectType::LtypeControl, "linetype")) {
        Object obj;
        if (!record(h, ObjectType::Ltype, "linetype", obj))
            continue;
        LinetypeRecord lt;
        BitReader& d = obj.data;
        ReadRecordPrefix(obj, lt);
        lt.description = d.T();
        lt.patternLength = d.BD();
        lt.alignment = d.RC();
        const uint8_t dashes = d.RC();
        // The count is one byte, so at most 255 dashes. If the data ends early the loop stops, and
        // done rejects the whole linetype with its partial dash.
        for (unsigned i = 0; i < dashes && !d.Failed(); ++i) {
            LinetypeDash dash;
            dash.length = d.BD();
            dash.shapeCode = d.BS();
            dash.offset.x = d.RD();
            dash.offset.y = d.RD();
            dash.scale = d.BD();
            dash.rotation = d.BD();
            dash.shapeFlag = d.BS();
            lt.dashes.push_back(dash);
        }
        // These bytes follow the dashes even when there are none. Without the skip the data would
        // end before bitsize and each linetype would be reported.
        d.SkipBytes(256);
        if (done(obj, "linetype"))
            m_linetypes.push_back(std::move(lt));
    }
    for (Handle h : control(m_header.styleControl, ObjectType::StyleControl, "text style")) {
        Object obj;
        if (!record(h, ObjectType::Style, "text style", obj))
            continue;
        TextStyleRecord s;
        BitReader& d = obj.data;
        ReadRecordPrefix(obj, s);
        s.vertical = d.B();
        s.isShapeFile = d.B();
        s.fixedHeight = d.BD();
        s.widthFactor = d.BD();
        s.obliqueAngle = d.BD();
        s.generation = d.RC();
        s.lastHeight = d.BD();
        s.fontFile = d.T();
        s.bigFontFile = d.T();
        if (done(obj, "text style"))
            m_styles.push_back(std::move(s));
    }
    for (Handle h : control(m_header.vportControl, ObjectType::VportControl, "viewport")) {
        Object obj;
        if (!record(h, ObjectType::Vport, "viewport", obj))
            continue;
        ViewportRecord v;
        BitReader& d = obj.data;
        ReadRecordPrefix(obj, v);
        // The fields have no fixed positions: each read starts where the last one ended. Moving,
        // dropping or adding one garbles the rest of the record, and done notices only if the end
        // position changes.
        v.viewHeight = d.BD();
        v.viewWidth = d.BD();
        v.viewCenter = d.RD2();
        v.viewTarget = d.BD3();
        v.viewDirection = d.BD3();
        v.viewTwist = d.BD();
        v.lensLength = d.BD();
        v.frontClip = d.BD();
        v.backClip = d.BD();
        v.viewMode = d.Bits(4);
        if (r2000)
            v.renderMode = d.RC();
        v.lowerLeft = d.RD2();
        v.upperRight = d.RD2();
        v.ucsFollow = d.B();
        v.circleZoom = d.BS();
        v.fastZoom = d.B();
        v.ucsIcon = d.BB();
        v.gridOn = d.B();
        v.gridSpacing = d.RD2();
        v.snapOn = d.B();
        v.snapStyle = d.B();
        v.snapIsopair = d.BS();
        v.snapRotation = d.BD();
        v.snapBase = d.RD2();
        v.snapSpacing = d.RD2();
        if (r2000) {
            v.ucsAtOrigin = d.B();
            v.ucsPerViewport = d.B();
            v.ucsOrigin = d.BD3();
            v.ucsXAxis = d.BD3();
            v.ucsYAxis = d.BD3();
            v.ucsElevation = d.BD();
            v.ucsOrthoType = d.BS();
            // Handles come from their own stream, so only their order among themselves matters.
            // Here the named UCS comes first; in a view record the base UCS does.
            v.namedUcs = obj.ReadHandle();
            v.baseUcs = obj.ReadHandle();
        }
        if (done(obj, "viewport"))
            m_vports.push_back(std::move(v));
    }
    for (Handle h : control(m_header.viewControl, ObjectType::ViewControl, "view")) {
        Object obj;
        if (!record(h, ObjectType::View, "view", obj))
            continue;
        ViewRecord v;
        BitReader& d = obj.data;
        ReadRecordPrefix(obj, v);
        v.height = d.BD();
        v.width = d.BD();
        v.center = d.RD2();
        v.target = d.BD3();
        v.direction = d.BD3();
        v.twist = d.BD();
        v.lensLength = d.BD();
        v.frontClip = d.BD();
        v.backClip = d.BD();
        v.viewMode = d.Bits(4);
        if (r2000)
            v.renderMode = d.RC();
        v.paperSpace = d.B();
        if (r2000) {
            v.hasUcs = d.B();
            // When the flag is clear, neither the UCS fields nor their two handles are present,
            // and the record keeps its initial values.
            if (v.hasUcs) {
                v.ucsOrigin = d.BD3();
                v.ucsXAxis = d.BD3();
                v.ucsYAxis = d.BD3();
                v.ucsElevation = d.BD();
                v.ucsOrthoViewType = d.BS();
                v.baseUcs = obj.ReadHandle();
                v.namedUcs = obj.ReadHandle();
            }
        }
        if (done(obj, "view"))
            m_views.push_back(std::move(v));
    }
    for (Handle h : control(m_header.ucsControl, ObjectType::UcsControl, "UCS")) {
        Object obj;
        if (!record(h, ObjectType::Ucs, "UCS", obj))
            continue;
        UcsRecord u;
        BitReader& d = obj.data;
        ReadRecordPrefix(obj, u);
        u.origin = d.BD3();
        u.xAxis = d.BD3();
        u.yAxis = d.BD3();
        if (r2000) {
            u.elevation = d.BD();
            u.orthoViewType = d.BS();
            u.orthoType = d.BS();
            u.baseUcs = obj.ReadHandle();
            u.namedUcs = obj.ReadHandle();
        }
        if (done(obj, "UCS"))
            m_ucss.push_back(std::move(u));
    }
    for (Handle h : control(m_header.appidControl, ObjectType::AppidControl, "application")) {
        Object obj;
        if (!record(h, ObjectType::Appid, "application", obj))
            continue;
        NamedRecord r;
        ReadRecordPrefix(obj, r);
        // The byte is not kept, but it has to be read so that the data ends at bitsize for done.
        obj.data.RC();
        if (done(obj, "application"))
            m_appids.push_back(std::move(r));
    }
    for (Handle h : control(m_header.dimstyleControl, ObjectType::DimstyleControl, "dimension style")) {
        Object obj;
        if (!record(h, ObjectType::Dimstyle, "dimension style", obj))
            continue;
        DimStyleRecord ds;
        ReadRecordPrefix(obj, ds);
        ReadDimStyleVars(obj.data, ds);
        ds.textStyle = obj.ReadHandle();
        // Older releases have only the text style handle here; the four arrow handles exist from
        // R2000 on.
        if (r2000) {
            ds.leaderArrow = obj.ReadHandle();
            ds.arrow = obj.ReadHandle();
            ds.arrow1 = obj.ReadHandle();
            ds.arrow2 = obj.ReadHandle();
        }
        if (done(obj, "dimension style"))
            m_dimstyles.push_back(std::move(ds));
    }
}

// Reads the variables in the order of the release's list and appends them to out.vars. R13 shares
// the R14 list. The lists are static, so they are built on the first call and not for each style.
void DwgFile::ReadDimStyleVars(BitReader& d, DimStyleRecord& out) const {
    static const std::vector<HeaderVarSpec> r14 = DimStyleVariables(Version::R14);
    static const std::vector<HeaderVarSpec> r2000 = DimStyleVariables(Version::R2000);
    for (const HeaderVarSpec& spec : m_version == Version::R2000 ? r2000 : r14)
        out.vars.push_back({spec.name, ReadHeaderValue(d, spec.type)});
    // Its value is dropped, but leaving it unread would make each dimension style end one bit
    // early.
    d.B(); // one more flag after them
}

void DwgFile::CheckHeaderHandles() {
    for (const auto& v : m_header.all) {
        const auto* h = std::get_if<HandleValue>(&v.value);
        // A null handle names nothing and is passed over. HANDSEED is left out because it holds
        // the next free handle, which no object has yet.
        if (h && h->value && std::string_view(v.name) != "HANDSEED" && !MapOffset(h->value))
            Error(std::string("header variable ") + v.name + " names object " + Hex(h->value) +
                  ", which the file does not hold");
    }
}

// Takes one unit and tells whether decoding may go on. The unit that empties the budget already
// returns false and makes the only report: a budget of 3 gives true, true, false with the message,
// then false in silence.
bool DwgFile::SpendDecode() {
    if (m_decodeBudget == 0)
        return false;
    if (--m_decodeBudget == 0)
        Error("entity chains revisit the same entities again and again; reading stopped");
    return m_decodeBudget > 0;
}

// Searches one by one and gives null if no stored block has the handle, which includes records
// ReadTables rejected. The pointer goes into m_blocks and is valid only until that vector changes.
const BlockHeaderRecord* DwgFile::FindBlock(Handle h) const {
    for (const auto& b : m_blocks)
        if (b.handle == h)
            return &b;
    return nullptr;
}

// Reads just the size and type of each mapped object instead of calling OpenObject. Checksums and
// stored handles are not compared and nothing is added to m_errors, so an entity that OpenObject
// would refuse can still be counted.
std::map<std::string, int> DwgFile::CountEntitiesByKind() {
    std::map<std::string, int> counts;
    const size_t n = m_bytes.size();
    for (const auto& [h, offset] : m_map) {
        // The offset is widened before it becomes a bit position: 0x20000000 * 8 would wrap to 0
        // in 32 bits.
        BitReader r(m_bytes.data(), n, size_t{offset} * 8);
        const uint32_t size = r.MS();
        const size_t dataAt = r.Position() / 8;
        if (r.Failed() || size == 0 || size > n - dataAt)
            continue;
        // Limited to the object's own bytes, so the type cannot be read from the object behind it.
        BitReader d(&m_bytes[dataAt], size);
        const auto type = static_cast<ObjectType>(d.BS());
        if (!d.Failed() && IsEntityType(type))
            ++counts[KindName(type)];
    }
    return counts;
}

} // namespace dwg
