/*
 * Shows a list of Blocks as large icons, small icons, a list in columns or a report table, with at
 * most one selected and one focused row. The outer control holds the rows, columns and state; an
 * inner scrolled window paints them and turns mouse and keys into calls back on the control, which
 * reports to its user by wxListEvents. Layout, painting, hit tests and scrolling take their cell
 * sizes from CurrentGeometry, so they agree on where a row is. Inserting or deleting rows only
 * marks the layout as pending, so code that needs it at once calls LayOutIfPending first.
 */
#include "src/ui/BlockListCtrl.h"

#include "platform/wxtext/WxText.h"
#include "src/library/Block.h"
#include "src/library/TypeLabels.h"

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/headerctrl.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>

#include <algorithm>
#include <array>
#include <numeric>

namespace {

// Cells of the small-icon and list views, and rows of the report view: the small picture
// with a margin.
constexpr int kSmallCellHeight = CBlockListCtrl::kSmallPictureHeight + 4;
constexpr int kReportRowHeight = CBlockListCtrl::kSmallPictureHeight + 2;
constexpr int kTextMargin = 4;
// The small picture's distance from its cell's left edge: the highlight shows beside it.
constexpr int kPictureMargin = 4;
// Scroll steps of the icon views: a whole large cell per wheel notch would jump too far.
constexpr int kIconScrollStep = 20;

// What a text shows in a room of nWidth pixels, and its width: the text itself where it
// fits, else cut with an ellipsis. Both are told from the widths of its characters, each
// measured once per font: laying a text out costs about as much as drawing it, and a
// screenful of the report view holds hundreds of texts. Texts with characters beyond the
// table are measured as they are.
class TextFit {
public:
    // The width travels with the text, so that a caller can place or centre the label without
    // measuring it again.
    struct Shown {
        wxString text;
        int nWidth = 0;
    };

    // A room of zero or less, as in a column dragged shut, gives an empty text of width 0.
    Shown Fit(const wxString& text, wxDC& dc, int nWidth) {
        if (nWidth <= 0)
            return {};
        // The table holds the widths of one font only, so the font is checked before any width is
        // read from it.
        Use(dc.GetFont());
        const int nBound = Bound(text, dc);
        if (nBound >= 0 && nBound <= nWidth)
            return {text, nBound};
        if (nBound >= 0) {
            // As many characters as leave room for the ellipsis; none when it alone is too wide.
            int nSum = Bound(kEllipsis, dc);
            if (nSum > nWidth)
                return {};
            // With a room of 50, an ellipsis of 9 and characters 10 wide, the sum goes 19, 29, 39,
            // 49 and stops before 59: four characters and the ellipsis, 49 wide.
            std::size_t nChars = 0;
            for (const wxUniChar c : text) {
                // Bound has just measured every character of this text, so no entry read here is
                // still -1.
                const int nChar = m_widths[c.GetValue()];
                if (nSum + nChar > nWidth)
                    break;
                nSum += nChar;
                ++nChars;
            }
            return {text.Left(nChars) + kEllipsis, nSum};
        }
        // Only texts with a character beyond the table come here. They are measured whole each
        // time and nothing of them is kept.
        const int nExact = dc.GetTextExtent(text).x;
        if (nExact <= nWidth)
            return {text, nExact};
        wxString cut = wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, nWidth);
        const int nCut = dc.GetTextExtent(cut).x;
        return {std::move(cut), nCut};
    }

private:
    void Use(const wxFont& font) {
        if (m_font.IsOk() && font == m_font)
            return;
        m_font = font;
        // -1 marks a width not measured yet; 0 would not do, since a character can really be that
        // wide.
        m_widths.fill(-1);
    }
    // At least the text's width: the sum of its characters' widths, each rounded up (a
    // font's pairs only move closer together); -1 for characters beyond the table.
    int Bound(const wxString& text, wxDC& dc) {
        int nSum = 0;
        for (const wxUniChar c : text) {
            const unsigned n = c.GetValue();
            if (n >= m_widths.size())
                return -1;
            // A reference into the table, so the width measured below stays there for the next
            // text in the same font.
            int& nWidth = m_widths[n];
            if (nWidth < 0)
                nWidth = dc.GetTextExtent(wxString(c)).x;
            nSum += nWidth;
        }
        return nSum;
    }

    static inline const wxString kEllipsis = "...";
    wxFont m_font;
    std::array<int, 0x250> m_widths{}; // Latin letters and signs
};

// Text drawn by the DC's graphics context where it has one: the DC's own call lays the text
// out a second time, only to note the box it drew in.
void DrawText(wxDC& dc, const wxString& text, const wxPoint& at) {
    // The graphics context draws with its own font and colour, not the DC's, so both must have
    // been handed to it beforehand, as OnPaint and SetTextColour do.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->DrawText(text, at.x, at.y);
    else
        dc.DrawText(text, at);
}

// The DC's text colour, given to its graphics context's font as well.
void SetTextColour(wxDC& dc, const wxColour& colour) {
    // Leaving early relies on the graphics context already having this colour; OnPaint brings the
    // two into step before the first row.
    if (dc.GetTextForeground() == colour)
        return;
    dc.SetTextForeground(colour);
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetFont(dc.GetFont(), colour);
}

} // namespace

// The column titles of the report view; the widths are the list's own.
class CBlockHeader : public wxHeaderCtrl {
public:
    explicit CBlockHeader(wxWindow* parent) : wxHeaderCtrl(parent, wxID_ANY) {}
    // Runs parallel to the list's m_columns: same order, same count, same widths. InsertColumn and
    // SetColumnWidth change both together.
    std::vector<wxHeaderColumnSimple> columns;

