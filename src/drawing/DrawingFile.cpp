// Reading a drawing's format, description entry and preview straight from its file, and
// writing the description entry back in place.
#include "src/drawing/BlockFile.h"
#include "src/drawing/PngPreview.h"
#include "src/drawing/PreviewSection.h"

#include "platform/win/Dib.h"
#include "platform/win/File.h"
#include "platform/win/FileStatus.h"
#include "platform/win/Path.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

using namespace drawing_detail;

namespace {

constexpr std::size_t kBitmapFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

// One open CFile read by absolute offsets. The reads of a drawing's header and image section
// are small and mostly close together: a small read fills a window of the file from its
// offset, and the reads that follow inside it cost no system call. The first window is
// larger: a drawing's image section and its picture mostly follow the header within it,
// and one read of the whole is cheaper than a system call for each part.
class FileSource final : public ByteSource {
public:
    explicit FileSource(win::CFile& file) : m_file(file), m_length(file.GetLength()) {}
    uint64_t Length() override { return static_cast<uint64_t>(m_length); }
    void ReadAt(uint64_t offset, void* dst, std::size_t n) override {
        if (offset > Length() || n > Length() - offset)
            throw FileError{};
        if (n == 0) // an empty entry: its buffer may be none
            return;
        if (offset >= m_windowAt && n <= m_windowSize && offset - m_windowAt <= m_windowSize - n) {
            std::memcpy(dst, m_window.get() + (offset - m_windowAt), n);
            return;
        }
        const std::size_t room = m_window ? kLaterWindow : kFirstWindow;
        if (n >= room) {
            if (ReadFully(offset, dst, n) != n)
                throw FileError{};
            return;
        }
        if (!m_window)
            m_window.reset(new uint8_t[kFirstWindow]); // no need to clear what is read over
        const auto want = std::size_t(std::min<uint64_t>(room, Length() - offset));
        m_windowAt = offset;
        m_windowSize = ReadFully(offset, m_window.get(), want);
        if (m_windowSize < n)
            throw FileError{};
        std::memcpy(dst, m_window.get(), n);
    }

private:
    static constexpr std::size_t kFirstWindow = 32 * 1024;
    static constexpr std::size_t kLaterWindow = 4096;

