// Reading a Block's drawing file into the Block and its Directory: the lock file, the
// description side file, the pending-description flags, the probe, the thumbnails and the
// block pane's refresh; and the enlarged preview, read again from the file.
#include "src/drawing/BlockFile.h"
#include "src/drawing/DrawingProbe.h"
#include "src/drawing/Thumbnails.h"

#include "platform/win/Dib.h"
#include "platform/win/File.h"
#include "platform/win/FileStatus.h"
#include "platform/win/UiThread.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"

#include <algorithm>

namespace {

// First line of the description side file, without its line end; none when the file is
// missing or does not open.
std::optional<std::string> ReadDescriptionSideFile(const std::string& drawingPath) {
    const std::string path = DescriptionSideFilePath(drawingPath);
    win::CFile file;
    if (!file.Open(path, win::CFile::modeRead | win::CFile::shareDenyWrite | win::CFile::typeText))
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

int ReadBlockFile(Directory& directory, Block& block) {
    const std::string path = GetBlockPath(directory, block);
    win::CFileStatus lockStatus;
    if (win::GetStatus(LockFilePath(path), lockStatus))
        return 0; // the host has the drawing open: keep everything as it was

    std::optional<std::string> sideText = ReadDescriptionSideFile(path);
    DrawingFileInfo info = ReadDrawingFile(path);

    // The browser reads and edits descriptions on its own thread: they change there too.
    win::RunOnUiThread([&] {
        if (sideText)
            block.m_strDescription = std::move(*sideText);
        if (!info.bOpened)
            return;
        if (info.bVersionRead)
            block.m_nType = info.nType;
        if (!info.bHasDescEntry)
            return;
        if (!info.strDescEntry.empty()) {
            block.m_strDescription = info.strDescEntry;
        } else if (!block.m_strDescription.empty()) {
            // The file has none yet: the description came from a side file, the cache or
            // an edit, and waits for "Save LSAs".
            block.m_bDescPending = 1;
            directory.m_bDescPending = 1;
        }
    });
    if (!info.bOpened)
        return 0;

    std::vector<double> points;
    const auto* header =
        info.bitmap ? reinterpret_cast<const BITMAPINFOHEADER*>(info.bitmap->data()) : nullptr;
    ProbeDrawing(path, block, directory.m_bShowInsPts != 0, header, points);
    if (info.bitmap)
        RenderBlockImages(directory, block, *info.bitmap, points);

    // The hook is set only while the browser is open, and shows the current folder alone.
    win::RunOnUiThread([&] {
        if (&directory == g_pCurrentDirectory)
            if (BlockItemRefreshFn refresh = g_pfnRefreshBlockItem.load())
                refresh(directory, block);
    });
    return info.bitmap ? 1 : 0;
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
    std::vector<double> points;
    ProbeDrawing(GetBlockPath(directory, block), block, directory.m_bShowInsPts != 0,
                 reinterpret_cast<const BITMAPINFOHEADER*>(bitmap->data()), points);
    return DrawPreviewBitmap(dc, std::move(*bitmap), block.m_nType, points, x, y, k, screen);
}
