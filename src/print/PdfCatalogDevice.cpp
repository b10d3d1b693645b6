/*
 * Writes the catalog as a PDF through cairo, presenting it as a page of whole device units with
 * (0, 0) inside a fixed margin. Drawing calls go to one cairo context, whose output comes back
 * through the stream callback and is held in memory until StartDoc opens the file. A job runs
 * StartDoc, then StartPage and EndPage around each page, then EndDoc, which finishes the PDF and
 * commits the file. Text can be measured before StartDoc, but EndDoc and AbortDoc both destroy the
 * context, so nothing may be drawn or measured after either.
 */
#include "src/print/PdfCatalogDevice.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/win/AtomicFile.h"
#include "platform/win/Dib.h"
#include "platform/win/Raster.h"

namespace {

constexpr double kMarginPoints = 18.0; // a quarter inch
// A picture larger than this many device pixels is not drawn (a damaged size).
constexpr long long kMaxPicturePixels = 64LL * 1024 * 1024;

} // namespace

// Cairo's stream callback. The closure is the device's own address, given in the constructor, so
// the device must stay at that address as long as its surface lives.
struct PdfSink {
    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
        auto* self = static_cast<PdfCatalogDevice*>(closure);
        // Cairo may emit bytes before the job starts. They are kept in order, because StartDoc has
        // to put them at the head of the file.
        if (!self->m_file.IsOpen()) {
            self->m_pending.append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        }
        // Reporting the failure puts the surface into an error state, which EndPage and EndDoc
        // then find.
        return self->m_file.Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }
};

// Ignores case, so "a4" and "LETTER" match, but the whole text must fit: "A4 " with a trailing
// space does not. On false, paper keeps the value the caller gave it.
bool ParsePaperSize(const std::string& text, PaperSize& paper) {
    if (!strcasecmp(text.c_str(), "A4"))
        paper = PaperSize::A4;
    else if (!strcasecmp(text.c_str(), "Letter"))
        paper = PaperSize::Letter;
    else
        return false;
    return true;
}