    // To be called after each change in the number of columns; the header then asks for them again
    // through GetColumn.
    void Changed() { SetColumnCount(unsigned(columns.size())); }

private:
    const wxHeaderColumn& GetColumn(unsigned int idx) const override { return columns[idx]; }
};

// The window the rows are painted in.
class CBlockRows : public wxScrolled<wxWindow> {
public:
    explicit CBlockRows(CBlockListCtrl& owner)
        : wxScrolled<wxWindow>(&owner, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxWANTS_CHARS | wxVSCROLL | wxHSCROLL | wxBORDER_NONE),
          m_owner(owner) {
        // The system does not erase the background first, which would flicker; OnPaint therefore
        // has to fill the whole area itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
        // The keys move the selection here, as in a list control, not only the view.
        DisableKeyboardScrolling();
        Bind(wxEVT_PAINT, &CBlockRows::OnPaint, this);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            LayOut();
        });
        Bind(wxEVT_LEFT_DOWN, &CBlockRows::OnLeftDown, this);
        Bind(wxEVT_LEFT_DCLICK, &CBlockRows::OnLeftDoubleClick, this);
        Bind(wxEVT_RIGHT_DOWN, &CBlockRows::OnRightDown, this);
        Bind(wxEVT_KEY_DOWN, &CBlockRows::OnKeyDown, this);
        Bind(wxEVT_MOUSEWHEEL, &CBlockRows::OnWheel, this);
        // The highlight's colour and the dotted frame depend on the focus, so gaining or losing it
        // repaints the rows.
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            Refresh();
        });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            Refresh();
        });
    }

    // The virtual size and scroll steps for the rows and view; done once per change of
    // rows, not once per row.
    void LayOut() {
        // A scroll bar coming or going changes the room: laid out again for it, once.
        for (int nPass = 0; nPass < 2; ++nPass) {
            // LayOutFor notes the size it worked with in m_client. If setting the virtual size
            // made a scroll bar come or go, the size read back differs and a second pass follows.
            // Two passes are the limit, since a bar that hides and shows by turns would never
            // settle.
            LayOutFor(GetClientSize());
            if (GetClientSize() == m_client)
                break;
        }
    }
    void LayOutFor(const wxSize& client) {
        // Cleared here, in the one place every layout goes through, so that a direct layout also
        // settles a pending one.
        m_bLayoutPending = false;
        // Must come before CurrentGeometry, which reads this size back through Client() to find
        // how many cells fit in a line.
        m_client = client;
        const CBlockListCtrl::Geometry g = m_owner.CurrentGeometry();
        const long n = m_owner.GetItemCount();
        // Rounded up for a last line that is not full: 10 items at 4 to a line give (10 + 3) / 4 =
        // 3 lines. An empty list gives 0.
        const long nLines = (n + g.perLine - 1) / g.perLine;
        int nWidth = 0, nHeight = 0, xStep = 0, yStep = 0;
        if (m_owner.InReportView()) {
            nWidth = g.cellWidth;
            // The product is taken in long and capped before it becomes an int, so a huge list
            // cannot turn into a negative height.
            nHeight = int(std::min<long>(n * g.cellHeight, INT32_MAX / 2));
            xStep = 16;
            yStep = g.cellHeight;
        } else if (g.bColumns) {
            // Columns follow each other to the right: 45 items at 10 to a column need 5 columns.
            // The vertical step stays 0, as this view does not scroll down.
            nWidth = int(std::min<long>(nLines * g.cellWidth, INT32_MAX / 2));
            nHeight = g.perLine * g.cellHeight;
            // One scroll step is exactly one column here; OnWheel counts on it when it moves by
            // whole columns.
            xStep = g.cellWidth;
        } else {
            nWidth = g.perLine * g.cellWidth;
            nHeight = int(std::min<long>(nLines * g.cellHeight, INT32_MAX / 2));
            yStep = kIconScrollStep;
        }
        // The scroll rate is set only when it differs, which is when the view or the report's row
        // height has changed, not at each layout.
        if (xStep != m_xStep || yStep != m_yStep) {
            m_xStep = xStep;
            m_yStep = yStep;
            SetScrollRate(xStep, yStep);
        }
        // An empty list would give a size of 0, so each side is kept at 1 or more.
        SetVirtualSize(std::max(nWidth, 1), std::max(nHeight, 1));
        SyncHeader();
    }
    void LayOutLater() {
        // Many rows inserted in a loop share one queued call, so filling a list costs one layout
        // instead of one per row.
        if (m_bLayoutPending)
            return;
        m_bLayoutPending = true;
        // Runs from the event loop, after the code that is changing the rows has returned. The
        // flag is looked at again because a direct layout may have come first.
        CallAfter([this] {
            if (m_bLayoutPending) {
                LayOut();
                Refresh();
            }
        });
    }
    void LayOutIfPending() {
        if (m_bLayoutPending)
            LayOut();
    }
    bool LayoutPending() const { return m_bLayoutPending; }
    // The client size as of the last layout (asking the toolkit for it costs, row by row).
    wxSize Client() const { return m_client; }

    // The header follows the horizontal scroll of the report view.
    void SyncHeader() {
        wxHeaderCtrl* header = m_owner.GetHeader();
        if (!header)
            return;
        int x = 0, y = 0;
        // The window's left edge in unscrolled coordinates, which is how far the rows are scrolled
        // to the right, in pixels.
        CalcUnscrolledPosition(0, 0, &x, &y);
        if (-x != m_nHeaderOffset) {
            // ScrollWindow moves by a difference, so the offset already applied is taken off.
            // Going from 0 to 48 moves the header by -48; going back to 16 then moves it by -16 +
            // 48 = 32.
            header->ScrollWindow(-x - m_nHeaderOffset, 0);
            m_nHeaderOffset = -x;
        }
    }

    wxPoint ViewStart() const {
        int x = 0, y = 0;
        CalcUnscrolledPosition(0, 0, &x, &y);
        return {x, y};
    }

    // Rows [first, last) at least partly inside the client area.
    std::pair<long, long> VisibleRange() const {
        const CBlockListCtrl::Geometry g = m_owner.CurrentGeometry();
        const wxPoint start = ViewStart();
        const wxSize client = GetClientSize();
        // Whole lines are counted, and lines cut by an edge belong to the range. In the report
        // view with rows 20 high, scrolled to 50 in a window 100 high, the lines run from 50 / 20
        // = 2 to 150 / 20 = 7, giving rows [2, 8).
        long firstLine = 0, lastLine = 0;
        if (g.bColumns) {
            firstLine = start.x / std::max(g.cellWidth, 1);
            lastLine = (start.x + client.x) / std::max(g.cellWidth, 1);
        } else {
            firstLine = start.y / std::max(g.cellHeight, 1);
            lastLine = (start.y + client.y) / std::max(g.cellHeight, 1);
        }
        // Both ends are cut to the number of rows, so an empty list, or a view past the last line,
        // gives an empty range.
        const long n = m_owner.GetItemCount();
        return {std::min(n, firstLine * g.perLine), std::min(n, (lastLine + 1) * g.perLine)};
    }

    void ScrollIntoView(const wxRect& cell) {
        // Rows just inserted lie outside the old virtual size, and the window could not scroll to
        // them before the layout is brought up to date.
        LayOutIfPending();
        const wxPoint start = ViewStart();
        const wxSize client = GetClientSize();
        // In scroll steps, not pixels; -1 tells Scroll to leave that direction alone. A cell fully
        // in sight therefore moves nothing.
        int xUnit = -1, yUnit = -1;
        if (m_yStep > 0) {
            // Above the view the step is rounded down, below it up, so that the near edge is not
            // cut. A cell ending at pixel 240 in a window 210 high, with steps of 20, needs (240 -
            // 210 + 19) / 20 = 2 steps, or 40 pixels.
            if (cell.y < start.y)
                yUnit = cell.y / m_yStep;
            else if (cell.GetBottom() >= start.y + client.y)
                yUnit = (cell.GetBottom() + 1 - client.y + m_yStep - 1) / m_yStep;
        }
        // The report view's cell is as wide as all its columns together, so moving to another row
        // keeps the sideways position the user chose.
        if (m_xStep > 0 && !m_owner.InReportView()) {
            if (cell.x < start.x)
                xUnit = cell.x / m_xStep;
            else if (cell.GetRight() >= start.x + client.x)
                xUnit = (cell.GetRight() + 1 - client.x + m_xStep - 1) / m_xStep;
        }
        if (xUnit >= 0 || yUnit >= 0)
            Scroll(xUnit, yUnit);
    }

    // Parts of an item in unscrolled coordinates.
    struct Parts {
        wxRect picture, label;
    };
    // Turns a cell into the boxes of its picture and label. Painting and GetItemRect both use it,
    // so the rectangle given to a caller is the one drawn. The text width is meant to come from
    // Fit with LabelRoom.
    Parts PartsOf(const wxRect& cell, int nTextWidth, int nTextHeight) const {
        Parts parts;
        switch (m_owner.GetView()) {
        case CBlockListCtrl::kLargeIcons: {
            parts.picture = wxRect(cell.x + (cell.width - CBlockListCtrl::kLargePictureWidth) / 2,
                                   cell.y + 2, CBlockListCtrl::kLargePictureWidth,
                                   CBlockListCtrl::kLargePictureHeight);
            // The label's box is as wide as the text shown, not as the cell, and is centred under
            // the picture.
            const int w = std::min(nTextWidth, cell.width - 2 * kTextMargin);
            parts.label = wxRect(cell.x + (cell.width - w) / 2, parts.picture.GetBottom() + 3, w,
                                 nTextHeight);
            break;
        }
        default: {
            parts.picture = wxRect(cell.x + kPictureMargin,
                                   cell.y + (cell.height - CBlockListCtrl::kSmallPictureHeight) / 2,
                                   CBlockListCtrl::kSmallPictureWidth,
                                   CBlockListCtrl::kSmallPictureHeight);
            const int x = parts.picture.GetRight() + 1 + kTextMargin;
            int right = cell.GetRight() - kTextMargin;
            // In the report view the label ends with the first column, though the cell runs on
            // over all of them.
            if (m_owner.InReportView() && m_owner.GetColumnCount() > 0)
                right = cell.x + m_owner.GetColumnWidth(0) - kTextMargin;
            const int w = std::max(0, std::min(nTextWidth, right - x));
            parts.label = wxRect(x, cell.y + (cell.height - nTextHeight) / 2, w, nTextHeight);
            break;
        }
        }
        return parts;
    }
    // The room PartsOf leaves for the label, found without knowing the text. The two must use the
    // same margins: if one changes alone, labels are cut too early or run out of their box. The
    // result can be negative in a narrow first column, which Fit answers with an empty text.
    int LabelRoom(const wxRect& cell) const {
        if (m_owner.GetView() == CBlockListCtrl::kLargeIcons)
            return cell.width - 2 * kTextMargin;
        const int x = cell.x + kPictureMargin + CBlockListCtrl::kSmallPictureWidth + kTextMargin;
        int right = cell.GetRight() - kTextMargin;
        if (m_owner.InReportView() && m_owner.GetColumnCount() > 0)
            right = cell.x + m_owner.GetColumnWidth(0) - kTextMargin;
        return right - x;
    }

    // Lets GetItemRect measure with the same table of widths as the painting, so both get the same
    // cut and the same box.
    TextFit::Shown Fit(const wxString& text, wxDC& dc, int nWidth) {
        return m_fit.Fit(text, dc, nWidth);
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        // Cleared before DoPrepareDC moves the origin; from there on everything is drawn in
        // unscrolled coordinates.
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        DoPrepareDC(dc);
        SyncHeader();
        dc.SetFont(m_owner.GetFont());
        // SetTextColour does nothing when the DC already has the wanted colour, so the graphics
        // context has to start with the DC's font and colour.
        if (wxGraphicsContext* gc = dc.GetGraphicsContext())
            gc->SetFont(dc.GetFont(), dc.GetTextForeground());
        const auto [first, last] = VisibleRange();
        const bool bFocus = HasFocus();
        const wxColour highlight = wxSystemSettings::GetColour(
            bFocus ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_BTNSHADOW);
        const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
        const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
        const int nTextHeight = dc.GetCharHeight();
        const bool bLarge = m_owner.GetView() == CBlockListCtrl::kLargeIcons;
        // Only the cells in the part to paint: a row's change repaints that row alone.
        const wxRegion& update = GetUpdateRegion();
        // The update region is in window coordinates and the cells are in unscrolled ones, so the
        // view's start is taken off before they are compared.
        const wxPoint start = ViewStart();
        for (long i = first; i < last; ++i) {
            const wxRect cell = m_owner.CellRect(i);
            if (update.Contains(wxRect(cell.GetPosition() - start, cell.GetSize())) == wxOutRegion)
                continue;
            const bool bSelected = i == m_owner.GetSelectedRow();
            if (bSelected) {
                dc.SetBrush(wxBrush(highlight));
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.DrawRectangle(wxRect(cell).Deflate(1));
            }
            // The highlight's text colour is used only with the focus; on the grey highlight of a
            // list without it the usual colour stays.
            SetTextColour(dc, bSelected && bFocus ? highlightText : text);
            const TextFit::Shown label = m_fit.Fit(m_owner.GetItemText(i, 0), dc, LabelRoom(cell));
            const Parts parts = PartsOf(cell, label.nWidth, nTextHeight);
            // There may be no picture, and the label then keeps its place beside the empty box.
            if (const wxBitmap* picture = m_owner.Picture(m_owner.m_rows[std::size_t(i)], bLarge)) {
                // A smaller picture (a folder without large ones) sits in the middle.
                const wxPoint at(parts.picture.x + (parts.picture.width - picture->GetWidth()) / 2,
                                 parts.picture.y + (parts.picture.height - picture->GetHeight()) / 2);
                dc.DrawBitmap(*picture, at);
            }
            DrawText(dc, label.text, parts.label.GetPosition());
            if (m_owner.InReportView()) {
                int x = cell.x;
                for (int c = 0; c < m_owner.GetColumnCount(); ++c) {
                    const int w = m_owner.GetColumnWidth(c);
                    // Column 0 has been drawn above as the label beside the picture, so here it
                    // only moves x along.
                    if (c > 0) {
                        const TextFit::Shown shown =
                            m_fit.Fit(m_owner.GetItemText(i, c), dc, w - 2 * kTextMargin);
                        DrawText(dc, shown.text,
                                 wxPoint(x + kTextMargin, cell.y + (cell.height - nTextHeight) / 2));
                    }
                    x += w;
                }
            }
            if (bFocus && i == m_owner.GetFocusedRow()) {
                // A one-pixel dotted frame on the cell's edge (the theme's focus ring is
                // wider and would cover the highlight's margin).
                dc.SetPen(wxPen(bSelected ? highlightText : text, 1, wxPENSTYLE_DOT));
                dc.SetBrush(*wxTRANSPARENT_BRUSH);
                dc.DrawRectangle(wxRect(cell).Deflate(1));
            }
        }
    }

    void OnLeftDown(wxMouseEvent& event) {
        event.Skip();
        SetFocus();
        int flags = 0;
        const long nRow = m_owner.HitTestRow(event.GetPosition(), flags);
        // The focused row is set before the selection, so handlers of the selection events already
        // find it. A click beside the items leaves it where it was.
        if (nRow >= 0)
            m_owner.SetFocusedRow(nRow);
        // A click beside the items takes the selection away, as in the system's lists.
        m_owner.Select(nRow, true);
    }
    void OnLeftDoubleClick(wxMouseEvent& event) {
        event.Skip();
        int flags = 0;
        const long nRow = m_owner.HitTestRow(event.GetPosition(), flags);
        if (nRow >= 0)
            m_owner.SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, nRow);
    }
    void OnRightDown(wxMouseEvent& event) {
        SetFocus();
        int flags = 0;
        const long nRow = m_owner.HitTestRow(event.GetPosition(), flags);
        if (nRow >= 0) {
            m_owner.SetFocusedRow(nRow);
            m_owner.Select(nRow, true);
        }
        // Sent with row -1 for a click beside the items, which unlike a left click keeps the
        // selection.
        m_owner.SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, nRow);
    }
    // The list view scrolls sideways only: the wheel moves it a column a notch.
    void OnWheel(wxMouseEvent& event) {
        if (m_owner.GetView() != CBlockListCtrl::kList ||
            event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() <= 0) {
            event.Skip();
            return;
        }
        // Fine wheels send parts of a notch, which are gathered until they make a whole one. With
        // a delta of 120, three turns of 40 move one column; a turn of 300 moves two and leaves 60
        // for the next event.
        m_nWheel += event.GetWheelRotation();
        const int nColumns = m_nWheel / event.GetWheelDelta();
        m_nWheel -= nColumns * event.GetWheelDelta();
        if (nColumns != 0)
            Scroll(std::max(0, GetViewStart().x - nColumns), -1);
    }
    void OnKeyDown(wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // The window asks for all keys with wxWANTS_CHARS, so Tab arrives here and has to be
        // passed on by hand, or the keyboard focus could not leave the list. It comes before the
        // test for an empty list for the same reason.
        if (key == WXK_TAB) {
            m_owner.Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                               : wxNavigationKeyEvent::IsForward);
            return;
        }
        const long n = m_owner.GetItemCount();
        if (n == 0 || event.HasAnyModifiers()) {
            event.Skip();
            return;
        }
        const CBlockListCtrl::Geometry g = m_owner.CurrentGeometry();
        const wxSize client = GetClientSize();
        // Only whole lines count, but at least one, so a tiny window still moves. In the list
        // view, 500 pixels with cells 200 wide and 10 items to a column make 2 * 10 = 20 items.
        const long nPerPage =
            g.bColumns ? std::max(1, client.x / std::max(g.cellWidth, 1)) * long(g.perLine)
                       : std::max(1, client.y / std::max(g.cellHeight, 1)) * long(g.perLine);
        long nFrom = m_owner.GetFocusedRow() >= 0 ? m_owner.GetFocusedRow()
                                                  : m_owner.GetSelectedRow();
        // With neither a focused nor a selected row, an arrow key goes to the first item instead
        // of stepping past it.
        const bool bNone = nFrom < 0;
        if (bNone)
            nFrom = 0;
        // Steps along the flow (+-1) and across it (+-perLine), as the view lays items out.
        const long across = g.perLine;
        // The cases below may leave the range, and the clamp after them brings the row back. With
        // 10 items at 4 to a line, Down from 7 asks for 11 and lands on 9; Up from 2 asks for -2
        // and lands on 0.
        long nTo = nFrom;
        switch (key) {
        case WXK_HOME:
            nTo = 0;
            break;
        case WXK_END:
            nTo = n - 1;
            break;
        case WXK_PAGEUP:
            nTo = nFrom - nPerPage;
            break;
        case WXK_PAGEDOWN:
            nTo = nFrom + nPerPage;
            break;
        case WXK_UP:
            nTo = bNone ? 0 : nFrom - (g.bColumns || m_owner.InReportView() ? 1 : across);
            break;
        case WXK_DOWN:
            nTo = bNone ? 0 : nFrom + (g.bColumns || m_owner.InReportView() ? 1 : across);
            break;
        case WXK_LEFT:
            // Left and Right have no meaning between rows here and are handed on unused.
            if (m_owner.InReportView()) {
                event.Skip();
                return;
            }
            nTo = bNone ? 0 : nFrom - (g.bColumns ? across : 1);
            break;
        case WXK_RIGHT:
            if (m_owner.InReportView()) {
                event.Skip();
                return;
            }
            nTo = bNone ? 0 : nFrom + (g.bColumns ? across : 1);
            break;
        default:
            event.Skip();
            return;
        }
        // Steps past either end stop at the end (a step across the flow stays put when the
        // line it reaches is short, as in the system's lists it stops at the last item).
        nTo = std::clamp(nTo, 0L, n - 1);
        m_owner.SetFocusedRow(nTo);
        m_owner.Select(nTo, true);
        m_owner.EnsureVisible(nTo);
    }

    CBlockListCtrl& m_owner;
    TextFit m_fit;
    bool m_bLayoutPending = false;
    // CurrentGeometry works from this size and not the live one, so cells keep their places
    // between two layouts.
    wxSize m_client;
    int m_nWheel = 0;
    // -1 is no step a layout can ask for, so the first one sets the scroll rate in any case.
    int m_xStep = -1, m_yStep = -1;
    // How far the header has been moved so far, zero or negative.
    int m_nHeaderOffset = 0;
};

