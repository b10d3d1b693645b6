// Reading a Block's drawing file: the lock file, the description side file, the probe and the
// thumbnails; what was found put into the Block with the pending-description flags; and the
// enlarged preview, read again from the file.
#include "src/drawing/BlockFile.h"
#include "src/drawing/DrawingProbe.h"
#include "src/drawing/Thumbnails.h"

#include "platform/win/Dib.h"
#include "platform/win/File.h"
#include "platform/win/FileStatus.h"
#include "platform/win/Path.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"

#include <algorithm>

namespace {

// First line of the description side file, without its line end; none when the file is
// missing or does not open.
std::optional<std::string> ReadDescriptionSideFile(const std::string& drawingPath,
                                                   const win::FolderLook& drawings) {
    const std::string path = DescriptionSideFilePath(drawingPath);
    win::CFile file;
    // Most libraries have no side files at all: the drawings' folder says so.
    if (!drawings.MayHave(kSideFileFolder) || !win::MayExist(path) || !file.Open(path, win::CFile::modeRead | win::CFile::shareDenyWrite | win::CFile::typeText))
        return std::nullopt;
    std::string line;
    try {
        char chunk[256];
        for (;;) {
            const win::UINT got = file.Read(chunk, sizeof chunk);
            if (got == 0)
                break;
            const char* end = std::find(chunk, chunk + got, '\n');
            line.append(chunk, std::size_t(end - chunk));
            if (end != chunk + got)
                break;
        }
    } catch (const win::CFileException&) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

BlockFileRead ReadBlockFile(Directory& directory, const Block& block) {
    BlockFileRead read;
    const std::string path = GetBlockPath(directory, block);
    // The lock file and the side file are mostly not there: the folder's kept listing says
    // so, for both, without a look-up of each name.
    const win::FolderLook drawings(win::PathFolder(path));
    const std::string lockPath = LockFilePath(path);
    win::CFileStatus lockStatus;
    if (drawings.MayHave(win::PathFileName(lockPath)) && win::GetStatus(lockPath, lockStatus)) {
        read.bLocked = true; // the host has the drawing open: keep everything as it was
        return read;
    }

    read.sideDescription = ReadDescriptionSideFile(path, drawings);
    read.info = ReadDrawingFile(path);
    if (!read.info.bOpened)
        return read;

    const int nType = read.info.bVersionRead ? read.info.nType : int(block.m_nType);
    std::optional<std::vector<uint8_t>> bitmap = std::move(read.info.bitmap);
    read.info.bitmap.reset();
    const auto* header =
        bitmap ? reinterpret_cast<const BITMAPINFOHEADER*>(bitmap->data()) : nullptr;
    std::optional<DrawingProbeResult> probe =
        ProbeDrawing(path, nType, directory.m_bShowInsPts != 0, header);
    if (probe && probe->bDates) {
        read.timeCreated = probe->timeCreated;
        read.timeUpdated = probe->timeUpdated;
    }
    if (bitmap) {
        read.bPicture = true;
        const BlockImagesResult images =
            RenderBlockImages(directory, block.m_nImage, nType, *bitmap,
                              probe ? probe->points : std::vector<double>());
        read.nImage = images.nImage;
        read.bReplaced = images.bReplaced;
    }
    return read;
}

int ApplyBlockFile(Directory& directory, Block& block, const BlockFileRead& read) {
    if (read.bLocked)
        return 0;
    if (read.sideDescription)
        block.m_strDescription = *read.sideDescription;
    const DrawingFileInfo& info = read.info;
    if (!info.bOpened)
        return 0;
    if (info.bVersionRead)
        block.m_nType = info.nType;
    if (info.bHasDescEntry) {
        if (!info.strDescEntry.empty()) {
            block.m_strDescription = info.strDescEntry;
        } else if (!block.m_strDescription.empty()) {
            // The file has none yet: the description came from a side file, the cache or
            // an edit, and waits for "Save LSAs".
            block.m_bDescPending = 1;
            directory.m_bDescPending = 1;
        }
    }
    if (read.timeCreated)
        block.m_timeCreated = *read.timeCreated;
    if (read.timeUpdated)
        block.m_timeUpdated = *read.timeUpdated;
    if (read.nImage)
        block.m_nImage = *read.nImage;
    return read.bPicture ? 1 : 0;
}

std::optional<std::vector<uint8_t>> ReadPreviewBitmap(const Directory& directory,
                                                      const Block& block) {
    return ReadDrawingPreview(GetBlockPath(directory, block), block.m_nType);
}

bool DrawBlockPreview(Directory& directory, Block& block, win::DrawSurface& dc, int x, int y, int k,
                      bool screen) {
    std::optional<std::vector<uint8_t>> bitmap = ReadPreviewBitmap(directory, block);
    if (!bitmap)
        return false;
    // Called where the browser reads the Block: the dates found may go straight in.
    std::optional<DrawingProbeResult> probe =
        ProbeDrawing(GetBlockPath(directory, block), block.m_nType, directory.m_bShowInsPts != 0,
                     reinterpret_cast<const BITMAPINFOHEADER*>(bitmap->data()));
    if (probe && probe->bDates) {
        block.m_timeCreated = probe->timeCreated;
        block.m_timeUpdated = probe->timeUpdated;
    }
    return DrawPreviewBitmap(dc, std::move(*bitmap), block.m_nType,
                             probe ? probe->points : std::vector<double>(), x, y, k, screen);
}
