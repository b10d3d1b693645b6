#pragma once
// The .dwg decoder: file header, sections, header variables, classes, object map and the
// symbol tables are read when a file is opened; entities are decoded only when asked for,
// so that a caller that needs the header and the viewports pays for nothing else.
// Not thread-safe: one thread uses one DwgFile at a time.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dwg/BitReader.h"
#include "platform/dwg/DwgRecords.h"

namespace dwg {

enum class Status {
    ok,
    cannotOpen,         // the file could not be opened or read
    notDrawing,         // no drawing version string at its start
    unsupportedVersion, // a drawing, but of a release this reader does not decode
    damaged,            // the structure (header, sentinels, checksums, sizes) is broken
};

const char* StatusText(Status s);

// A file to be read in parts: its size and a reader of any range of it (false when the range
// cannot be read).
struct ByteSource {
    uint64_t size = 0;
    std::function<bool(uint64_t offset, uint8_t* out, size_t n)> readAt;
};


// What a read decodes: the whole drawing, or only its header variables and viewport table
// (for callers that want a drawing's dates, insertion base and views: the other tables stay
// empty, no entity can be read, and only the sections and objects those need are read from
// the file).
enum class Scope { all, headerAndViewports };

class DwgFile {
public:
    DwgFile();
    ~DwgFile();
    DwgFile(const DwgFile&) = delete;
    DwgFile& operator=(const DwgFile&) = delete;

    Status Open(const std::string& path);
    // Looks at the version string and the sections' and objects' places first and reads the
    // file only when it is a drawing of a release this reader reads and not far larger than
    // the bytes its sections and objects cover (else damaged, with the reason in Errors()),
    // so that memory follows what is decoded, never the file's size.
    Status Read(const ByteSource& source, Scope scope = Scope::all);
    Status Load(std::vector<uint8_t> bytes);

    const std::string& VersionString() const { return m_versionString; }
    Version GetVersion() const { return m_version; }
    uint16_t CodePage() const { return m_codePage; }
    const HeaderVars& Header() const { return m_header; }
    const std::vector<DwgClass>& Classes() const { return m_classes; }
    size_t ObjectCount() const { return m_map.size(); }

    // Table records in handle order (the order the file keeps them in).
    const std::vector<BlockHeaderRecord>& Blocks() const { return m_blocks; }
    const std::vector<LayerRecord>& Layers() const { return m_layers; }
    const std::vector<LinetypeRecord>& Linetypes() const { return m_linetypes; }
    const std::vector<TextStyleRecord>& TextStyles() const { return m_styles; }
    const std::vector<ViewportRecord>& Viewports() const { return m_vports; }
    const std::vector<ViewRecord>& Views() const { return m_views; }
    const std::vector<UcsRecord>& Ucss() const { return m_ucss; }
    const std::vector<NamedRecord>& AppIds() const { return m_appids; }
    const std::vector<DimStyleRecord>& DimStyles() const { return m_dimstyles; }

    const BlockHeaderRecord* FindBlock(Handle h) const;

    // Decodes the entities of a block definition, model or paper space, following the
    // entity chain from the first to the last; vertices and attributes come as children.
    std::vector<EntityRecord> BlockEntities(const BlockHeaderRecord& block);
    // Decodes one entity; false when the handle is not an entity the file can give.
    bool ReadEntity(Handle h, EntityRecord& out);
    // An object as the file holds it, to be written back unchanged; false when unreadable.
    bool ReadRaw(Handle h, RawObject& out);
    // A dictionary or an xrecord, decoded; false when the object is not one or its data
    // does not end where its size says (then nothing is reported: the object stays raw).
    bool ReadDictionary(Handle h, DictionaryRecord& out);
    bool ReadXrecord(Handle h, XrecordRecord& out);
    bool ReadGroup(Handle h, GroupRecord& out);
    bool ReadDictionaryVar(Handle h, DictionaryVarRecord& out);
    // A placeholder object (no data of its own); gives its owner.
    bool ReadPlaceholder(Handle h, Handle& owner);
    // Every handle of the object map, in handle order.
    std::vector<Handle> ObjectHandles() const;
    // Every entity object of the file by kind, from the object map (types only).
    std::map<std::string, int> CountEntitiesByKind();