CBlockListCtrl::CBlockListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size) {
    Create(parent, id, pos, size, wxBORDER_SUNKEN | wxTAB_TRAVERSAL);
    // Made before the rows window, whose layout reaches for the header through GetHeader.
    auto* header = new CBlockHeader(this);
    m_pHeader = header;
    m_pRows = new CBlockRows(*this);
    header->Bind(wxEVT_HEADER_CLICK, &CBlockListCtrl::OnHeaderClick, this);
    header->Bind(wxEVT_HEADER_RESIZING, &CBlockListCtrl::OnHeaderResize, this);
    header->Bind(wxEVT_HEADER_END_RESIZE, &CBlockListCtrl::OnHeaderResize, this);
    // Bound once both children exist, since LayOut uses them without a test.
    Bind(wxEVT_SIZE, &CBlockListCtrl::OnSize, this);
    LayOut();
}

// The header and the rows window are child windows, which wxWidgets destroys with their parent, so
// nothing is deleted here.
CBlockListCtrl::~CBlockListCtrl() = default;

wxWindow* CBlockListCtrl::GetItemsWindow() const {
    return m_pRows;
}

wxHeaderCtrl* CBlockListCtrl::GetHeader() const {
    return m_pHeader;
}

void CBlockListCtrl::OnSize(wxSizeEvent& event) {
    event.Skip();
    LayOut();
}

