/*
 * Builds a block's tip text and keeps the tip of the list's items window in step with the row
 * under the mouse. Each mouse move is hit-tested to a row, and the tip is touched only when that
 * row changes. Leaving the window forgets the row, so coming back to the same block sets its tip
 * anew.
 */
#include "src/ui/BlockToolTips.h"

#include <memory>

#include <wx/tooltip.h>

#include "src/library/Block.h"
#include "src/ui/BlockPane.h"
#include "src/ui/LibraryDlg.h"

std::string BlockToolTipText(const Block& block) {
    std::string text = block.m_strName;
    if (!block.m_strDescription.empty())
        text += " / " + block.m_strDescription;
    // Characters, not bytes, as the tip shows them; a cut never splits one.
    std::size_t chars = 0, i = 0;
    for (; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "é" is two
        // bytes but one character. The loop stops at the first byte of the 80th character, which
        // is where the text is cut.
        if ((uint8_t(text[i]) & 0xC0) == 0x80)
            continue;
        if (chars == kToolTipChars - 1)
            break;
        ++chars;
    }
    text.resize(i);
    return text;
}

void AttachBlockToolTips(CBlockListCtrl* list) {
    wxWindow* items = list->GetItemsWindow();
    auto shown = std::make_shared<long>(-1);
    items->Bind(wxEVT_MOTION, [list, items, shown](wxMouseEvent& event) {
        event.Skip();
        long nRow = -1;
        if (!list->InReportView()) {
            int flags = 0;
            // The list's hit test takes points of the window that shows the items.
            nRow = list->HitTestRow(event.GetPosition(), flags);
            if (!(flags & wxLIST_HITTEST_ONITEM))
                nRow = -1;
        }
        if (nRow == *shown)
            return;
        *shown = nRow;
        const Block* block = nRow >= 0 ? list->GetBlock(nRow) : nullptr;
        if (block)
            items->SetToolTip(ToWx(BlockToolTipText(*block)));
        else
            items->UnsetToolTip();
    });
    items->Bind(wxEVT_LEAVE_WINDOW, [items, shown](wxMouseEvent& event) {
        event.Skip();
        *shown = -1;
        items->UnsetToolTip();
    });
}
