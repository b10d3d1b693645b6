/*
 * Works out where everything goes on a page and sends it to a CatalogDevice. PrintCatalog walks
 * job.rows with a running y, starts a new page when the room runs out, and gives each row a
 * picture, three text columns and a bar. DrawTextInRect wraps, places and clips the text,
 * measuring with the device's current font, so SelectFont has to come before the first text.
 * Failed page calls are reported and remembered but don't stop the loop; a failed StartDoc or a
 * cancel does.
 */
#include "src/print/PrintCatalog.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/win/ImageList.h"
#include "platform/win/Raster.h"
#include "platform/win/Utf8Text.h"
#include "src/drawing/Thumbnails.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/library/TypeLabels.h"
#include "src/print/CatalogDevice.h"

namespace {

// Takes the length of the character at i from its lead byte: 0xC3 gives 2, 0xE2 gives 3. A stray
// continuation byte counts as 1, and a character cut off at the end takes what is left, so with i
// inside the text the result is at least 1 and WrapParagraph moves forward.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    const auto b = uint8_t(s[i]);
    const std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return i + n <= s.size() ? n : s.size() - i;
}

// Splits one paragraph into lines no wider than width: at spaces where possible, inside a
// word that alone is wider than the line.
void WrapParagraph(const CatalogDevice& dc, std::string_view text, int width,
                   std::vector<std::string>& lines) {
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find(' ', i);
        const std::string_view word = text.substr(i, end == std::string_view::npos ? end : end - i);
        // An empty line takes the word without a space, so leading spaces vanish. Doubled spaces
        // later in a line survive, because the empty word between them still adds its space.
        const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (dc.TextWidth(joined) <= width || (line.empty() && word.empty())) {
            line = joined;
        } else {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            // The word alone: cut it where it stops fitting.
            std::size_t k = 0;
            while (k < word.size()) {
                const std::size_t n = Utf8Length(word, k);
                const std::string next = line + std::string(word.substr(k, n));
                // A line takes at least one character even when that alone is too wide; without
                // the empty test the retry after the line break would never end.
                if (!line.empty() && dc.TextWidth(next) > width) {
                    lines.push_back(line);
                    line.clear();
                    continue;
                }
                line = next;
                k += n;
            }
        }
        if (end == std::string_view::npos)
            break;
        i = end + 1;
    }
    // The last line goes out even when empty, so an empty paragraph still takes one line of
    // height.
    lines.push_back(line);
}

std::string DefaultTime(int32_t time) {
    return FormatBlockTime(time);
}

// The pane's picture of the block, enlarged to the entry's picture rectangle: for drawings
// that can no longer be read.
void DrawPanePicture(CatalogDevice& dc, const Directory& directory, const Block& block, int x,
                     int y) {
    const CImageList& list =
        directory.m_imlLarge.IsCreated() ? directory.m_imlLarge : directory.m_imlSmall;
    int cx = 0, cy = 0;
    std::vector<uint32_t> pixels;
    if (!list.GetImageSize(cx, cy))
        return;
    if (!list.GetPixels(block.m_nImage, pixels) && !list.GetPixels(0, pixels))
        return;
    win::Bitmap picture(cx, cy);
    picture.Pixels() = std::move(pixels);
    dc.StretchPicture(x, y, kCatalogPictureWidth, kCatalogEntryHeight, picture, 0, 0, cx, cy);
}

} // namespace

std::string CatalogText(std::string_view bytes) {
    return win::BytesToUtf8(bytes);
}