// Places the header above the rows; outside the report view it is hidden and takes no height.
void CBlockListCtrl::LayOut() {
    const wxSize client = GetClientSize();
    int nHeader = 0;
    m_pHeader->Show(InReportView());
    if (InReportView())
        nHeader = m_pHeader->GetBestSize().y;
    m_pHeader->SetSize(0, 0, client.x, nHeader);
    m_pRows->SetSize(0, nHeader, client.x, std::max(client.y - nHeader, 0));
    // A window whose size stays the same gets no size event, as when only the view changes, so the
    // layout is asked for here as well.
    m_pRows->LayOut();
    m_pRows->Refresh();
}

// The single source of cell sizes and of the items per line. Cell sizes and perLine come out as 1
// or more, because the callers divide by them.
CBlockListCtrl::Geometry CBlockListCtrl::CurrentGeometry() const {
    Geometry g;
    // Before the first layout this size is empty, and the max calls below then give one cell to a
    // line.
    const wxSize client = m_pRows ? m_pRows->Client() : wxSize();
    switch (m_nView) {
    case kLargeIcons:
        g.cellWidth = kLargeCellWidth;
        g.cellHeight = kLargeCellHeight;
        g.perLine = std::max(1, client.x / g.cellWidth);
        break;
    case kSmallIcons:
        g.cellWidth = kSmallCellWidth;
        g.cellHeight = kSmallCellHeight;
        g.perLine = std::max(1, client.x / g.cellWidth);
        break;
    case kList:
        g.cellWidth = kSmallCellWidth;
        g.cellHeight = kSmallCellHeight;
        // Items run down a column and then on to the next, so a line is a column here and perLine
        // counts the rows in it.
        g.bColumns = true;
        g.perLine = std::max(1, client.y / g.cellHeight);
        break;
    default: {
        int nWidth = 0;
        for (const Column& column : m_columns)
            nWidth += column.nWidth;
        g.cellWidth = std::max(nWidth, 1);
        // A large font makes the rows taller than the small picture needs.
        g.cellHeight = std::max(kReportRowHeight, GetCharHeight() + 4);
        g.perLine = 1;
        break;
    }
    }
    return g;
}

