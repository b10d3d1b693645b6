#include "src/library/Block.h"

#include <ctime>

#include "platform/win/Archive.h"
#include "platform/win/Path.h"
#include "src/library/Directory.h"
#include "src/library/TypeLabels.h"

IMPLEMENT_SERIAL(Block, CObject, 1)

Block::Block() = default;
Block::~Block() = default;

void Block::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strName << m_strDescription;
        ar << int(m_bLoaded != 0 ? 1 : 0);
        ar << int(m_status.m_ctime) << int(m_status.m_mtime) << int(m_status.m_size);
        ar << int(m_timeCreated) << int(m_timeUpdated) << int(m_nImage) << int(m_nType);
        return;
    }
    int nLoaded = 0, nCreated = 0, nUpdated = 0, nImage = 0, nType = 0;
    ar >> m_strName >> m_strDescription;
    ar >> nLoaded;
    ar >> m_statusCached.m_ctime >> m_statusCached.m_mtime >> m_statusCached.m_size;
    ar >> nCreated >> nUpdated >> nImage >> nType;
    // Every code indexes the label table; anything else means the stream is damaged. (A
    // build that knew only the codes 0..15 therefore rejects a cache with later releases
    // as damaged, deletes it and builds the library again.)
    if (nType < 0 || nType >= kTypeLabelCount || nImage < 0)
        throw CArchiveException(CArchiveException::genericException);
    m_bCached = nLoaded != 0 ? 1 : 0;
    m_bLoaded = 0;
    m_timeCreated = nCreated;
    m_timeUpdated = nUpdated;
    m_nImage = nImage;
    m_nType = nType;
}

std::string GetBlockPath(const Directory& directory, const Block& block) {
    return win::PathJoin(directory.m_strPath, block.m_strName + ".dwg");
}

std::string FormatBlockTime(int32_t time) {
    const std::time_t t = time;
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    char text[128];
    const std::size_t n = std::strftime(text, sizeof text, "%x, %X", &local);
    return std::string(text, n);
}
