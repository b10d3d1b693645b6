#pragma once
// A dialog laid out from its dialog-unit rectangles, grown to the toolkit's sizes. The edges of
// the rectangles make rows and columns; where a control needs more room than its rectangle
// gives (GTK's controls are larger than the units allow), its row or column widens and every
// edge past it moves along by as much. Controls that shared an edge still share it, the gaps
// between edges keep their size, and the order and arrangement stay those of the units.
#include <vector>

#include <wx/gdicmn.h>

class wxWindow;

class CGrownLayout {
public:
    // The dialog whose units convert to pixels (and that holds the windows).
    explicit CGrownLayout(wxWindow& dialog) : m_dialog(dialog) {}

    // A window at a rectangle in dialog units. With bBest it gets at least its best size (a
    // hidden one takes whatever its edges give; a pane's best size is no need of its own), and
    // at least `need` pixels either way. A null window is a span that needs room without a
    // window of its own.
    void Add(wxWindow* pWindow, const wxRect& du, const wxSize& need = wxSize(0, 0),
             bool bBest = true);

    // Places every window and returns the client size for a dialog of `duSize` units.
    wxSize Apply(const wxSize& duSize);

    // Where Apply put a window (pixels, the dialog's client coordinates); empty if not added.
    wxRect RectOf(const wxWindow* pWindow) const;

private:
    struct Item {
        wxWindow* pWindow;
        wxRect du;
        wxSize need; // pixels
        wxRect placed;
    };
    // Pixel positions of the sorted edges along one axis.
    std::vector<int> Solve(bool bVertical, int nEnd, std::vector<int>& edges) const;

    wxWindow& m_dialog;
    std::vector<Item> m_items;
};
