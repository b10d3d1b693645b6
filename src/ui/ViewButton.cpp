#include "src/ui/ViewButton.h"

#include "src/library/Directory.h"
#include "src/ui/LibraryDlg.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

constexpr int kPictureWidth = 22;
constexpr int kPictureHeight = 20;

// A little page of the view: frames for pictures, lines for texts.
void DrawPicture(wxDC& dc, int nView) {
    const wxColour ink(0, 0, 0), paper(255, 255, 255), accent(0, 0, 128);
    dc.SetPen(wxPen(ink));
    dc.SetBrush(wxBrush(paper));
    switch (nView) {
    case 0: // two large icons with captions
        for (int x : {2, 12}) {
            dc.SetBrush(wxBrush(accent));
            dc.DrawRectangle(x, 3, 8, 8);
            dc.DrawLine(x, 14, x + 8, 14);
            dc.DrawLine(x + 1, 16, x + 7, 16);
        }
        break;
    case 1: // small icons in rows, texts beside them
        for (int y : {3, 11}) {
            for (int x : {2, 12}) {
                dc.SetBrush(wxBrush(accent));
                dc.DrawRectangle(x, y, 4, 4);
                dc.DrawLine(x + 5, y + 2, x + 9, y + 2);
            }
        }
        break;
    case 2: // a list in two columns
        for (int x : {2, 12}) {
            for (int y = 3; y <= 15; y += 4) {
                dc.SetBrush(wxBrush(accent));
                dc.DrawRectangle(x, y, 3, 3);
                dc.DrawLine(x + 4, y + 1, x + 9, y + 1);
            }
        }
        break;
    default: // report: a header and rows of columns
        dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
        dc.DrawRectangle(1, 2, 20, 4);
        for (int y = 8; y <= 17; y += 3) {
            dc.DrawLine(2, y, 8, y);
            dc.DrawLine(10, y, 14, y);
            dc.DrawLine(16, y, 20, y);
        }
        break;
    }
}

// The width the toolkit gives a menu when it pops it up (0 where it cannot tell).
int MenuWidth(wxMenu& menu) {
#ifdef __WXGTK__
    // A hidden widget measures nothing: the menu is measured as shown (its own window stays
    // hidden until it pops up).
    const bool bVisible = gtk_widget_get_visible(menu.m_menu);
    if (!bVisible)
        gtk_widget_show(menu.m_menu);
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(menu.m_menu, nullptr, &natural);
    if (!bVisible)
        gtk_widget_hide(menu.m_menu);
    return natural.width;
#else
    (void)menu;
    return 0;
#endif
}

} // namespace

wxBitmap CViewButton::ViewPicture(int nView) {
    wxBitmap bitmap(kPictureWidth, kPictureHeight, 24);
    {
        wxMemoryDC dc(bitmap);
        // Magenta is the transparent colour of the pictures.
        dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
        dc.Clear();
        DrawPicture(dc, nView);
    }
    bitmap.SetMask(new wxMask(bitmap, wxColour(255, 0, 255)));
    return bitmap;
}

CViewButton::CViewButton(CLibraryDlg* dlg, int id, const wxPoint& pos, const wxSize& size)
    : wxControl(dlg, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS), m_pDlg(dlg) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CViewButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CViewButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CViewButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CViewButton::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CViewButton::OnRightDown, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CViewButton::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CViewButton::OnKey, this);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    });
}

wxSize CViewButton::DoGetBestSize() const {
    return wxSize(kPictureWidth + ArrowWidth() + 6, kPictureHeight + 4);
}

void CViewButton::SetView(int nView) {
    // Every fill of the block pane sets it: painted again only when it changes.
    if (nView == m_nView)
        return;
    m_nView = nView;
    Refresh();
}

int CViewButton::ArrowWidth() const {
    const int n = wxSystemSettings::GetMetric(wxSYS_HSCROLL_ARROW_X, this);
    return n > 0 ? n : 16;
}

bool CViewButton::IsOnArrow(int x) const {
    return x > GetClientSize().x - ArrowWidth() - 4;
}

void CViewButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const wxSize size = GetClientSize();
    wxRendererNative& renderer = wxRendererNative::Get();
    int flags = m_bPressed ? int(wxCONTROL_PRESSED) : 0;
    if (HasFocus())
        flags |= wxCONTROL_FOCUSED;
    renderer.DrawPushButton(this, dc, wxRect(size), flags);
    const int arrow = ArrowWidth();
    renderer.DrawDropArrow(this, dc, wxRect(size.x - arrow, -1, arrow, size.y), 0);
    if (m_nView >= 0 && m_nView <= 3) {
        wxBitmap& picture = m_pictures[m_nView];
        if (!picture.IsOk())
            picture = ViewPicture(m_nView);
        dc.DrawBitmap(picture, 2, 2, true);
    }
    // The toolkit's push button shows no focus of its own here: the ring is drawn on top.
    if (HasFocus())
        renderer.DrawFocusRect(this, dc, wxRect(size).Deflate(1));
}

void CViewButton::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    if (IsOnArrow(event.GetX()) && g_pCurrentDirectory) {
        OpenMenu(false);
        return;
    }
    m_bPressed = true;
    if (!HasCapture())
        CaptureMouse();
    Refresh();
}

void CViewButton::OnLeftUp(wxMouseEvent& event) {
    if (!m_bPressed)
        return;
    m_bPressed = false;
    if (HasCapture())
        ReleaseMouse();
    Refresh();
    if (wxRect(GetClientSize()).Contains(event.GetPosition()))
        m_pDlg->Blocks().StepView();
}

void CViewButton::OnRightDown(wxMouseEvent& event) {
    if (IsOnArrow(event.GetX()) && g_pCurrentDirectory)
        OpenMenu(true);
    else
        event.Skip();
}

void CViewButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_bPressed = false;
    Refresh();
}

void CViewButton::OnKey(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SPACE)
        m_pDlg->Blocks().StepView();
    else
        event.Skip();
}

void CViewButton::OpenMenu(bool bRight) {
    std::unique_ptr<wxMenu> menu(m_pDlg->Blocks().BuildViewMenu(true));
    if (!menu)
        return;
    const wxSize size = GetClientSize();
    // Below the lower left corner; for the right button below the lower right corner,
    // right-aligned (the toolkit places a menu by its top left corner only).
    const wxPoint at = bRight ? wxPoint(size.x - MenuWidth(*menu), size.y) : wxPoint(0, size.y);
    const int nId = GetPopupMenuSelectionFromUser(*menu, at);
    // Dismissed without a choice: the view stays.
    if (nId != wxID_NONE)
        m_pDlg->RunMenuChoice(nId);
    Refresh();
}