wxRect CBlockListCtrl::CellRect(long nRow) const {
    const Geometry g = CurrentGeometry();
    const long nLine = nRow / g.perLine, nAlong = nRow % g.perLine;
    if (g.bColumns)
        return wxRect(int(nLine * g.cellWidth), int(nAlong * g.cellHeight), g.cellWidth,
                      g.cellHeight);
    return wxRect(int(nAlong * g.cellWidth), int(nLine * g.cellHeight), g.cellWidth, g.cellHeight);
}

void CBlockListCtrl::DeleteAllItems() {
    m_rows.clear();
    // Reset without events: nobody is told that the old row lost its selection.
    m_nSelected = -1;
    m_nFocused = -1;
    RowsChanged();
    // A new folder starts at its top.
    m_pRows->Scroll(0, 0);
}

long CBlockListCtrl::InsertItem(long nPos, const std::string& text) {
    // A position past the end appends, and a negative one inserts at the top; the position really
    // used is returned.
    nPos = std::clamp(nPos, 0L, long(m_rows.size()));
    Row row;
    row.text = text;
    m_rows.insert(m_rows.begin() + nPos, std::move(row));
    // The selection stays with its item, not its number: with row 3 selected, an insertion at 3
    // makes it 4.
    if (m_nSelected >= nPos)
        ++m_nSelected;
    if (m_nFocused >= nPos)
        ++m_nFocused;
    RowsChanged();
    return nPos;
}

