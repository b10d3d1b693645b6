// Non-graphical objects decoded on request (a DXF text carries them): dictionaries and
// xrecords. They are taken only when their data ends exactly where the object says.
#include "platform/dwg/DwgFile.h"
#include "platform/dwg/DwgObject.h"

namespace dwg {

namespace {

// How an xrecord keeps the value of a DXF group code.
enum class ValueKind { Text, Point, Real, Int8, Int16, Int32, Int64, Binary, Handle, Unknown };

// The ranges do not overlap, so the order of the tests does not matter. Single codes fill gaps
// between them: 1004 is Binary between two Text ranges, and 1071 is Int32 just past the Int16
// range. A code in no range, such as 80 or a negative one, is Unknown and makes ReadXrecord refuse
// the record, because the size of its value is not known.
ValueKind KindOfCode(int code) {
    auto in = [code](int from, int to) { return code >= from && code <= to; };
    if (in(0, 9) || in(100, 104) || in(300, 309) || in(410, 419) || in(430, 439) ||
        in(470, 479) || code == 999 || in(1000, 1003) || in(1005, 1009))
        return ValueKind::Text;
    if (in(10, 39) || in(110, 139) || in(210, 239) || in(1010, 1039))
        return ValueKind::Point;
    if (in(40, 59) || in(140, 149) || in(460, 469) || in(1040, 1059))
        return ValueKind::Real;
    if (in(60, 79) || in(170, 179) || in(270, 279) || in(370, 389) || in(400, 409) ||
        in(1060, 1070))
        return ValueKind::Int16;
    if (in(90, 99) || in(420, 429) || in(440, 459) || code == 1071)
        return ValueKind::Int32;
    if (in(280, 299))
        return ValueKind::Int8;
    if (in(160, 169))
        return ValueKind::Int64;
    if (in(310, 319) || code == 1004)
        return ValueKind::Binary;
    if (code == 105 || in(320, 369) || in(390, 399) || in(480, 481))
        return ValueKind::Handle;
    return ValueKind::Unknown;
}

// One value as the xrecord's data bytes hold it (little-endian raw values).
bool ReadXrecordValue(BitReader& d, ValueKind kind, XrecordValue& out) {
    switch (kind) {
    case ValueKind::Text: {
        // A two-byte length, one code page byte that is read and dropped, then the characters: a
        // text of two characters takes 5 bytes.
        const uint16_t n = d.RS();
        d.RC(); // code page
        std::string text;
        for (uint16_t i = 0; i < n && !d.Failed(); ++i)
            text += static_cast<char>(d.RC());
        out = std::move(text);
        break;
    }
    case ValueKind::Point: {
        Point3 p;
        p.x = d.RD();
        p.y = d.RD();
        p.z = d.RD();
        out = p;
        break;
    }
    case ValueKind::Real:
        out = d.RD();
        break;
    case ValueKind::Int8:
        out = int64_t{d.RC()};
        break;
    case ValueKind::Int16:
        // The cast brings back the sign before widening: 0xFFFF becomes -1, not 65535. Int32 does
        // the same.
        out = int64_t{static_cast<int16_t>(d.RS())};
        break;
    case ValueKind::Int32:
        out = int64_t{static_cast<int32_t>(d.RL())};
        break;
    case ValueKind::Int64: {
        // The low half comes first: 5 followed by 1 gives 4294967301.
        const uint64_t lo = d.RL();
        const uint64_t hi = d.RL();
        out = static_cast<int64_t>(lo | (hi << 32));
        break;
    }
    case ValueKind::Binary: {
        const uint8_t n = d.RC();
        std::vector<uint8_t> bytes;
        for (uint8_t i = 0; i < n && !d.Failed(); ++i)
            bytes.push_back(d.RC());
        out = std::move(bytes);
        break;
    }
    case ValueKind::Handle: {
        // Eight bytes, the handle's value least significant byte first.
        uint64_t v = 0;
        // Each byte is widened before the shift, as shifts of up to 56 bits need a 64-bit operand.
        // The bytes 2A 01 and six zeros give 0x12A. They hold no reference code, so the code
        // stored is the fixed 5.
        for (int i = 0; i < 8; ++i)
            v |= uint64_t{d.RC()} << (8 * i);
        out = HandleValue{5, v};
        break;
    }
    case ValueKind::Unknown:
        return false;
    }
    return !d.Failed();
}

} // namespace

// Accepts a dictionary only when one of two layouts makes the data end exactly at bitsize and the
// handles can be read too. `out` is assigned on success only.
bool DwgFile::ReadDictionary(Handle h, DictionaryRecord& out) {
    const bool r2000 = m_version == Version::R2000;
    Object obj;
    if (!OpenObject(h, obj))
        return false;
    const bool withDefault = KindName(obj.type) == "ACDBDICTIONARYWDFLT";
    if (obj.type != ObjectType::Dictionary && !withDefault)
        return false;
    // Both attempts start from this copy, since the first one moves the reader even when it fails.
    const BitReader start = obj.data;
    // Release 13 files of early maintenance versions have no hard-owner flag: the size says
    // which layout this one has.
    for (const bool flag : {true, false}) {
        obj.data = start;
        BitReader& d = obj.data;
        DictionaryRecord r;
        r.handle = h;
        const uint32_t count = d.Count(d.BL(), 8);
        if (r2000)
            r.cloning = d.BS();
        if (flag)
            r.hardOwner = d.RC();
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count && !d.Failed(); ++i)
            names.push_back(d.T());
        // This tells the layouts apart: an empty dictionary stored without the flag overruns by
        // the flag's 8 bits on the first pass and fits on the second. The handle stream is still
        // untouched here, so nothing has to be put back.
        if (d.Failed() || d.Position() != obj.bitsize)
            continue;
        BitReader hs = obj.hs;
        r.owner = obj.ReadObjectHandles();
        // Names and handles are paired by position alone, so the common handles must be read
        // first; the default entry follows the last item.
        for (std::string& name : names)
            r.items.emplace_back(std::move(name), obj.ReadHandle());
        r.withDefault = withDefault;
        if (withDefault)
            r.defaultEntry = obj.ReadHandle();
        if (obj.hs.Failed()) {
            obj.hs = hs;
            continue;
        }
        out = std::move(r);
        return true;
    }
    return false;
}

