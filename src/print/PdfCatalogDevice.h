#pragma once
// The catalog as a PDF file, through cairo: text stays text (searchable), frames and marks
// are vector, pictures are placed at the device resolution. The file is written aside while
// the job runs and appears only when it ends well, whole; a cancelled or failed job leaves
// nothing behind.
#include <memory>
#include <string>

#include "platform/win/AtomicFile.h"
#include "src/print/CatalogDevice.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

enum class PaperSize { A4, Letter };

// "A4" or "Letter" (any case); false for anything else.
bool ParsePaperSize(const std::string& text, PaperSize& paper);

class PdfCatalogDevice : public CatalogDevice {
public:
    // The printable area leaves a quarter-inch margin on every side of the paper.
    PdfCatalogDevice(std::string outputPath, PaperSize paper, int dpi);
    ~PdfCatalogDevice() override;
    PdfCatalogDevice(const PdfCatalogDevice&) = delete;
    PdfCatalogDevice& operator=(const PdfCatalogDevice&) = delete;

    static constexpr int kMinDpi = 72;
    static constexpr int kMaxDpi = 2400;

    int PageWidth() const override { return m_width; }
    int PageHeight() const override { return m_height; }
    int DpiX() const override { return m_dpi; }
    int DpiY() const override { return m_dpi; }

    win::Pen SelectPen(const win::Pen& pen) override;
    win::Brush SelectBrush(const win::Brush& brush) override;
    int SetStretchBltMode(int mode) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void FillRect(int left, int top, int right, int bottom, const win::Brush& brush) override;
    bool StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                       int hSrc, const win::DibView& dib) override;

    void SelectFont(double points) override;
    int LineHeight() const override;
    int EmHeight() const override { return int(m_fontPoints * m_dpi / 72.0 + 0.5); }
    int TextWidth(std::string_view utf8) const override;
    void TextLine(int x, int y, std::string_view utf8) override;
    void SetTextColor(COLORREF color) override { m_textColor = color; }
    void SetBackground(bool opaque, COLORREF color) override;
    void ClipTo(int left, int top, int right, int bottom) override;
    void ClearClip() override;
    void WideFrame(int left, int top, int right, int bottom, int penWidth, COLORREF pen,
                   COLORREF fill) override;
    void StretchPicture(int xDest, int yDest, int wDest, int hDest, const win::Bitmap& src,
                        int xSrc, int ySrc, int wSrc, int hSrc) override;

    long StartDoc(const std::string& jobName) override;
    long StartPage() override;
    long EndPage() override;
    long EndDoc() override;
    void AbortDoc() override;
    std::string ErrorText() const override { return m_error; }

    int PageCount() const { return m_nPages; }

private:
    void SetColor(COLORREF color);
    void PageTransform();
    friend struct PdfSink;

    std::string m_outputPath;
    double m_paperWidth = 0; // points
    double m_paperHeight = 0;
    int m_dpi = 600;
    int m_width = 0;
    int m_height = 0;
    win::AtomicFileWriter m_file;
    std::string m_pending; // what cairo wrote before the job opened the file
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    win::Pen m_pen = win::BLACK_PEN;
    win::Brush m_brush = win::WHITE_BRUSH;
    int m_stretchMode = 1;
    int m_x = 0, m_y = 0;
    COLORREF m_textColor = 0;
    bool m_bOpaque = true;
    COLORREF m_bkColor = 0xFFFFFF;
    double m_fontPoints = 11.0;
    int m_clipDepth = 0;
    int m_nPages = 0;
    bool m_bStarted = false;
    std::string m_error;
};