PdfCatalogDevice::PdfCatalogDevice(std::string outputPath, PaperSize paper, int dpi)
    : m_outputPath(std::move(outputPath)) {
    if (paper == PaperSize::A4) {
        // Millimetres to points: 210 mm is about 595.28 points and 297 mm about 841.89.
        m_paperWidth = 210.0 / 25.4 * 72.0;
        m_paperHeight = 297.0 / 25.4 * 72.0;
    } else {
        m_paperWidth = 612.0;
        m_paperHeight = 792.0;
    }
    // Clamped before anything is derived from it: the page size, the transform and the font size
    // below all use m_dpi.
    m_dpi = dpi < kMinDpi ? kMinDpi : dpi > kMaxDpi ? kMaxDpi : dpi;
    // Both margins come off before the conversion, and the fraction is cut so that the page never
    // reaches into the margin. At 300 dpi, Letter gives (612 - 36) * 300 / 72 = 2400 units across,
    // and A4 gives 2330.
    m_width = int((m_paperWidth - 2 * kMarginPoints) * m_dpi / 72.0);
    m_height = int((m_paperHeight - 2 * kMarginPoints) * m_dpi / 72.0);
    // The surface exists from the start so that text can be measured before the job begins.
    m_surface = cairo_pdf_surface_create_for_stream(&PdfSink::Write, this, m_paperWidth,
                                                    m_paperHeight);
    m_cr = cairo_create(m_surface);
    cairo_select_font_face(m_cr, "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    PageTransform();
    SelectFont(m_fontPoints);
}

PdfCatalogDevice::~PdfCatalogDevice() {
    AbortDoc();
}

// Maps device units to points. It starts from the identity, so calling it for each page does not
// add up margins and scales. The translation precedes the scale because the margin is in points:
// at 300 dpi, unit 300 lands at 18 + 300 * 0.24 = 90 points.
void PdfCatalogDevice::PageTransform() {
    cairo_identity_matrix(m_cr);
    cairo_translate(m_cr, kMarginPoints, kMarginPoints);
    cairo_scale(m_cr, 72.0 / m_dpi, 72.0 / m_dpi);
}

void PdfCatalogDevice::SetColor(COLORREF color) {
    cairo_set_source_rgb(m_cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                         GetBValue(color) / 255.0);
}

// Only remembers the pen and hands back the old one for the caller to restore; the drawing calls
// apply its colour when they stroke.
win::Pen PdfCatalogDevice::SelectPen(const win::Pen& pen) {
    const win::Pen old = m_pen;
    m_pen = pen;
    return old;
}

win::Brush PdfCatalogDevice::SelectBrush(const win::Brush& brush) {
    const win::Brush old = m_brush;
    m_brush = brush;
    return old;
}

int PdfCatalogDevice::SetStretchBltMode(int mode) {
    const int old = m_stretchMode;
    m_stretchMode = mode;
    return old;
}

void PdfCatalogDevice::Rectangle(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top)
        return;
    if (!m_brush.null) {
        SetColor(m_brush.color);
        cairo_rectangle(m_cr, left, top, right - left, bottom - top);
        cairo_fill(m_cr);
    }
    if (!m_pen.null) {
        // A one-unit pen on the outermost pixels, as the raster draws it.
        SetColor(m_pen.color);
        cairo_set_line_width(m_cr, 1.0);
        // Cairo centres a stroke on its path, hence the half-unit inset: for left 10 and right 20
        // the path runs from 10.5 to 19.5 and the ink covers exactly 10 to 20.
        cairo_rectangle(m_cr, left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
        cairo_stroke(m_cr);
    }
}

void PdfCatalogDevice::Ellipse(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top)
        return;
    // The unit circle is stretched into the ellipse only while the path is built. Restoring the
    // matrix keeps the path but returns to plain units, so the pen below is one unit wide all
    // round instead of being stretched with the shape.
    cairo_save(m_cr);
    cairo_translate(m_cr, (left + right) / 2.0, (top + bottom) / 2.0);
    cairo_scale(m_cr, (right - left - 1) / 2.0, (bottom - top - 1) / 2.0);
    cairo_new_path(m_cr);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(m_cr);
    if (!m_brush.null) {
        SetColor(m_brush.color);
        // The path is preserved so that the same outline can be stroked after the fill.
        cairo_fill_preserve(m_cr);
    }
    if (!m_pen.null) {
        SetColor(m_pen.color);
        cairo_set_line_width(m_cr, 1.0);
        cairo_stroke_preserve(m_cr);
    }
    cairo_new_path(m_cr);
}

void PdfCatalogDevice::MoveTo(int x, int y) {
    m_x = x;
    m_y = y;
}

void PdfCatalogDevice::LineTo(int x, int y) {
    if (!m_pen.null) {
        SetColor(m_pen.color);
        cairo_set_line_width(m_cr, 1.0);
        cairo_move_to(m_cr, m_x + 0.5, m_y + 0.5);
        cairo_line_to(m_cr, x + 0.5, y + 0.5);
        cairo_stroke(m_cr);
    }
    // The position moves even with a null pen, so that the next line starts at the right place.
    m_x = x;
    m_y = y;
}

void PdfCatalogDevice::FillRect(int left, int top, int right, int bottom, const win::Brush& brush) {
    if (brush.null || right <= left || bottom <= top)
        return;
    SetColor(brush.color);
    cairo_rectangle(m_cr, left, top, right - left, bottom - top);
    cairo_fill(m_cr);
}

bool PdfCatalogDevice::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                                     int wSrc, int hSrc, const win::DibView& dib) {
    // Multiplied as long long, since two large int sizes could overflow. A target of 8192 by 8192
    // is exactly at the limit and still drawn.
    if (wDest <= 0 || hDest <= 0 || (long long)wDest * hDest > kMaxPicturePixels)
        return false;
    // Enlarging repeats pixels whatever the mode: the source goes into the PDF as it is, drawn
    // without smoothing, a quarter of the bytes at scale 2. Shrinking combines pixels by the
    // mode's rule, so the raster does it at the device resolution.
    const bool bEnlarging = wDest >= wSrc && hDest >= hSrc;
    // A 100x80 source shown at 200x160 is stored as 100x80, while 400x300 shown at 200x150 is
    // reduced to 200x150 first. If only one side grows, the target size is used. The stored
    // picture is thus never larger than the target checked above.
    const int w = bEnlarging ? wSrc : wDest;
    const int h = bEnlarging ? hSrc : hDest;
    if (w <= 0 || h <= 0)
        return false;
    win::Bitmap picture(w, h);
    if (!win::StretchDib(picture, 0, 0, w, h, dib, xSrc, ySrc, wSrc, hSrc, m_stretchMode))
        return false;
    StretchPicture(xDest, yDest, wDest, hDest, picture, 0, 0, w, h);
    return true;
}