void CBlockListCtrl::RowsChanged() {
    // Row numbers have shifted, so the map from blocks to rows is dropped and FindBlock builds it
    // anew when next asked.
    m_bRowOfValid = false;
    // Once for any number of rows changed in one step: the layout and repaint come after it.
    m_pRows->LayOutLater();
}

void CBlockListCtrl::SetItemText(long nRow, const std::string& text) {
    if (nRow < 0 || nRow >= GetItemCount())
        return;
    // Seen only while the row has no block; with one, GetItemText takes the texts from the block.
    m_rows[std::size_t(nRow)].text = text;
    RefreshItem(nRow);
}

void CBlockListCtrl::SetItemBlock(long nRow, Block* pBlock) {
    if (nRow < 0 || nRow >= GetItemCount())
        return;
    Row& row = m_rows[std::size_t(nRow)];
    // A valid map is kept up entry by entry. While a list is being filled each insertion has
    // already dropped it, and there is nothing to keep up.
    if (m_bRowOfValid) {
        if (row.pBlock)
            m_rowOf.erase(row.pBlock);
        if (pBlock)
            m_rowOf[pBlock] = nRow;
    }
    // The list keeps a bare pointer and reads it at each repaint, so the block must live until the
    // row is removed or given another one.
    row.pBlock = pBlock;
    RefreshItem(nRow);
}

Block* CBlockListCtrl::GetBlock(long nRow) const {
    if (nRow < 0 || nRow >= GetItemCount())
        return nullptr;
    return m_rows[std::size_t(nRow)].pBlock;
}

void CBlockListCtrl::SetItemImage(long nRow, int nImage) {
    if (nRow < 0 || nRow >= GetItemCount())
        return;
    m_rows[std::size_t(nRow)].nImage = nImage;
    RefreshItem(nRow);
}

int CBlockListCtrl::GetItemImage(long nRow) const {
    if (nRow < 0 || nRow >= GetItemCount())
        return -1;
    return m_rows[std::size_t(nRow)].nImage;
}

long CBlockListCtrl::FindBlock(const Block* pBlock) const {
    if (!pBlock)
        return -1;
    // Built on the first search after the rows changed, so a run of searches costs one pass over
    // the rows and not one each.
    if (!m_bRowOfValid) {
        m_rowOf.clear();
        m_rowOf.reserve(m_rows.size());
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].pBlock)
                m_rowOf.emplace(m_rows[i].pBlock, long(i));
        m_bRowOfValid = true;
    }
    const auto it = m_rowOf.find(pBlock);
    return it == m_rowOf.end() ? -1 : it->second;
}