    // Up to n bytes at offset; fewer when the file has shrunk since it was opened.
    std::size_t ReadFully(uint64_t offset, void* dst, std::size_t n) {
        auto* out = static_cast<uint8_t*>(dst);
        std::size_t done = 0;
        while (done < n) {
            const auto chunk = static_cast<win::UINT>(std::min<std::size_t>(n - done, 1u << 30));
            const win::UINT got = m_file.ReadAt(static_cast<int64_t>(offset + done), out + done, chunk);
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

    win::CFile& m_file;
    int64_t m_length;
    std::unique_ptr<uint8_t[]> m_window;
    uint64_t m_windowAt = 0;
    std::size_t m_windowSize = 0;
};

// The entry's text up to its first zero byte, read in small parts: an entry that claims far
// more than its text costs no more than the text.
std::string ReadTextUpToZero(ByteSource& src, const SectionEntry& entry) {
    const uint64_t length = src.Length();
    if (entry.offset > length || entry.size > length - entry.offset)
        throw FileError{};
    std::string text;
    uint8_t part[256];
    for (uint64_t at = 0; at < entry.size;) {
        const std::size_t n = std::size_t(std::min<uint64_t>(sizeof part, entry.size - at));
        src.ReadAt(entry.offset + at, part, n);
        const uint8_t* zero = std::find(part, part + n, uint8_t{0});
        text.append(reinterpret_cast<const char*>(part), std::size_t(zero - part));
        if (zero != part + n)
            break;
        at += n;
    }
    return text;
}

// The part of a bitmap entry its header says the picture takes: an entry that claims more
// is not read past that (the picture parses from the part as from the whole).
SectionEntry BitmapPart(ByteSource& src, SectionEntry entry) {
    const uint64_t length = src.Length();
    if (entry.offset > length || entry.size > length - entry.offset)
        throw FileError{};
    uint8_t header[kInfoHeaderSize];
    if (entry.size < sizeof header)
        return entry;
    src.ReadAt(entry.offset, header, sizeof header);
    const uint64_t needed = win::DibBytesNeeded(header, sizeof header);
    if (needed >= sizeof header && needed < entry.size)
        entry.size = needed;
    return entry;
}

// Picture of a drawing without an image section: the bitmap file beside it, minus its
// 14-byte file header. None when it is missing, damaged or does not fit.
std::optional<std::vector<uint8_t>> ReadBitmapSideFile(const std::string& drawingPath) {
    const std::string path = BitmapSideFilePath(drawingPath);
    // Opening finds the file as a status query would: one name resolution instead of two.
    win::CFile file;
    if (!win::MayExist(path) ||
        !file.Open(path,
                   win::CFile::modeRead | win::CFile::shareExclusive | win::CFile::typeBinary))
        return std::nullopt;
    try {
        FileSource src(file);
        if (src.Length() < kBitmapFileHeaderSize)
            return std::nullopt;
        std::vector<uint8_t> bytes = ReadEntry(
            src, BitmapPart(src, {kBitmapFileHeaderSize, src.Length() - kBitmapFileHeaderSize}));
        if (!PreviewBitmapFits(bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    } catch (const FileError&) {
    } catch (const win::CFileException&) {
    }
    return std::nullopt;
}

void ReadImageSection(ByteSource& src, uint32_t imageSeeker, DrawingFileInfo& info,
                      bool wantDescription, bool wantBitmap) {
    const ImageSection section = WalkImageSection(src, imageSeeker);
    if (section.desc && wantDescription) {
        info.strDescEntry = ReadTextUpToZero(src, *section.desc);
        info.bHasDescEntry = true;
    }
    if (!wantBitmap)
        return;
    // The bitmap when there is one; a PNG is decoded only for the releases that have none.
    if (section.bitmap) {
        info.nPreviewCode = kBitmapEntryCode;
        std::vector<uint8_t> bytes = ReadEntry(src, BitmapPart(src, *section.bitmap));
        if (PreviewBitmapFits(bytes.data(), bytes.size()))
            info.bitmap = std::move(bytes);
    } else if (section.png) {
        info.nPreviewCode = kPngEntryCode;
        const std::vector<uint8_t> bytes = ReadEntry(src, *section.png);
        std::optional<std::vector<uint8_t>> dib = DibFromPng(bytes.data(), bytes.size());
        if (dib && PreviewBitmapFits(dib->data(), dib->size()))
            info.bitmap = std::move(dib);
    }
}

int32_t GetLE32s(const uint8_t* p) {
    return static_cast<int32_t>(GetLE32(p));
}

} // namespace

bool PreviewBitmapFits(const uint8_t* data, std::size_t size) {
    if (!data || size < kInfoHeaderSize)
        return false;
    // Bottom-up pictures of a sane size only: the thumbnails' geometry counts rows upwards
    // from the height, and the enlarged preview multiplies the sizes.
    const int32_t width = GetLE32s(data + 4);
    const int32_t height = GetLE32s(data + 8);
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF)
        return false;
    // Header, masks, colour table and rows inside the bytes; uncompressed rows only.
    win::DibView view;
    return view.Parse(data, size);
}

DrawingFileInfo ParseDrawingBytes(const uint8_t* data, std::size_t size) {
    DrawingFileInfo info;
    info.bOpened = true;
    MemorySource src(data, size);
    try {
        const FileHeader header = ReadFileHeader(src);
        info.nType = header.nType;
        info.bVersionRead = true;
        if (info.nType >= kFirstPreviewFormat)
            ReadImageSection(src, header.imageSeeker, info, true, true);
    } catch (const FileError&) {
        info.bFileError = true;
    }
    return info;
}

DrawingFileInfo ReadDrawingFile(const std::string& drawingPath, bool wantDescription) {
    DrawingFileInfo info;
    bool versionRead = false;
    {
        win::CFile file;
        win::CFileException error;
        if (!file.Open(drawingPath,
                       win::CFile::modeRead | win::CFile::shareExclusive | win::CFile::typeBinary,
                       &error)) {
            info.nOpenError =
                error.m_cause == win::CFileException::sharingViolation ? EWOULDBLOCK
                : error.m_lOsError > 0                                ? int(error.m_lOsError)
                                                                      : EIO;
            return info;
        }
        info.bOpened = true;
        try {
            FileSource src(file);
            const FileHeader header = ReadFileHeader(src);
            info.nType = header.nType;
            versionRead = info.bVersionRead = true;
            if (info.nType >= kFirstPreviewFormat)
                ReadImageSection(src, header.imageSeeker, info, wantDescription, true);
        } catch (const FileError&) {
            info.bFileError = true;
        } catch (const win::CFileException&) {
            info.bFileError = true;
        }
        file.Abort();
    }
    // The drawing is closed before its side file is opened.
    if (versionRead && info.nType < kFirstPreviewFormat)
        info.bitmap = ReadBitmapSideFile(drawingPath);
    return info;
}

std::optional<std::vector<uint8_t>> ReadDrawingPreview(const std::string& drawingPath, int nType) {
    if (nType < kFirstPreviewFormat)
        return ReadBitmapSideFile(drawingPath);
    win::CFile file;
    if (!file.Open(drawingPath,
                   win::CFile::modeRead | win::CFile::shareExclusive | win::CFile::typeBinary))
        return std::nullopt;
    DrawingFileInfo info;
    try {
        FileSource src(file);
        ReadImageSection(src, ReadImageSeeker(src), info, false, true);
    } catch (const FileError&) {
        info.bitmap.reset();
    } catch (const win::CFileException&) {
        info.bitmap.reset();
    }
    file.Abort();
    return std::move(info.bitmap);
}

bool WriteDrawingDescription(const std::string& drawingPath, const std::string& description) {
    if (description.size() > kMaxDescriptionLength)
        return false;
    // A protected drawing is left alone, also by a process that could write it anyway.
    win::CFileStatus status;
    if (win::GetStatus(drawingPath, status) && (status.m_attribute & win::kAttrReadOnly))
        return false;
    win::CFile file;
    if (!file.Open(drawingPath,
                   win::CFile::modeReadWrite | win::CFile::shareExclusive | win::CFile::typeBinary))
        return false;
    try {
        FileSource src(file);
        const FileHeader header = ReadFileHeader(src);
        if (header.nType < kFirstPreviewFormat) {
            file.Close();
            return false;
        }
        const ImageSection section = WalkImageSection(src, header.imageSeeker);
        if (!section.desc && header.nType >= kFirstLaterFormat) {
            // A later release without the entry cannot keep a description: say so, as for
            // the formats without an image section.
            file.Close();
            return false;
        }
        if (section.desc) {
            // The entry is written whole; one that is shorter than that, that the file does
            // not hold, or that a damaged offset puts outside the image data (over the file
            // header, the entry table or another entry) would let the write destroy the file.
            const SectionEntry& e = *section.desc;
            if (e.size < kDescriptionEntrySize || e.offset > src.Length() ||
                kDescriptionEntrySize > src.Length() - e.offset ||
                !DescriptionEntryWritable(section, kDescriptionEntrySize)) {
                file.Abort();
                return false;
            }
            std::array<uint8_t, kDescriptionEntrySize> entry{};
            std::memcpy(entry.data(), description.data(), description.size());
            file.Seek(static_cast<int64_t>(e.offset), win::CFile::begin);
            file.Write(entry.data(), static_cast<win::UINT>(entry.size()));
        }
        file.Close();
        return true;
    } catch (const FileError&) {
    } catch (const win::CFileException&) {
    }
    file.Abort();
    return false;
}
