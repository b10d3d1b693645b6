#include "src/ui/TabbedList.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

// The platform's list box puts a tab stop every 32 dialog units.
constexpr int kTabStopUnits = 32;
constexpr int kMargin = 3;

// The parts of a line between its tabs.
std::vector<wxString> Parts(const wxString& line) {
    std::vector<wxString> parts;
    wxString rest = line;
    for (;;) {
        const int nTab = rest.Find('\t');
        if (nTab == wxNOT_FOUND) {
            parts.push_back(rest);
            return parts;
        }
        parts.push_back(rest.Left(std::size_t(nTab)));
        rest = rest.Mid(std::size_t(nTab) + 1);
    }
}

} // namespace

CTabbedList::CTabbedList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxVListBox(parent, id, pos, size, wxBORDER_SUNKEN | wxVSCROLL | wxALWAYS_SHOW_SB) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    // A summary to read: a click or a key moves nothing into a selection.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { SetFocus(); });
    Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
    Bind(wxEVT_KEY_DOWN, &CTabbedList::OnKey, this);
}

void CTabbedList::Append(const wxString& line) {
    m_lines.push_back(line);
    SetItemCount(m_lines.size());
    Refresh();
}

void CTabbedList::Clear() {
    m_lines.clear();
    SetItemCount(0);
    Refresh();
}

std::vector<int> CTabbedList::ColumnStarts() const {
    const int nStop = std::max(1, ConvertDialogToPixels(wxPoint(kTabStopUnits, 0)).x);
    std::vector<int> widest;
    for (const wxString& line : m_lines) {
        const std::vector<wxString> parts = Parts(line);
        if (parts.size() < 2)
            continue; // a line without a tab makes no column
        if (widest.size() < parts.size())
            widest.resize(parts.size(), 0);
        for (std::size_t i = 0; i < parts.size(); ++i)
            widest[i] = std::max(widest[i], GetTextExtent(parts[i]).x);
    }
    std::vector<int> starts{kMargin};
    for (std::size_t i = 0; i + 1 < widest.size(); ++i) {
        // The first stop that leaves a blank after the widest text of the column.
        const int nEnd = starts.back() - kMargin + widest[i] + GetCharWidth();
        starts.push_back(kMargin + (nEnd + nStop - 1) / nStop * nStop);
    }
    return starts;
}

void CTabbedList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    if (n >= m_lines.size())
        return;
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const std::vector<wxString> parts = Parts(m_lines[n]);
    const std::vector<int> starts = ColumnStarts();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const int x = i < starts.size() ? starts[i] : starts.back();
        dc.DrawText(parts[i], rect.x + x, rect.y + 1);
    }
}

void CTabbedList::OnDrawBackground(wxDC&, const wxRect&, size_t) const {
    // No line is ever highlighted: the window's own background shows.
}

wxCoord CTabbedList::OnMeasureItem(size_t) const {
    return GetCharHeight() + 2;
}

void CTabbedList::OnKey(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
    case WXK_UP:
        ScrollRows(-1);
        break;
    case WXK_DOWN:
        ScrollRows(1);
        break;
    case WXK_PAGEUP:
        ScrollPages(-1);
        break;
    case WXK_PAGEDOWN:
        ScrollPages(1);
        break;
    case WXK_HOME:
        ScrollToRow(0);
        break;
    case WXK_END:
        if (!m_lines.empty())
            ScrollToRow(m_lines.size() - 1);
        break;
    default:
        event.Skip(); // Tab and the dialog's keys
    }
}