int DrawTextInRect(CatalogDevice& dc, std::string_view utf8, int left, int top, int right,
                   int bottom, unsigned flags) {
    std::vector<std::string> lines;
    if (flags & kTextSingleLine) {
        lines.emplace_back(utf8);
    } else {
        std::size_t i = 0;
        for (;;) {
            const std::size_t nl = utf8.find('\n', i);
            WrapParagraph(dc, utf8.substr(i, nl == std::string_view::npos ? nl : nl - i),
                          right - left, lines);
            if (nl == std::string_view::npos)
                break;
            i = nl + 1;
        }
    }
    // Lines that would overflow the rectangle move closer, down to the font's own size.
    int lineHeight = dc.LineHeight();
    const int n = int(lines.size());
    // In a rectangle 384 high, four lines of 110 need 440, so the step becomes 384 / 4 = 96. Five
    // lines would get 76, but EmHeight (92 for 11 points at 600 dpi) is the floor; the loop below
    // then draws four of them and drops the fifth.
    if (n > 1 && n * lineHeight > bottom - top)
        lineHeight = std::max(dc.EmHeight(), (bottom - top) / n);
    int y = top;
    if (flags & kTextBottom)
        y = bottom - lineHeight * int(lines.size());
    dc.ClipTo(left, top, right, bottom);
    // A line that starts at top is exempt from the height test, so a rectangle too low for the
    // font still shows something, cut by the clip.
    for (const std::string& line : lines) {
        // Only lines whose letters fit: a line cut in half is no use on paper.
        if (y > top && y + dc.EmHeight() > bottom)
            break;
        int x = left;
        if (flags & (kTextCenter | kTextRight)) {
            const int room = right - left - dc.TextWidth(line);
            x = left + ((flags & kTextRight) ? room : room / 2);
        }
        dc.TextLine(x, y, line);
        y += lineHeight;
    }
    dc.ClearClip();
    return int(lines.size());
}

std::string CatalogDetails(const Block& block, bool bHiRes,
                           const std::function<std::string(int32_t)>& formatTime) {
    const std::string created = formatTime(block.m_status.m_ctime);
    const std::string modified = formatTime(block.m_status.m_mtime);
    const char* label = TypeLabel(block.m_nType);
    const long size = long(block.m_status.m_size);
    char text[512];
    if (bHiRes)
        std::snprintf(text, sizeof text, "Created: %s\nModified: %s\nFileType: %s Size: %ld",
                      created.c_str(), modified.c_str(), label, size);
    else
        std::snprintf(text, sizeof text, "Created: %s\nModified: %s\nSize: %ld\nFileType: %s",
                      created.c_str(), modified.c_str(), size, label);
    return text;
}

void PrintPageHeader(CatalogDevice& dc, std::string_view text, int& y) {
    const int W = dc.PageWidth();
    const int hP = dc.LineHeight();
    const int hT = dc.LineHeight();
    // Two rows, each with a fifth of its height as padding. With LineHeight 100 the band ends at
    // 240, and y goes from 1 to 1 + 240 + 10 = 251.
    const int bandBottom = hT + hT / 5 + hP / 5 + hP;
    dc.WideFrame(1, 1, W, bandBottom, kCatalogHeaderPen, RGB(0, 0, 0), kCatalogSilver);
    dc.SetBackground(false, RGB(255, 255, 255));
    dc.SetTextColor(RGB(0, 0, 255));
    const int l = 1 + kCatalogHeaderInset, t = 1 + kCatalogHeaderInset;
    const int r = W - kCatalogHeaderInset, b = bandBottom - kCatalogHeaderInset;
    DrawTextInRect(dc, kCatalogTitle, l, t, r, b, kTextSingleLine | kTextCenter | kTextTop);
    DrawTextInRect(dc, CatalogText(text), l, t, r, b, kTextSingleLine | kTextLeft | kTextBottom);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBackground(true, RGB(255, 255, 255));
    y = y + bandBottom + hP / 10;
}