void PdfCatalogDevice::SelectFont(double points) {
    m_fontPoints = points;
    // The size is in device units because PageTransform scales them back to points: 12 points at
    // 300 dpi are 50 units.
    cairo_set_font_size(m_cr, points * m_dpi / 72.0);
}

int PdfCatalogDevice::LineHeight() const {
    cairo_font_extents_t fe;
    cairo_font_extents(m_cr, &fe);
    // Rounded up, so that lines placed this far apart do not overlap.
    return int(std::ceil(fe.height));
}

int PdfCatalogDevice::TextWidth(std::string_view utf8) const {
    if (utf8.empty())
        return 0;
    // Cairo needs a terminated string, which a string_view does not promise.
    const std::string text(utf8);
    cairo_text_extents_t te;
    cairo_text_extents(m_cr, text.c_str(), &te);
    // The advance rather than the inked width, so trailing spaces count.
    return int(std::ceil(te.x_advance));
}

void PdfCatalogDevice::TextLine(int x, int y, std::string_view utf8) {
    if (utf8.empty())
        return;
    const std::string text(utf8);
    if (m_bOpaque) {
        SetColor(m_bkColor);
        cairo_rectangle(m_cr, x, y, TextWidth(text), LineHeight());
        cairo_fill(m_cr);
    }
    cairo_font_extents_t fe;
    cairo_font_extents(m_cr, &fe);
    SetColor(m_textColor);
    // Cairo places text by its baseline; adding the ascent puts the top of the line box at y.
    cairo_move_to(m_cr, x, y + fe.ascent);
    cairo_show_text(m_cr, text.c_str());
    cairo_new_path(m_cr);
}

void PdfCatalogDevice::SetBackground(bool opaque, COLORREF color) {
    m_bOpaque = opaque;
    m_bkColor = color;
}

void PdfCatalogDevice::ClipTo(int left, int top, int right, int bottom) {
    // Cairo can only narrow a clip, so the state is saved first and ClearClip restores it. Each
    // ClipTo needs its own ClearClip; nested ones intersect.
    cairo_save(m_cr);
    ++m_clipDepth;
    // An inverted rectangle becomes an empty clip that hides everything, instead of one with a
    // negative size.
    cairo_rectangle(m_cr, left, top, std::max(0, right - left), std::max(0, bottom - top));
    cairo_clip(m_cr);
}

void PdfCatalogDevice::ClearClip() {
    if (m_clipDepth > 0) {
        --m_clipDepth;
        cairo_restore(m_cr);
    }
}

void PdfCatalogDevice::WideFrame(int left, int top, int right, int bottom, int penWidth,
                                 COLORREF pen, COLORREF fill) {
    if (right <= left || bottom <= top)
        return;
    SetColor(fill);
    cairo_rectangle(m_cr, left, top, right - left, bottom - top);
    cairo_fill(m_cr);
    SetColor(pen);
    cairo_set_line_width(m_cr, penWidth);
    // Half the pen width inside each edge keeps the whole stroke within the rectangle: with a pen
    // of 4, edges 10 and 110 give a path from 12 to 108.
    const double half = penWidth / 2.0;
    cairo_rectangle(m_cr, left + half, top + half, right - left - penWidth,
                    bottom - top - penWidth);
    cairo_stroke(m_cr);
}

