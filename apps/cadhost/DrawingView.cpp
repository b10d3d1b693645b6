/*
 * Draws the model space of the current drawing and lets the mouse and the ZOOM command move the
 * view over it. The handlers change m_view, a centre and a size in drawing units, and ask for a
 * repaint; OnPaint then renders through CWxDrawSurface, which puts the renderer's drawing calls
 * onto a wxDC. A timer watches for another database or a changed object count. ZOOM finds the view
 * through g_view, which the constructor sets and the destructor clears.
 */
#include "apps/cadhost/DrawingView.h"

#include <cmath>
#include <wx/dcbuffer.h>
#include <wx/frame.h>

#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/cad/dbmain.h"
#include "platform/win/Dib.h"
#include "platform/win/Numbers.h"
#include "platform/win/Raster.h"

namespace {

CDrawingView* g_view = nullptr; // the view ZOOM works on

wxColour ToWx(COLORREF c) {
    return wxColour(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The drawing interface over a toolkit device context.
class CWxDrawSurface : public win::DrawSurface {
public:
    // Applies the default pen and brush at once, so the context matches the members before
    // anything is selected.
    explicit CWxDrawSurface(wxDC& dc) : m_dc(dc) { Apply(); }

    // Returns the previous pen by value, so a caller can select it again to restore it.
    win::Pen SelectPen(const win::Pen& pen) override {
        const win::Pen old = m_pen;
        m_pen = pen;
        Apply();
        return old;
    }
    win::Brush SelectBrush(const win::Brush& brush) override {
        const win::Brush old = m_brush;
        m_brush = brush;
        Apply();
        return old;
    }
    int SetStretchBltMode(int mode) override {
        const int old = m_mode;
        m_mode = mode;
        return old;
    }
    // Edges become a size: l = 10 and r = 30 give a width of 20.
    void Rectangle(int l, int t, int r, int b) override { m_dc.DrawRectangle(l, t, r - l, b - t); }
    void Ellipse(int l, int t, int r, int b) override { m_dc.DrawEllipse(l, t, r - l, b - t); }
    void MoveTo(int x, int y) override {
        m_x = x;
        m_y = y;
    }
    // A null pen draws nothing but still moves the current point, so the next segment starts in
    // the right place.
    void LineTo(int x, int y) override {
        if (!m_pen.null)
            m_dc.DrawLine(m_x, m_y, x, y);
        m_x = x;
        m_y = y;
    }
    void FillRect(int l, int t, int r, int b, const win::Brush& brush) override {
        if (brush.null)
            return;
        // The context is changed without touching m_pen and m_brush; Apply puts the selected ones
        // back afterwards.
        m_dc.SetPen(*wxTRANSPARENT_PEN);
        m_dc.SetBrush(wxBrush(ToWx(brush.color)));
        m_dc.DrawRectangle(l, t, r - l, b - t);
        Apply();
    }
    bool StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                       int hSrc, const win::DibView& dib) override {
        // Through the software raster, then onto the context as one picture.
        if (wDest <= 0 || hDest <= 0 || wDest > 8192 || hDest > 8192)
            return false;
        // The size limits above bound this temporary bitmap, and a failed stretch returns before
        // anything reaches the context.
        win::Bitmap bmp(wDest, hDest);
        if (!win::StretchDib(bmp, 0, 0, wDest, hDest, dib, xSrc, ySrc, wSrc, hSrc, m_mode))
            return false;
        wxImage img(wDest, hDest);
        unsigned char* rgb = img.GetData();
        for (int y = 0; y < hDest; ++y)
            for (int x = 0; x < wDest; ++x, rgb += 3) {
                // Red is the high colour byte here, while in a COLORREF it is the low one. The
                // image takes three bytes per pixel with no row padding, so one pointer runs
                // through all rows.
                const uint32_t p = bmp.Row(y)[x];
                rgb[0] = (p >> 16) & 0xFF;
                rgb[1] = (p >> 8) & 0xFF;
                rgb[2] = p & 0xFF;
            }
        m_dc.DrawBitmap(wxBitmap(img), xDest, yDest);
        return true;
    }

private:
    void Apply() {
        m_dc.SetPen(m_pen.null ? *wxTRANSPARENT_PEN : wxPen(ToWx(m_pen.color), 1));
        m_dc.SetBrush(m_brush.null ? *wxTRANSPARENT_BRUSH : wxBrush(ToWx(m_brush.color)));
    }
    wxDC& m_dc;
    win::Pen m_pen = win::BLACK_PEN;
    win::Brush m_brush = win::WHITE_BRUSH;
    int m_mode = win::BLACKONWHITE;
    int m_x = 0, m_y = 0;
};

// Accepts any leading part of the keyword, in either case and with an optional underscore: "_e"
// matches EXTENTS, while "EXTENTSX", "_" and empty text do not.
bool IsKeyword(const std::string& typed, const std::string& keyword) {
    std::string t = typed;
    if (!t.empty() && t[0] == '_')
        t.erase(0, 1);
    for (char& c : t)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return !t.empty() && t.size() <= keyword.size() && keyword.compare(0, t.size(), t) == 0;
}

// ZOOM: Extents and All fit the drawing; a number scales the view about its centre.
class CZoomCommand : public cad::Command {
public:
    cad::Step Start(cad::CommandContext& ctx) override {
        ctx.Ask("All/Center/Dynamic/Extents/Previous/Scale(X/XP)/Window/<Realtime>: ");
        return cad::Step::Continue;
    }
    cad::Step Feed(cad::CommandContext& ctx, const cad::Input& in) override {
        if (!g_view)
            return cad::Step::Fail;
        const std::string text = in.ToText();
        // Empty input ends the command with the view unchanged.
        if (in.IsEmpty())
            return cad::Step::End;
        if (IsKeyword(text, "EXTENTS") || IsKeyword(text, "ALL")) {
            g_view->ZoomExtents();
            return cad::Step::End;
        }
        // The suffix is optional: "2x" and "2" both double the magnification of the present view.
        std::string number = text;
        if (!number.empty() && (number.back() == 'x' || number.back() == 'X'))
            number.pop_back();
        double f = 0.0;
        if (win::ParseNumber(number, f) && f > 0) {
            // Zooming about the middle pixel leaves the centre of the view where it is.
            const wxSize s = g_view->GetClientSize();
            g_view->ZoomBy(f, s.GetWidth() / 2.0, s.GetHeight() / 2.0);
            return cad::Step::End;
        }
        ctx.Print("\nInvalid input\n");
        return cad::Step::Refuse;
    }
};

} // namespace

CDrawingView::CDrawingView(wxWindow* parent, const wxColour& background)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(800, 500)), m_background(background),
      m_poll(this) {
    // wxAutoBufferedPaintDC needs this style; it also stops a separate background erase, so
    // OnPaint must cover the whole area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(background);
    Bind(wxEVT_PAINT, &CDrawingView::OnPaint, this);
    Bind(wxEVT_SIZE, &CDrawingView::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CDrawingView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CDrawingView::OnLeftUp, this);
    Bind(wxEVT_MIDDLE_DOWN, &CDrawingView::OnMiddleDown, this);
    // Both buttons end a drag in the same way; OnLeftUp itself tells a left click apart.
    Bind(wxEVT_MIDDLE_UP, &CDrawingView::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CDrawingView::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &CDrawingView::OnWheel, this);
    Bind(wxEVT_TIMER, &CDrawingView::OnPoll, this);
    m_poll.Start(200);
    g_view = this;
    cad::RegisterCommand("ZOOM", [] { return std::make_unique<CZoomCommand>(); });
}