wxString CBlockListCtrl::GetItemText(long nRow, int nColumn) const {
    if (nRow < 0 || nRow >= GetItemCount())
        return wxString();
    const Row& row = m_rows[std::size_t(nRow)];
    if (!row.pBlock)
        return nColumn == 0 ? wxtext::FromBytes(row.text) : wxString();
    // The texts are made from the block at each call and not stored, so a changed block shows as
    // soon as its row is repainted.
    const Block& block = *row.pBlock;
    switch (nColumn) {
    case 0:
        return wxtext::FromBytes(block.m_strName);
    case 1:
        return wxtext::FromBytes(TypeLabel(block.m_nType));
    case 2:
        return wxtext::FromBytes(block.m_strDescription);
    case 3:
        return wxString::Format("%ld", long(block.m_status.m_size));
    case 4:
        return wxtext::FromBytes(FormatBlockTime(block.m_timeCreated));
    case 5:
        return wxtext::FromBytes(FormatBlockTime(block.m_timeUpdated));
    default:
        return wxString();
    }
}

void CBlockListCtrl::RefreshRows() {
    m_pRows->Refresh();
}

void CBlockListCtrl::RefreshItem(long nRow) {
    // Rows changed in this step are all painted once it is over.
    if (nRow < 0 || nRow >= GetItemCount() || m_pRows->LayoutPending() || !IsShown())
        return;
    const auto [first, last] = m_pRows->VisibleRange();
    if (nRow < first || nRow >= last)
        return;
    wxRect rect = CellRect(nRow);
    int x = 0, y = 0;
    // CellRect is in unscrolled coordinates, while RefreshRect wants those of the window.
    m_pRows->CalcScrolledPosition(rect.x, rect.y, &x, &y);
    m_pRows->RefreshRect(wxRect(x, y, rect.width, rect.height));
}

// Sorts row numbers and not the rows, so that ApplyOrder can carry the selection and focus along.
// Rows that compare equal keep their order. The comparison is given a null pointer for a row
// without a block and must cope with it.
void CBlockListCtrl::SortItems(const std::function<bool(const Block*, const Block*)>& less) {
    std::vector<long> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0L);
    std::stable_sort(order.begin(), order.end(), [&](long a, long b) {
        return less(m_rows[std::size_t(a)].pBlock, m_rows[std::size_t(b)].pBlock);
    });
    ApplyOrder(order);
}

// order[i] is the old number of the row that comes to stand at i, and each old number must appear
// exactly once, as the rows are moved out. With {1, 0, 2}, a selection on row 0 goes to row 1. An
// order of another length is ignored.
void CBlockListCtrl::ApplyOrder(const std::vector<long>& order) {
    if (order.size() != m_rows.size())
        return;
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    long nSelected = -1, nFocused = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == m_nSelected)
            nSelected = long(i);
        if (order[i] == m_nFocused)
            nFocused = long(i);
        sorted.push_back(std::move(m_rows[std::size_t(order[i])]));
    }
    m_rows = std::move(sorted);
    m_nSelected = nSelected;
    m_nFocused = nFocused;
    m_bRowOfValid = false;
    // The number and size of the rows are unchanged, so a repaint is enough and no layout is
    // needed.
    m_pRows->Refresh();
}

// Handlers run before this returns, so they may have changed the rows by the time the caller goes
// on. The event names the list as its source, not the inner window that got the click or key.
void CBlockListCtrl::SendListEvent(wxEventType type, long nRow, int nColumn) {
    wxListEvent event(type, GetId());
    event.SetEventObject(this);
    event.m_itemIndex = nRow;
    event.m_col = nColumn;
    GetEventHandler()->ProcessEvent(event);
}

void CBlockListCtrl::Select(long nRow, bool bNotify) {
    if (nRow >= GetItemCount())
        nRow = -1;
    if (nRow == m_nSelected)
        return;
    const long nOld = m_nSelected;
    // Set before the events go out, so a handler that asks the list finds the new row. The
    // deselected event for the old row comes before the selected one.
    m_nSelected = nRow;
    RefreshItem(nOld);
    RefreshItem(nRow);
    if (!bNotify)
        return;
    if (nOld >= 0)
        SendListEvent(wxEVT_LIST_ITEM_DESELECTED, nOld);
    if (nRow >= 0)
        SendListEvent(wxEVT_LIST_ITEM_SELECTED, nRow);
}

// Moves the dotted frame only: no event is sent and the selection stays as it is.
void CBlockListCtrl::SetFocusedRow(long nRow) {
    if (nRow >= GetItemCount())
        nRow = -1;
    if (nRow == m_nFocused)
        return;
    const long nOld = m_nFocused;
    m_nFocused = nRow;
    RefreshItem(nOld);
    RefreshItem(nRow);
}

void CBlockListCtrl::SetItemState(long nRow, long state, long stateMask) {
    if (nRow >= GetItemCount())
        return;
    // Only the states named in the mask are touched. Taking a state from a row that does not have
    // it changes nothing, while a negative row takes it from whichever row has it.
    if (stateMask & wxLIST_STATE_FOCUSED) {
        if (state & wxLIST_STATE_FOCUSED)
            SetFocusedRow(nRow);
        else if (nRow < 0 || nRow == m_nFocused)
            SetFocusedRow(-1);
    }
    if (stateMask & wxLIST_STATE_SELECTED) {
        if (state & wxLIST_STATE_SELECTED)
            Select(nRow, true);
        else if (nRow < 0 || nRow == m_nSelected)
            Select(-1, true);
    }
}

long CBlockListCtrl::GetItemState(long nRow, long stateMask) const {
    long state = 0;
    if (nRow >= 0 && nRow == m_nSelected)
        state |= wxLIST_STATE_SELECTED;
    if (nRow >= 0 && nRow == m_nFocused)
        state |= wxLIST_STATE_FOCUSED;
    return state & stateMask;
}

void CBlockListCtrl::EnsureVisible(long nRow) {
    if (nRow < 0 || nRow >= GetItemCount())
        return;
    m_pRows->ScrollIntoView(CellRect(nRow));
}