// Makes two size checks: the items must fill the stated byte count exactly, and the fields after
// them must end at bitsize. Any mismatch refuses the whole record and leaves `out` as it was.
bool DwgFile::ReadXrecord(Handle h, XrecordRecord& out) {
    Object obj;
    if (!OpenObject(h, obj) || KindName(obj.type) != "XRECORD")
        return false;
    BitReader& d = obj.data;
    XrecordRecord r;
    r.handle = h;
    const uint32_t bytes = d.BL();
    // Positions are in bits. Code 70 with its value takes 2 + 2 bytes, so a count of 4 puts the
    // end 32 bits ahead and the loop runs once.
    const size_t end = d.Position() + size_t{bytes} * 8;
    while (!d.Failed() && d.Position() < end) {
        const int code = static_cast<int16_t>(d.RS());
        XrecordValue value;
        if (!ReadXrecordValue(d, KindOfCode(code), value))
            return false;
        r.items.emplace_back(code, std::move(value));
    }
    // The loop also ends when a value runs past `end`, and this catches it.
    if (d.Failed() || d.Position() != end)
        return false;
    if (m_version == Version::R2000)
        r.cloning = d.BS();
    if (d.Failed() || d.Position() != obj.bitsize)
        return false;
    r.owner = obj.ReadObjectHandles();
    if (obj.hs.Failed())
        return false;
    out = std::move(r);
    return true;
}

bool DwgFile::ReadGroup(Handle h, GroupRecord& out) {
    Object obj;
    if (!OpenObject(h, obj) || KindName(obj.type) != "GROUP")
        return false;
    BitReader& d = obj.data;
    GroupRecord r;
    r.handle = h;
    r.description = d.T();
    r.unnamed = d.BS();
    r.selectable = d.BS();
    // The count is in the data but the members it counts are in the handle stream, so it is
    // checked against that one.
    const uint32_t count = obj.hs.Count(d.BL(), 8);
    if (d.Failed() || d.Position() != obj.bitsize)
        return false;
    r.owner = obj.ReadObjectHandles();
    for (uint32_t i = 0; i < count && !obj.hs.Failed(); ++i)
        r.entities.push_back(obj.ReadHandle());
    // One missing handle refuses the whole group, so a caller never gets a shortened member list.
    if (obj.hs.Failed())
        return false;
    out = std::move(r);
    return true;
}

bool DwgFile::ReadDictionaryVar(Handle h, DictionaryVarRecord& out) {
    Object obj;
    if (!OpenObject(h, obj) || KindName(obj.type) != "DICTIONARYVAR")
        return false;
    BitReader& d = obj.data;
    DictionaryVarRecord r;
    r.handle = h;
    r.schema = d.RC();
    r.value = d.T();
    if (d.Failed() || d.Position() != obj.bitsize)
        return false;
    r.owner = obj.ReadObjectHandles();
    if (obj.hs.Failed())
        return false;
    out = std::move(r);
    return true;
}

// A placeholder has no data of its own, so the reader must already stand at bitsize once the
// object is open. `owner` is assigned before the handle stream is checked and means something only
// when the result is true.
bool DwgFile::ReadPlaceholder(Handle h, Handle& owner) {
    Object obj;
    if (!OpenObject(h, obj) || KindName(obj.type) != "ACDBPLACEHOLDER" ||
        obj.data.Position() != obj.bitsize)
        return false;
    owner = obj.ReadObjectHandles();
    return !obj.hs.Failed();
}

} // namespace dwg