CDrawingView::~CDrawingView() {
    m_poll.Stop();
    // If a later view has taken over g_view, the command belongs to that one and stays registered.
    if (g_view == this) {
        g_view = nullptr;
        cad::UnregisterCommand("ZOOM");
    }
}

// Pixels count from the top left of the client area. The size passed on is at least 1 by 1, even
// while the window has no extent yet.
void CDrawingView::ToWorld(double px, double py, double& x, double& y) const {
    const wxSize s = GetClientSize();
    dwg::PixelToWorld(m_view, std::max(1, s.GetWidth()), std::max(1, s.GetHeight()), px, py, x, y);
}

void CDrawingView::ZoomExtents() {
    const wxSize s = GetClientSize();
    if (AcDbDatabase* db = acdbCurDwg())
        m_view = dwg::ExtentsView(*db, db->modelSpaceId(), std::max(1, s.GetWidth()),
                                  std::max(1, s.GetHeight()));
    // Keeps OnPaint from fitting again, so later zooms and pans survive a repaint.
    m_fitted = true;
    Refresh();
}

void CDrawingView::ZoomBy(double factor, double px, double py) {
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    double x, y;
    ToWorld(px, py, x, y);
    // Keep the drawing point under the pixel where it is.
    const double w = m_view.width / factor, h = m_view.height / factor;
    // A zoom beyond these limits is refused whole, leaving centre and size consistent with each
    // other.
    if (!(w > 1e-9 && h > 1e-9 && w < 1e15 && h < 1e15))
        return;
    // With the centre at 0, a width of 100, the pointer at 10 and factor 2, the new centre is 5
    // and the width 50. The point was 10 of 100 right of the centre and is now 5 of 50, so it
    // stays under the same pixel.
    m_view.centerX = x + (m_view.centerX - x) / factor;
    m_view.centerY = y + (m_view.centerY - y) / factor;
    m_view.width = w;
    m_view.height = h;
    Refresh();
}

