// Quick find: names and descriptions matched with the host's wild-cards, first in the block
// pane, then in the other loaded folders.
#include "platform/cad/ads.h"
#include "platform/win/Path.h"
#include "src/drawing/DrawingProbe.h"
#include "src/library/Directory.h"
#include "src/loader/Loader.h"
#include "src/ui/LibraryDlg.h"
#include "src/ui/QuickFindEdit.h"

#include <wx/utils.h>

#include <mutex>
#include <vector>

CQuickFindEdit::CQuickFindEdit(CLibraryDlg* dlg, int id, const wxPoint& pos, const wxSize& size)
    : wxTextCtrl(dlg, id, "", pos, size, wxTE_PROCESS_ENTER), m_pDlg(dlg) {
    Bind(wxEVT_TEXT, &CQuickFindEdit::OnText, this);
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { m_pDlg->FindNextBlock(); });
}

void CQuickFindEdit::OnText(wxCommandEvent&) {
    m_pDlg->FindBlock(true);
}

std::string CLibraryDlg::QuickFindPattern() const {
    // The typed text keeps its wild-card meaning: a comma gives alternatives.
    return "*" + win::ToLowerAscii(FromWx(m_editQuickFind->GetValue())) + "*";
}

bool CLibraryDlg::MatchesQuickFind(const Block& block, const std::string& pattern) const {
    const std::string name = win::ToLowerAscii(block.m_strName);
    const std::string description = win::ToLowerAscii(block.m_strDescription);
    // The loader calls into the host under this lock too.
    std::lock_guard guard(g_dwgReadLock);
    return ads_wcmatch(name.c_str(), pattern.c_str()) == RTNORM ||
           ads_wcmatch(description.c_str(), pattern.c_str()) == RTNORM;
}

bool CLibraryDlg::FindBlock(bool bFromTop) {
    Directory* pCurrent = g_pCurrentDirectory;
    if (m_bFinding || !pCurrent || !pCurrent->m_bScanned)
        return false;
    m_bFinding = true;
    wxBusyCursor wait;
    const std::string pattern = QuickFindPattern();
    bool bFound = false;
    if (bFromTop) {
        for (long i = 0, n = m_listBlocks->GetItemCount(); i < n && !bFound; ++i) {
            const Block* pBlock = m_listBlocks->GetBlock(i);
            if (pBlock && MatchesQuickFind(*pBlock, pattern)) {
                SelectBlockRow(i);
                bFound = true;
            }
        }
    }
    if (!bFound)
        bFound = FindInOtherDirectories(pattern);
    m_bFinding = false;
    return bFound;
}

bool CLibraryDlg::FindInOtherDirectories(const std::string& pattern) {
    Directory* pCurrent = g_pCurrentDirectory;
    // The folders after the current one, then those before it.
    std::vector<Directory*> after, before;
    bool bPast = false;
    for (const auto& pDirectory : *g_directories) {
        if (pDirectory.get() == pCurrent)
            bPast = true;
        else
            (bPast ? after : before).push_back(pDirectory.get());
    }
    after.insert(after.end(), before.begin(), before.end());
    for (Directory* pDirectory : after) {
        if (!pDirectory->m_bScanned)
            continue;
        for (const auto& pBlock : pDirectory->m_blocks) {
            if (!MatchesQuickFind(*pBlock, pattern))
                continue;
            SaveDialogState();
            g_pCurrentDirectory = pDirectory;
            RestoreDialogState();
            QueueDirectoryFirst(pDirectory);
            if (pDirectory->m_nItem >= 0 &&
                pDirectory->m_nItem < m_listDirectories->GetItemCount()) {
                m_listDirectories->SetItemState(pDirectory->m_nItem,
                                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                m_listDirectories->EnsureVisible(pDirectory->m_nItem);
            }
            const int nRow = m_pPanes->FindBlockItem(pBlock.get());
            if (nRow >= 0)
                SelectBlockRow(nRow);
            else
                m_pFoundBlock = pBlock.get(); // selected when the loader has shown the folder
            return true;
        }
    }
    return false;
}

void CLibraryDlg::FindNextBlock() {
    Directory* pCurrent = g_pCurrentDirectory;
    if (m_bFindingNext || !pCurrent || !pCurrent->m_bScanned)
        return;
    m_bFindingNext = true;
    {
        wxBusyCursor wait;
        const std::string pattern = QuickFindPattern();
        bool bFound = false;
        for (long i = m_listBlocks->GetSelectedRow() + 1, n = m_listBlocks->GetItemCount();
             i < n && !bFound; ++i) {
            const Block* pBlock = m_listBlocks->GetBlock(i);
            if (pBlock && MatchesQuickFind(*pBlock, pattern)) {
                SelectBlockRow(i);
                bFound = true;
            }
        }
        if (!bFound && !FindBlock(false))
            FindBlock(true);
    }
    m_bFindingNext = false;
}