void PdfCatalogDevice::StretchPicture(int xDest, int yDest, int wDest, int hDest,
                                      const win::Bitmap& src, int xSrc, int ySrc, int wSrc,
                                      int hSrc) {
    if (src.IsEmpty() || wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0)
        return;
    // A copy that cairo owns: the PDF refers to the picture until its page is written. The
    // bitmap's pixels are 0x00RRGGBB words, cairo's RGB24 layout.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, src.Width(), src.Height());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // Copied row by row, because cairo's stride may be longer than the four bytes per pixel of a
    // row.
    for (int row = 0; row < src.Height(); ++row)
        std::memcpy(data + std::size_t(row) * stride, src.Row(row), std::size_t(src.Width()) * 4);
    cairo_surface_mark_dirty(image);
    cairo_save(m_cr);
    // The whole image is painted below, so this clip keeps the parts outside the requested source
    // rectangle off the page.
    cairo_rectangle(m_cr, xDest, yDest, wDest, hDest);
    cairo_clip(m_cr);
    cairo_translate(m_cr, xDest, yDest);
    cairo_scale(m_cr, double(wDest) / wSrc, double(hDest) / hSrc);
    // After the scale one unit is one source pixel, so the offset brings (xSrc, ySrc) to the
    // target's corner. With xSrc 10, wSrc 100, xDest 50 and wDest 200, source columns 10 to 110
    // cover 50 to 250.
    cairo_set_source_surface(m_cr, image, -xSrc, -ySrc);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
    cairo_surface_destroy(image);
}

long PdfCatalogDevice::StartDoc(const std::string& jobName) {
    if (!m_surface || cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        m_error = "the PDF could not be started";
        return ENOMEM;
    }
    // Opened now, so that a folder that cannot be written is known before anything is drawn.
    if (!m_file.Open(m_outputPath) || !m_file.Write(m_pending.data(), m_pending.size())) {
        m_error = win::DescribeWriteError(m_outputPath, m_file.Error());
        m_file.Discard();
        return m_file.Error() ? m_file.Error() : EIO;
    }
    // With the file open, the callback writes straight to it from here on.
    m_pending.clear();
    cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_TITLE, jobName.c_str());
    cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATOR, "Partorium");
    m_bStarted = true;
    return 0;
}

long PdfCatalogDevice::StartPage() {
    PageTransform();
    return 0;
}

long PdfCatalogDevice::EndPage() {
    // A clip left open would carry over to the next page, since cairo keeps its state across
    // pages.
    while (m_clipDepth > 0)
        ClearClip();
    cairo_show_page(m_cr);
    ++m_nPages;
    if (cairo_status(m_cr) == CAIRO_STATUS_SUCCESS && !m_file.Error())
        return 0;
    // A file error is preferred to cairo's status, as it names the system's reason and gives a
    // real error number.
    m_error = m_file.Error() ? win::DescribeWriteError(m_outputPath, m_file.Error())
                             : std::string(cairo_status_to_string(cairo_status(m_cr)));
    return m_file.Error() ? m_file.Error() : ENOMEM;
}

long PdfCatalogDevice::EndDoc() {
    if (!m_bStarted)
        return EINVAL;
    m_bStarted = false;
    cairo_destroy(m_cr);
    m_cr = nullptr;
    // Finishing writes the rest of the PDF through the callback, so the status is read only
    // afterwards, and the file is committed only if it is good.
    cairo_surface_finish(m_surface);
    const cairo_status_t status = cairo_surface_status(m_surface);
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    if (status != CAIRO_STATUS_SUCCESS || !m_file.Commit()) {
        const int err = m_file.Error() ? m_file.Error() : EIO;
        m_error = m_file.Error() ? win::DescribeWriteError(m_outputPath, err)
                                 : std::string(cairo_status_to_string(status));
        m_file.Discard();
        return err;
    }
    return 0;
}

// Also the destructor's clean-up, so it accepts a job never started or already ended.
void PdfCatalogDevice::AbortDoc() {
    m_bStarted = false;
    if (m_cr)
        cairo_destroy(m_cr);
    m_cr = nullptr;
    if (m_surface)
        cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    // Comes after the surface is destroyed, because that can still send bytes to the callback,
    // into the file or into m_pending.
    m_file.Discard();
    m_pending.clear();
}
