#pragma once
// A list box whose lines are read, not chosen: a tab in a line starts a column, and the
// columns of all lines line up (the toolkit's own list box shows a tab as nothing). Clicks and
// keys scroll, never select.
#include <vector>

#include <wx/string.h>
#include <wx/vlbox.h>

class CTabbedList : public wxVListBox {
public:
    CTabbedList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    void Append(const wxString& line);
    void Clear();
    unsigned GetCount() const { return unsigned(m_lines.size()); }
    wxString GetString(unsigned n) const { return n < m_lines.size() ? m_lines[n] : wxString(); }

    // Where each column starts, in client pixels: the first at the margin, every other one
    // at the first tab stop past the widest text of the column before it.
    std::vector<int> ColumnStarts() const;

private:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    void OnKey(wxKeyEvent& event);

    std::vector<wxString> m_lines;
};