CatalogResult PrintCatalog(CatalogDevice& dc, const CatalogJob& job) {
    Directory& directory = *job.directory;
    const auto& rows = job.rows;
    // Each failure is said once per job: a full disk fails every page end alike.
    std::vector<std::string> said;
    // Compares text without the device's reason, so one kind of failure is shown once even when
    // ErrorText changes between pages. With no job.message nothing is shown, but bFailed is still
    // set by the code around the call.
    const auto say = [&](const std::string& text) {
        const std::string why = dc.ErrorText();
        const std::string message = why.empty() ? text : text + "\n" + why;
        if (!job.message || std::find(said.begin(), said.end(), text) != said.end())
            return;
        said.push_back(text);
        job.message(message);
    };
    const auto formatTime = job.formatTime ? job.formatTime : DefaultTime;
    if (job.progress)
        job.progress->SetRange(int(rows.size()));

    bool bFailed = false;
    bool bPageOpen = false;
    if (job.bPrint) {
        if (const long code = dc.StartDoc(kCatalogJobName); code != 0) {
            // Nothing can reach a job that never started.
            say("StartDoc failed: " + std::to_string(code));
            return CatalogResult::Failed;
        }
        if (dc.StartPage() != 0) {
            say("StartPage failed");
            bFailed = true;
        }
        // Set even when StartPage failed, so the matching EndPage is still called.
        bPageOpen = true;
    }
    dc.SelectFont(kCatalogFontPoints);

    const int W = dc.PageWidth();
    const int H = dc.PageHeight();
    const bool bHiRes = dc.DpiY() > kCatalogHiResDpi;
    int y = 1;
    PrintPageHeader(dc, directory.m_strPath, y);

    std::size_t first = 0;
    int nSkip = job.nSkipPages;
    int running = 0;
    for (std::size_t i = 0; i < rows.size() && nSkip > 0; ++i) {
        running += kCatalogEntryPitch;
        if (running > H) {
            first = i;
            running = kCatalogEntryPitch;
            --nSkip;
        }
    }

    // Counted down before the test, so 2 stops at the second page end, while -1, and 0 as well, go
    // below zero and set no limit.
    int nPageLimit = job.nPageLimit;
    bool bCancelled = false;
    const int x = kCatalogLeft;
    for (std::size_t i = first; i < rows.size(); ++i) {
        if (job.progress) {
            job.progress->SetPosition(int(i));
            if (job.progress->Cancelled()) {
                bCancelled = true;
                break;
            }
        }
        // Checked before an entry is drawn, so that it isn't split: it takes 404 units and 520 are
        // asked for. With H = 6300 an entry at y = 5780 still fits, and one at 5781 moves to the
        // next page.
        if (y + kCatalogPageRoom > H) {
            if (job.bPrint) {
                if (dc.EndPage() != 0) {
                    say("EndPage failed");
                    bFailed = true;
                }
                // Cleared here so that leaving through the page limit doesn't end the same page
                // again after the loop.
                bPageOpen = false;
            }
            if (--nPageLimit == 0)
                break;
            if (job.bPrint) {
                if (dc.StartPage() != 0) {
                    say("StartPage failed2");
                    bFailed = true;
                }
                bPageOpen = true;
            }
            dc.SelectFont(kCatalogFontPoints);
            y = 1;
            PrintPageHeader(dc, directory.m_strPath, y);
        }
        Block& block = *rows[i];
        if (block.m_nImage == 0 ||
            !DrawBlockPreview(directory, block, dc, x, y, kCatalogPreviewScale, false))
            DrawPanePicture(dc, directory, block, x, y);

        dc.SetBackground(true, RGB(255, 255, 255));
        dc.SetTextColor(RGB(0, 0, 0));
        // With W = 4800 the name runs from 531 to 1600, the description from 1600 to 3200 and the
        // details, set right, from 3200 to 4800.
        const int third = W / 3;
        DrawTextInRect(dc, CatalogText(block.m_strName), x + kCatalogNameOffset, y, third,
                       y + kCatalogEntryHeight, kTextLeft);
        DrawTextInRect(dc, CatalogText(block.m_strDescription), third, y, W - third,
                       y + kCatalogEntryHeight, kTextLeft);
        DrawTextInRect(dc, CatalogText(CatalogDetails(block, bHiRes, formatTime)), W - third, y,
                       W, y + kCatalogEntryHeight, kTextRight);

        // The white pen keeps a dark outline off the grey bar. Pen and brush are put back because
        // the device holds on to them for what is drawn next.
        const win::Pen oldPen = dc.SelectPen(win::WHITE_PEN);
        const win::Brush oldBrush = dc.SelectBrush(win::Brush::Solid(kCatalogSilver));
        dc.Rectangle(1, y + kCatalogBarTop, W, y + kCatalogBarBottom);
        dc.SelectPen(oldPen);
        dc.SelectBrush(oldBrush);
        y += kCatalogEntryPitch;
    }

    if (job.bPrint) {
        // A cancelled job skips EndPage and EndDoc even with a page open, and counts as Cancelled
        // even if a page had failed before.
        if (bCancelled) {
            dc.AbortDoc();
            return CatalogResult::Cancelled;
        }
        if (bPageOpen && dc.EndPage() != 0) {
            say("EndPage failed2");
            bFailed = true;
        }
        if (dc.EndDoc() != 0) {
            say("EndDoc failed");
            bFailed = true;
        }
    }
    if (bCancelled)
        return CatalogResult::Cancelled;
    return bFailed ? CatalogResult::Failed : CatalogResult::Done;
}