void CDrawingView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize s = GetClientSize();
    AcDbDatabase* db = acdbCurDwg();
    // Fitting waits until there is a drawing to fit and a window size to fit it to.
    if (!m_fitted && db)
        ZoomExtents();
    CWxDrawSurface surface(dc);
    dwg::RenderOptions opts;
    opts.background = RGB(m_background.Red(), m_background.Green(), m_background.Blue());
    if (!db) {
        // With no drawing nothing else would paint the area, so it is filled here.
        surface.FillRect(0, 0, s.GetWidth(), s.GetHeight(), win::Brush::Solid(opts.background));
        return;
    }
    dwg::RenderBlock(*db, db->modelSpaceId(), surface, s.GetWidth(), s.GetHeight(), m_view, opts);
}

void CDrawingView::OnSize(wxSizeEvent& event) {
    // The scale depends on the window size, so the whole view is redrawn, not just the newly
    // exposed strip.
    Refresh();
    event.Skip();
}

void CDrawingView::OnPoll(wxTimerEvent&) {
    AcDbDatabase* db = acdbCurDwg();
    const size_t count = db ? db->objectCount() : 0;
    // m_lastDb is only compared, never dereferenced, so it does no harm if that database has since
    // been closed.
    if (db != m_lastDb) {
        m_lastDb = db;
        m_lastCount = count;
        m_fitted = false; // a new drawing is shown whole
        Refresh();
    } else if (count != m_lastCount) {
        m_lastCount = count;
        Refresh();
    }
}

void CDrawingView::OnLeftDown(wxMouseEvent& event) {
    m_dragging = true;
    m_dragMoved = false;
    m_dragStart = m_dragLast = event.GetPosition();
    // Capture keeps motion and release events coming when the pointer leaves the view. The test
    // avoids capturing twice when a second button goes down.
    if (!HasCapture())
        CaptureMouse();
}

void CDrawingView::OnMiddleDown(wxMouseEvent& event) {
    // Must run first, since it clears the m_dragMoved that is set next.
    OnLeftDown(event);
    m_dragMoved = true; // the middle button only pans
}

void CDrawingView::OnLeftUp(wxMouseEvent& event) {
    if (HasCapture())
        ReleaseMouse();
    // Read before m_dragging is cleared. LeftUp() keeps the release of the middle button, which
    // shares this handler, from counting as a click.
    const bool click = m_dragging && !m_dragMoved && event.LeftUp();
    m_dragging = false;
    if (click) {
        // A click gives the point under it to the prompt that waits.
        double x, y;
        ToWorld(event.GetX(), event.GetY(), x, y);
        cad::PickPoint(x, y, 0.0);
    }
}

void CDrawingView::OnMotion(wxMouseEvent& event) {
    if (m_dragging && (event.LeftIsDown() || event.MiddleIsDown())) {
        const wxPoint p = event.GetPosition();
        // Up to 3 pixels of combined movement still count as a click; moving 2 across and 2 down
        // starts a pan. m_dragLast is still the start point then, so the first step includes those
        // pixels.
        if (!m_dragMoved && std::abs(p.x - m_dragStart.x) + std::abs(p.y - m_dragStart.y) > 3)
            m_dragMoved = true;
        if (m_dragMoved) {
            const wxSize s = GetClientSize();
            // Pixels per drawing unit, from the tighter direction: an 800 by 500 window on a 400
            // by 100 view gives min(2, 5) = 2, so dragging 10 pixels right moves the centre 5
            // units left.
            const double scale = std::min(std::max(1, s.GetWidth()) / m_view.width,
                                          std::max(1, s.GetHeight()) / m_view.height);
            m_view.centerX -= (p.x - m_dragLast.x) / scale;
            // The sign differs from the line above because pixel rows grow downwards and drawing y
            // grows upwards.
            m_view.centerY += (p.y - m_dragLast.y) / scale;
            m_dragLast = p;
            Refresh();
        }
    }
    wxWindow* top = wxGetTopLevelParent(this);
    // The coordinates go to the second status field, and only when the top-level window is a
    // frame.
    if (auto* frame = top && top->IsKindOf(wxCLASSINFO(wxFrame)) ? static_cast<wxFrame*>(top) : nullptr) {
        double x, y;
        ToWorld(event.GetX(), event.GetY(), x, y);
        frame->SetStatusText(win::FormatFixed(x, 4) + "," + win::FormatFixed(y, 4) + ",0.0000", 1);
    }
    event.Skip();
}

void CDrawingView::OnWheel(wxMouseEvent& event) {
    // A rotation of 240 with a delta of 120 is two steps, a factor of 1.5625; one step back gives
    // 0.8. The lower bound of 1 avoids dividing by zero.
    const int steps = event.GetWheelRotation() / std::max(1, event.GetWheelDelta());
    if (steps != 0)
        ZoomBy(std::pow(1.25, steps), event.GetX(), event.GetY());
}
