#pragma once
// One drawing file of a library folder: what was read from it and the two snapshots of its
// file status that tell whether cached data are still current.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/win/FileStatus.h"
#include "platform/win/Object.h"

class Directory;

class Block : public CObject {
    DECLARE_SERIAL(Block)
public:
    Block();
    ~Block() override;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    // Stores the name, description, loaded flag, the three compared fields of the file
    // status, the dates, the picture index and the format code. Reading puts the stored
    // loaded flag and status into m_bCached and m_statusCached; m_bLoaded stays 0.
    void Serialize(CArchive& ar) override;

    // The loader's worker writes the flags, dates and indexes while the browser reads them:
    // each is one atomic store.
    std::atomic<uint8_t> m_bLoaded{0};
    std::atomic<uint8_t> m_bCached{0};
    std::atomic<uint8_t> m_bDescPending{0};
    std::string m_strName; // file name without ".dwg"
    std::string m_strDescription;
    win::CFileStatus m_status;
    win::CFileStatus m_statusCached = MakeUnreadStatus();
    std::atomic<win::Time32> m_timeCreated{0};
    std::atomic<win::Time32> m_timeUpdated{0};
    std::atomic<int32_t> m_nImage{0}; // 0: the placeholder picture of both image lists
    int32_t m_nItem = -1;             // row in the block pane; never stored
    std::atomic<int32_t> m_nType{0};  // format code, index into g_szTypeLabels

private:
    // Size -1 never equals a real file's, so a Block never read is never taken as current.
    static win::CFileStatus MakeUnreadStatus() {
        win::CFileStatus status;
        status.m_size = -1;
        return status;
    }
};

// The drawing's path: the folder, one separator, the name and ".dwg".
std::string GetBlockPath(const Directory& directory, const Block& block);

// A file or drawing time as "%x, %X" in the user's locale, as the block pane shows dates.
std::string FormatBlockTime(int32_t time);