    // Problems met that did not stop the read, in the order met.
    const std::vector<std::string>& Errors() const { return m_errors; }

    struct Object; // one object being decoded (defined in the sources)

private:
    Status ReadFileHeader();
    Status ReadHeaderSection(size_t offset, size_t size);
    void ReadClasses(size_t offset, size_t size);
    // The map's pages from m_bytes[offset], for a file of fileSize bytes whose byte `base` is
    // m_bytes[0] (the whole file: base 0, fileSize m_bytes.size()).
    Status ReadObjectMap(size_t offset, size_t size, uint64_t base = 0, uint64_t fileSize = 0);
    void ReadTemplate(size_t offset, size_t size);
    void ReadTables(bool viewportsOnly = false);
    // The header variables and the viewport table, read from the source section by section
    // and object by object; `first` holds the file's first bytes (its fixed header).
    Status ReadHeaderAndViewports(const ByteSource& source, std::vector<uint8_t> first);
    // The bytes of the object at `offset` to the end of the file, and how many there are; from
    // m_bytes, or, while m_source is set, the object alone read from it (its size, data and
    // checksum; only its first bytes when the file cannot hold it).
    const uint8_t* ObjectBytes(size_t offset, size_t& available);
    bool OpenObject(Handle h, Object& obj);
    bool IsEntityType(ObjectType type) const;
    std::string KindName(ObjectType type) const;
    void DecodeEntity(Object& obj, EntityRecord& out);
    bool ReadCommonEntityHandles(Object& obj, EntityRecord& out);
    void ReadChildren(EntityRecord& parent, Handle first, Handle last);
    void Error(std::string text);

    std::vector<uint8_t> m_bytes;
    // Reading object by object (Scope::headerAndViewports): the source, and the bytes read
    // for the object opened last (one at a time, so that memory stays that of the largest).
    const ByteSource* m_source = nullptr;
    size_t m_frontSize = 0; // the file's first bytes that m_source has in memory
    std::vector<uint8_t> m_piece; // the file's bytes from m_pieceAt on
    uint64_t m_pieceAt = 0;
    std::string m_versionString;
    Version m_version = Version::R14;
    uint16_t m_codePage = 0;
    struct Locator {
        uint8_t number;
        uint32_t offset, size;
    };
    std::vector<Locator> m_locators;
    // The section locator with this number (the last one, should the file hold it twice).
    const Locator* LocatorOf(uint8_t number) const {
        const Locator* found = nullptr;
        for (const Locator& l : m_locators)
            if (l.number == number)
                found = &l;
        return found;
    }
    HeaderVars m_header;
    std::vector<DwgClass> m_classes;
    std::vector<std::pair<Handle, uint32_t>> m_map; // sorted by handle
    std::vector<BlockHeaderRecord> m_blocks;
    std::vector<LayerRecord> m_layers;
    std::vector<LinetypeRecord> m_linetypes;
    std::vector<TextStyleRecord> m_styles;
    std::vector<ViewportRecord> m_vports;
    std::vector<ViewRecord> m_views;
    std::vector<UcsRecord> m_ucss;
    std::vector<NamedRecord> m_appids;
    std::vector<DimStyleRecord> m_dimstyles;
    std::vector<std::string> m_errors;
    // Entity decodes left: damaged chains could otherwise make every block walk the whole
    // file. A sound file needs each entity a few times at most.
    size_t m_decodeBudget = 0;
    bool SpendDecode();
    size_t MapOffset(Handle h) const;
    void CheckHeaderHandles();
    // The variables of a dimension style record, after its common part.
    void ReadDimStyleVars(BitReader& d, DimStyleRecord& out) const;
};

} // namespace dwg