// An upper limit, whatever the number of rows. With cells 20 high in a window of 110, 5 + 2 = 7
// lines: 1 pixel of the first, five whole ones and 9 pixels of the last.
long CBlockListCtrl::CellsInSight() const {
    const Geometry g = CurrentGeometry();
    const wxSize client = m_pRows->GetClientSize();
    // A line cut at each end as it scrolls.
    const long nLines = g.bColumns ? client.x / std::max(g.cellWidth, 1) + 2
                                   : client.y / std::max(g.cellHeight, 1) + 2;
    return nLines * g.perLine;
}

long CBlockListCtrl::GetTopItem() const {
    return m_rows.empty() ? 0 : m_pRows->VisibleRange().first;
}

bool CBlockListCtrl::GetItemRect(long nRow, wxRect& rect, int code) const {
    if (nRow < 0 || nRow >= GetItemCount())
        return false;
    // The scroll position and the client size must fit the present rows before a rectangle is
    // worked out from them.
    m_pRows->LayOutIfPending();
    const wxRect cell = CellRect(nRow);
    wxRect found = cell;
    if (code != wxLIST_RECT_BOUNDS) {
        // Measured with the list's font, as OnPaint does, so that the label is cut at the same
        // character.
        wxClientDC dc(m_pRows);
        dc.SetFont(GetFont());
        const TextFit::Shown label = m_pRows->Fit(GetItemText(nRow, 0), dc, m_pRows->LabelRoom(cell));
        const CBlockRows::Parts parts = m_pRows->PartsOf(cell, label.nWidth, dc.GetCharHeight());
        found = code == wxLIST_RECT_ICON ? parts.picture : parts.label;
    }
    int x = 0, y = 0;
    // The result is relative to the inner rows window, with the scrolling taken into account, not
    // to the whole control.
    m_pRows->CalcScrolledPosition(found.x, found.y, &x, &y);
    rect = wxRect(x, y, found.width, found.height);
    return true;
}

// The point is in the rows window's coordinates. A hit anywhere in the cell counts, beside the
// label too.
long CBlockListCtrl::HitTestRow(const wxPoint& point, int& flags) const {
    flags = wxLIST_HITTEST_NOWHERE;
    int x = 0, y = 0;
    m_pRows->CalcUnscrolledPosition(point.x, point.y, &x, &y);
    if (x < 0 || y < 0)
        return -1;
    const Geometry g = CurrentGeometry();
    const long nLine = g.bColumns ? x / g.cellWidth : y / g.cellHeight;
    const long nAlong = g.bColumns ? y / g.cellHeight : x / g.cellWidth;
    // The strip beside the last full cell of a line belongs to no item; without this test it would
    // hit the first one of the next line.
    if (nAlong >= g.perLine)
        return -1;
    const long nRow = nLine * g.perLine + nAlong;
    if (nRow >= GetItemCount())
        return -1;
    flags = wxLIST_HITTEST_ONITEM;
    return nRow;
}

void CBlockListCtrl::SetView(int nView) {
    if (nView < 0 || nView > kReport)
        nView = kLargeIcons;
    if (nView == m_nView)
        return;
    m_nView = nView;
    // The position is counted in scroll steps, which the layout below changes, so the view goes
    // back to the start first.
    m_pRows->Scroll(0, 0);
    LayOut();
    // With neither a selected nor a focused row this passes -1, which EnsureVisible ignores.
    EnsureVisible(m_nSelected >= 0 ? m_nSelected : m_nFocused);
}

void CBlockListCtrl::InsertColumn(int nColumn, const wxString& title, int nWidth) {
    nColumn = std::clamp(nColumn, 0, GetColumnCount());
    m_columns.insert(m_columns.begin() + nColumn, Column{title, nWidth});
    CBlockHeader* header = m_pHeader;
    header->columns.insert(header->columns.begin() + nColumn,
                           wxHeaderColumnSimple(title, nWidth, wxALIGN_LEFT, wxCOL_RESIZABLE));
    header->Changed();
    LayOut();
}

int CBlockListCtrl::GetColumnWidth(int nColumn) const {
    if (nColumn < 0 || nColumn >= GetColumnCount())
        return 0;
    return m_columns[std::size_t(nColumn)].nWidth;
}

void CBlockListCtrl::SetColumnWidth(int nColumn, int nWidth) {
    if (nColumn < 0 || nColumn >= GetColumnCount())
        return;
    nWidth = std::max(nWidth, 0);
    m_columns[std::size_t(nColumn)].nWidth = nWidth;
    CBlockHeader* header = m_pHeader;
    header->columns[std::size_t(nColumn)].SetWidth(nWidth);
    header->UpdateColumn(unsigned(nColumn));
    // The header's height does not depend on a width, so only the rows are laid out again.
    m_pRows->LayOut();
    m_pRows->Refresh();
}

void CBlockListCtrl::OnHeaderClick(wxHeaderCtrlEvent& event) {
    // The list does not sort by itself; it passes the column on, with -1 for the row.
    SendListEvent(wxEVT_LIST_COL_CLICK, -1, event.GetColumn());
}

void CBlockListCtrl::OnHeaderResize(wxHeaderCtrlEvent& event) {
    // Comes during the drag as well as at its end, so the rows follow the mouse.
    SetColumnWidth(event.GetColumn(), event.GetWidth());
}

// Null when no source of pictures is set or the row has no image number; otherwise the answer
// comes from m_pictures.
const wxBitmap* CBlockListCtrl::Picture(const Row& row, bool bLarge) const {
    if (!m_pictures || row.nImage < 0)
        return nullptr;
    return m_pictures(row.nImage, bLarge);
}
