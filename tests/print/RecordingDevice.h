/*
 * Stands in for a printer or preview: drawing calls append to public lists in call order instead
 * of painting. The clip, text colour, pen, brush and page number set by earlier calls are copied
 * into each record they concern, so a test can examine them after the run. Document and page calls
 * go to a separate event list and return preset results, which lets a test provoke a failure
 * before printing starts. Some calls, such as lines and ellipses, leave no trace.
 */
#pragma once
// A catalog device that records what is drawn, with fixed text metrics (every character
// kCharWidth wide, lines kLineHeight high) so that layout rules can be checked by number.
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/Raster.h"
#include "src/print/CatalogDevice.h"

// Holds the clip in force when the line was drawn, which is how TextsIn tells the columns apart.
struct RecordedText {
    int page;
    int x, y;
    std::string text;
    int clipLeft, clipTop, clipRight, clipBottom;
    COLORREF color;
};

struct RecordedRect {
    int page;
    int left, top, right, bottom;
    COLORREF pen, fill;
    int penWidth;
};

struct RecordedPicture {
    int page;
    int x, y, w, h;
    bool fromDib; // the drawing's own preview, not the pane's picture
};

class RecordingDevice : public CatalogDevice {
public:
    static constexpr int kCharWidth = 40;
    static constexpr int kLineHeight = 100;
    static constexpr int kEm = 90;

    RecordingDevice(int width, int height, int dpi) : m_width(width), m_height(height), m_dpi(dpi) {}

    int PageWidth() const override { return m_width; }
    int PageHeight() const override { return m_height; }
    int DpiX() const override { return m_dpi; }
    int DpiY() const override { return m_dpi; }

    // Hands back the previous pen so that the caller can restore it, as SelectBrush does for
    // brushes.
    win::Pen SelectPen(const win::Pen& pen) override {
        const win::Pen old = m_pen;
        m_pen = pen;
        return old;
    }
    win::Brush SelectBrush(const win::Brush& brush) override {
        const win::Brush old = m_brush;
        m_brush = brush;
        return old;
    }
    int SetStretchBltMode(int mode) override { return mode; }
    void Rectangle(int l, int t, int r, int b) override {
        // A null pen or brush is stored as 0xFFFFFFFF, which no RGB() value equals since its top
        // byte is zero. The width is stored as 1, whatever the pen, which separates these
        // rectangles from wide frames.
        rects.push_back({m_page, l, t, r, b, m_pen.null ? 0xFFFFFFFFu : m_pen.color,
                         m_brush.null ? 0xFFFFFFFFu : m_brush.color, 1});
    }
    void Ellipse(int, int, int, int) override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void FillRect(int, int, int, int, const win::Brush&) override {}
    bool StretchDIBits(int x, int y, int w, int h, int, int, int, int,
                       const win::DibView&) override {
        pictures.push_back({m_page, x, y, w, h, true});
        return true;
    }

    void SelectFont(double points) override { fontPoints.push_back(points); }
    int LineHeight() const override { return kLineHeight; }
    int EmHeight() const override { return kEm; }
    int TextWidth(std::string_view utf8) const override {
        int n = 0;
        // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
        // skipped, so a two-byte letter such as "é" measures 40, not 80.
        for (char c : utf8)
            n += (uint8_t(c) & 0xC0) != 0x80;
        return n * kCharWidth;
    }
    void TextLine(int x, int y, std::string_view utf8) override {
        texts.push_back({m_page, x, y, std::string(utf8), m_clip[0], m_clip[1], m_clip[2],
                         m_clip[3], m_textColor});
    }
    void SetTextColor(COLORREF color) override { m_textColor = color; }
    void SetBackground(bool, COLORREF) override {}
    void ClipTo(int l, int t, int r, int b) override {
        m_clip[0] = l, m_clip[1] = t, m_clip[2] = r, m_clip[3] = b;
    }
    // Four times -1 means no clip, so text drawn afterwards matches no real column.
    void ClearClip() override { m_clip[0] = m_clip[1] = m_clip[2] = m_clip[3] = -1; }
    void WideFrame(int l, int t, int r, int b, int penWidth, COLORREF pen, COLORREF fill) override {
        rects.push_back({m_page, l, t, r, b, pen, fill, penWidth});
    }
    void StretchPicture(int x, int y, int w, int h, const win::Bitmap&, int, int, int,
                        int) override {
        pictures.push_back({m_page, x, y, w, h, false});
    }

    long StartDoc(const std::string& name) override {
        events.push_back("StartDoc " + name);
        return failStartDoc;
    }
    long StartPage() override {
        // Counts up before the result is known, so a failed StartPage still moves to a new page
        // number. Drawing without any StartPage, as a preview does, is recorded on page 0.
        ++m_page;
        events.push_back("StartPage");
        return failStartPage;
    }
    long EndPage() override {
        events.push_back("EndPage");
        return 0;
    }
    long EndDoc() override {
        events.push_back("EndDoc");
        return failEndDoc;
    }
    void AbortDoc() override { events.push_back("AbortDoc"); }

    // Text lines drawn inside the given clip rectangle (one of the entry's three columns).
    std::vector<RecordedText> TextsIn(int l, int t, int r, int b) const {
        std::vector<RecordedText> out;
        // All four edges must be equal; text under a smaller or overlapping clip is not returned.
        // The result keeps the drawing order.
        for (const RecordedText& x : texts)
            if (x.clipLeft == l && x.clipTop == t && x.clipRight == r && x.clipBottom == b)
                out.push_back(x);
        return out;
    }

    std::vector<RecordedText> texts;
    std::vector<RecordedRect> rects;
    std::vector<RecordedPicture> pictures;
    std::vector<std::string> events;
    std::vector<double> fontPoints;
    // Zero means success. The calls record their event first and then return these, so a failed
    // call still appears in events.
    long failStartDoc = 0, failStartPage = 0, failEndDoc = 0;

private:
    int m_width, m_height, m_dpi;
    int m_page = 0;
    win::Pen m_pen = win::BLACK_PEN;
    win::Brush m_brush = win::WHITE_BRUSH;
    COLORREF m_textColor = 0;
    int m_clip[4] = {-1, -1, -1, -1};
};
