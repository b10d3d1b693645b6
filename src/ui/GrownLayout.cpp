/*
 * Places a dialog's controls in two stages: Add only records each rectangle with the pixels it
 * needs, and Apply then solves the columns and the rows, sizes the windows and returns the client
 * size. Solve handles one axis at a time and knows nothing of the other, so a wide caption shifts
 * columns but no row. RectOf reads what the latest Apply stored, so it is empty before the first.
 */
#include "src/ui/GrownLayout.h"

#include <wx/window.h>

#include <algorithm>

void CGrownLayout::Add(wxWindow* pWindow, const wxRect& du, const wxSize& need, bool bBest) {
    const wxSize px = m_dialog.ConvertDialogToPixels(du.GetSize());
    wxSize wanted(std::max(px.x, need.x), std::max(px.y, need.y));
    if (bBest && pWindow && pWindow->IsShown())
        wanted.IncTo(pWindow->GetBestSize());
    m_items.push_back({pWindow, du, wanted, wxRect()});
}

std::vector<int> CGrownLayout::Solve(bool bVertical, int nEnd, std::vector<int>& edges) const {
    edges.clear();
    edges.push_back(0);
    edges.push_back(nEnd);
    for (const Item& item : m_items) {
        const int nNear = bVertical ? item.du.y : item.du.x;
        edges.push_back(nNear);
        edges.push_back(nNear + (bVertical ? item.du.height : item.du.width));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    auto index = [&](int nEdge) {
        return std::size_t(std::lower_bound(edges.begin(), edges.end(), nEdge) - edges.begin());
    };
    auto units = [&](int nEdge) {
        return bVertical ? m_dialog.ConvertDialogToPixels(wxPoint(0, nEdge)).y
                         : m_dialog.ConvertDialogToPixels(wxPoint(nEdge, 0)).x;
    };
    // Edges ascend, and every item ends after it begins: one pass in order settles each edge
    // from those before it (the longest path through the gaps and the items' needs).
    std::vector<int> pos(edges.size());
    pos[0] = units(edges[0]);
    std::vector<std::vector<const Item*>> ending(edges.size());
    // A wxRect's bottom and right are the last unit inside it, so one more gives the far edge
    // entered above: y 5 with height 14 ends at 19.
    for (const Item& item : m_items)
        ending[index(bVertical ? item.du.GetBottom() + 1 : item.du.GetRight() + 1)].push_back(&item);
    for (std::size_t k = 1; k < edges.size(); ++k) {
        // Edges 0, 10, 50 and 60 at two pixels a unit start as 0, 20, 100 and 120; an item from 10
        // to 50 that needs 100 pixels pushes 50 to 120, and 60 follows to 140.
        pos[k] = pos[k - 1] + units(edges[k]) - units(edges[k - 1]);
        for (const Item* item : ending[k]) {
            const std::size_t nNear = index(bVertical ? item->du.y : item->du.x);
            pos[k] = std::max(pos[k], pos[nNear] + (bVertical ? item->need.y : item->need.x));
        }
    }
    return pos;
}

wxSize CGrownLayout::Apply(const wxSize& duSize) {
    std::vector<int> xs, ys;
    const std::vector<int> xPos = Solve(false, duSize.x, xs);
    const std::vector<int> yPos = Solve(true, duSize.y, ys);
    auto at = [](const std::vector<int>& edges, const std::vector<int>& pos, int nEdge) {
        return pos[std::size_t(std::lower_bound(edges.begin(), edges.end(), nEdge) - edges.begin())];
    };
    for (Item& item : m_items) {
        const int x = at(xs, xPos, item.du.x), y = at(ys, yPos, item.du.y);
        // Sizes come from the solved edges, not from the need, so a control fills a column that a
        // neighbour widened.
        item.placed = wxRect(x, y, at(xs, xPos, item.du.x + item.du.width) - x,
                             at(ys, yPos, item.du.y + item.du.height) - y);
        if (item.pWindow)
            item.pWindow->SetSize(item.placed);
    }
    return wxSize(at(xs, xPos, duSize.x), at(ys, yPos, duSize.y));
}

wxRect CGrownLayout::RectOf(const wxWindow* pWindow) const {
    for (const Item& item : m_items)
        if (item.pWindow == pWindow)
            return item.placed;
    return wxRect();
}
