// Quick find: names and descriptions matched with the host's wild-cards, first in the block
// pane, then in the other loaded folders.
#include "platform/cad/ads.h"
#include "platform/win/Path.h"
#include "src/drawing/DrawingProbe.h"
#include "src/library/Directory.h"
#include "src/loader/Loader.h"
#include "src/ui/QuickFind.h"

#include "src/ui/LibraryDlg.h"

#include <wx/utils.h>

#include <mutex>
#include <vector>

CQuickFindEdit::CQuickFindEdit(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxTextCtrl(parent, id, "", pos, size, wxTE_PROCESS_ENTER) {}

CQuickFind::CQuickFind(CLibraryDlg& dlg, CQuickFindEdit* pEdit) : m_dlg(dlg), m_pEdit(pEdit) {
    m_pEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Find(true); });
    m_pEdit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { FindNext(); });
}

std::string CQuickFind::Pattern() const {
    // The typed text keeps its wild-card meaning: a comma gives alternatives.
    return "*" + win::ToLowerAscii(FromWx(m_pEdit->GetValue())) + "*";
}

bool CQuickFind::Matches(const Block& block, const std::string& pattern) const {
    const std::string name = win::ToLowerAscii(block.m_strName);
    const std::string description = win::ToLowerAscii(block.m_strDescription);
    // The loader calls into the host under this lock too.
    std::lock_guard guard(g_dwgReadLock);
    return ads_wcmatch(name.c_str(), pattern.c_str()) == RTNORM ||
           ads_wcmatch(description.c_str(), pattern.c_str()) == RTNORM;
}

bool CQuickFind::Find(bool bFromTop) {
    Directory* pCurrent = g_pCurrentDirectory;
    if (m_bFinding || !pCurrent)
        return false;
    if (!m_dlg.Blocks().ShowsCurrentFolder()) {
        // Keys typed while the folder (often the one the last key found) loads are not lost:
        // the text they leave is searched for when it is there.
        m_bPending = true;
        return false;
    }
    m_bPending = false;
    m_bFinding = true;
    wxBusyCursor wait;
    const std::string pattern = Pattern();
    CBlockListCtrl* pList = m_dlg.BlockList();
    bool bFound = false;
    if (bFromTop) {
        for (long i = 0, n = pList->GetItemCount(); i < n && !bFound; ++i) {
            const Block* pBlock = pList->GetBlock(i);
            if (pBlock && Matches(*pBlock, pattern)) {
                m_dlg.Blocks().SelectRow(i);
                bFound = true;
            }
        }
    }
    if (!bFound)
        bFound = FindInOtherDirectories(pattern);
    m_bFinding = false;
    return bFound;
}

bool CQuickFind::FindInOtherDirectories(const std::string& pattern) {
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
            if (!Matches(*pBlock, pattern))
                continue;
            m_dlg.SaveDialogState();
            g_pCurrentDirectory = pDirectory;
            // As a selection in the directory pane: nothing of the folder left stays shown.
            m_dlg.Panes().DeleteAllBlockItems();
            m_dlg.RestoreDialogState();
            QueueDirectoryFirst(pDirectory);
            CDirectoryListCtrl* pRows = m_dlg.DirectoryList();
            if (pDirectory->m_nItem >= 0 && pDirectory->m_nItem < pRows->GetItemCount()) {
                pRows->SetItemState(pDirectory->m_nItem,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                pRows->EnsureVisible(pDirectory->m_nItem);
            }
            const int nRow = m_dlg.Panes().FindBlockItem(pBlock.get());
            if (nRow >= 0)
                m_dlg.Blocks().SelectRow(nRow);
            else // selected when the loader has shown the folder
                m_dlg.Blocks().SelectWhenShown(pBlock.get());
            return true;
        }
    }
    return false;
}

void CQuickFind::OnCurrentFolderLoaded() {
    if (!m_bPending)
        return;
    // After the loader's own step: the pane's last refresh comes in the same hand-over.
    m_dlg.CallAfter([this] {
        if (m_bPending && m_dlg.Blocks().ShowsCurrentFolder())
            Find(true);
    });
}

void CQuickFind::FindNext() {
    Directory* pCurrent = g_pCurrentDirectory;
    if (m_bFindingNext || !pCurrent || !pCurrent->m_bScanned)
        return;
    m_bFindingNext = true;
    {
        wxBusyCursor wait;
        const std::string pattern = Pattern();
        CBlockListCtrl* pList = m_dlg.BlockList();
        bool bFound = false;
        for (long i = pList->GetSelectedRow() + 1, n = pList->GetItemCount(); i < n && !bFound;
             ++i) {
            const Block* pBlock = pList->GetBlock(i);
            if (pBlock && Matches(*pBlock, pattern)) {
                m_dlg.Blocks().SelectRow(i);
                bFound = true;
            }
        }
        if (!bFound && !Find(false))
            Find(true);
    }
    m_bFindingNext = false;
}
