// The directory pane: selecting, adding, deleting, moving, renaming and reloading folders.
#include "platform/win/Module.h"
#include "platform/win/Path.h"
#include "platform/win/UiThread.h"
#include "src/library/Directory.h"
#include "src/library/FolderState.h"
#include "src/loader/Loader.h"
#include "src/ui/DirectoryPane.h"

#include "src/ui/LibraryDlg.h"
#include "src/ui/SmallDialogs.h"

#include <wx/menu.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// Both panes send their choices to the dialog's RunMenuChoice, so these ids must stay apart from
// the block pane's, which begin at 2010.
enum : int { ID_DIR_PROPERTIES = 2001, ID_DIR_RELOAD = 2002 };

wxString CountText(const Directory& directory) {
    return wxString::Format("%ld", long(directory.m_blocks.size()));
}

// The class library's application name: the module's file name without its extension.
std::string ApplicationName() {
    // The function passes its own address, so the name is that of the module holding this code.
    std::string name =
        win::PathFileName(win::ModuleFileNameOf(reinterpret_cast<const void*>(&ApplicationName)));
    const auto dot = name.rfind('.');
    // Only the last extension goes: "Parts.v2.dll" gives "Parts.v2". A name whose only dot comes
    // first is kept whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name.empty() ? std::string("Partorium") : name;
}

// Exchanges the owning pointers, not the records, so every Directory pointer held elsewhere stays
// valid. If either one is not in the list, nothing changes.
void SwapDirectories(Directory* pFirst, Directory* pSecond) {
    auto find = [](Directory* p) {
        return std::find_if(g_directories->begin(), g_directories->end(),
                            [p](const auto& owned) { return owned.get() == p; });
    };
    auto a = find(pFirst), b = find(pSecond);
    if (a != g_directories->end() && b != g_directories->end())
        std::iter_swap(a, b);
}

} // namespace

CDirectoryListCtrl::CDirectoryListCtrl(wxWindow* parent, int id, const wxPoint& pos,
                                       const wxSize& size)
    : wxListCtrl(parent, id, pos, size,
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_EDIT_LABELS | wxBORDER_SUNKEN) {}

// The range test lets callers pass the -1 of GetSelectedRow and get null. The row's data is a
// plain pointer; g_directories owns the record.
Directory* CDirectoryListCtrl::GetDirectory(long nRow) const {
    if (nRow < 0 || nRow >= GetItemCount())
        return nullptr;
    return reinterpret_cast<Directory*>(GetItemData(nRow));
}

wxWindow* CDirectoryListCtrl::GetItemsWindow() const {
    // m_mainWin belongs to the generic list control of wxWidgets, so this needs a build in which
    // wxListCtrl is that control.
    return reinterpret_cast<wxWindow*>(m_mainWin);
}

// -1 when no row is selected.
long CDirectoryListCtrl::GetSelectedRow() const {
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

CDirectoryPane::CDirectoryPane(CLibraryDlg& dlg, CDirectoryListCtrl* pList)
    : m_dlg(dlg), m_pList(pList) {
    m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, &CDirectoryPane::OnSelected, this);
    m_pList->Bind(wxEVT_LIST_END_LABEL_EDIT, &CDirectoryPane::OnEndEdit, this);
    m_pList->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &CDirectoryPane::OnRightClick, this);
    m_pList->Bind(wxEVT_LIST_ITEM_DESELECTED, &CDirectoryPane::OnDeselected, this);
    // The control reports right clicks on rows only; below them the pane's menu opens too.
    m_pList->GetItemsWindow()->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        // The generic control hit-tests in the coordinates of its rows' window.
        int flags = 0;
        // The menu opens after this mouse event has been dealt with, not inside its handler.
        if (m_pList->HitTest(event.GetPosition(), flags) == wxNOT_FOUND)
            m_dlg.CallAfter([this] { ShowMenu(); });
    });
}

void CDirectoryPane::OnDeselected(wxListEvent&) {
    // A click beside the rows takes the highlight away: the current folder keeps it, as
    // the pane always shows which folder is current.
    m_dlg.CallAfter([this] {
        // Looked at later because a deselection also comes when the selection moves to another
        // row; by then that row is selected and nothing is done. The row's pointer is compared
        // too, as m_nItem may no longer point at this folder's row.
        const Directory* pCurrent = g_pCurrentDirectory;
        if (!pCurrent || m_pList->GetSelectedRow() >= 0 || pCurrent->m_nItem < 0 ||
            pCurrent->m_nItem >= m_pList->GetItemCount() ||
            m_pList->GetDirectory(pCurrent->m_nItem) != pCurrent)
            return;
        m_pList->SetItemState(pCurrent->m_nItem, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    });
}

// Adds a row for each record in the order of g_directories and links the two both ways: the record
// keeps its row number, the row its record. Rows already there are not removed, so the list should
// be empty.
void CDirectoryPane::Fill() {
    long nSelect = -1;
    for (const auto& pDirectory : *g_directories) {
        const long nRow =
            m_pList->InsertItem(m_pList->GetItemCount(), ToWx(pDirectory->m_strDescription));
        pDirectory->m_nItem = int(nRow);
        m_pList->SetItem(nRow, kColCount, CountText(*pDirectory));
        m_pList->SetItemPtrData(nRow, reinterpret_cast<wxUIntPtr>(pDirectory.get()));
        // The first row is the fallback and the current folder replaces it: with the third folder
        // current, nSelect goes from 0 to 2.
        if (nSelect < 0 || pDirectory.get() == g_pCurrentDirectory)
            nSelect = nRow;
    }
    // Cleared so that the selection below counts as a change and makes it current again.
    g_pCurrentDirectory = nullptr;
    if (nSelect >= 0)
        SelectRow(nSelect);
}

void CDirectoryPane::SelectRow(long nRow) {
    // The control may report this at once through OnSelected, which has then made the folder
    // current, and the test further down finds nothing left to do.
    m_pList->SetItemState(nRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_pList->EnsureVisible(nRow);
    // Where the control reports no change for a row it was told to select.
    Directory* pDirectory = m_pList->GetDirectory(nRow);
    if (pDirectory && pDirectory != g_pCurrentDirectory) {
        m_dlg.SetItemPropertiesText("");
        Select(pDirectory);
    }
}

// Makes a folder current; selecting a row, adding a folder and filling the list all end here. A
// folder that is already current is left alone, so it is neither emptied nor queued again.
void CDirectoryPane::Select(Directory* pDirectory) {
    if (!pDirectory || pDirectory == g_pCurrentDirectory)
        return;
    // Must run while g_pCurrentDirectory is still the old folder, whose record takes the options.
    m_dlg.SaveDialogState();
    g_pCurrentDirectory = pDirectory;
    // The pane never shows the parts of a folder that is no longer current: empty until the
    // loader fills it with the new one.
    m_dlg.Blocks().Panes().DeleteAllBlockItems();
    m_dlg.RestoreDialogState();
    QueueDirectoryFirst(pDirectory);
    // A folder without blocks shows "0 D" whatever the reason: say which it is.
    if (pDirectory->m_blocks.empty())
        if (const std::string problem = FolderProblemText(pDirectory->m_strPath); !problem.empty())
            m_dlg.SetItemPropertiesText(problem);
}

void CDirectoryPane::OnSelected(wxListEvent& event) {
    Directory* pDirectory = m_pList->GetDirectory(event.GetIndex());
    if (pDirectory && pDirectory != g_pCurrentDirectory) {
        // Cleared before Select, which may put a folder's problem into the same text.
        m_dlg.SetItemPropertiesText("");
        Select(pDirectory);
    }
}

void CDirectoryPane::OnEndEdit(wxListEvent& event) {
    if (event.IsEditCancelled())
        return;
    if (Directory* pDirectory = m_pList->GetDirectory(event.GetIndex())) {
        // The record must take the new text too: Fill, MoveUp and MoveDown write rows from
        // m_strDescription.
        pDirectory->m_strDescription = FromWx(event.GetLabel());
        m_pList->SetItemText(event.GetIndex(), event.GetLabel());
    }
}

void CDirectoryPane::Add(const std::string& folder) {
    m_dlg.SaveDialogState();
    auto owned = std::make_unique<Directory>();
    // Taken before the move into g_directories, which leaves owned empty.
    Directory* pDirectory = owned.get();
    pDirectory->m_strPath = folder;
    pDirectory->m_strDescription = "New Directory";
    g_directories->push_back(std::move(owned));
    const long nRow =
        m_pList->InsertItem(m_pList->GetItemCount(), "New Directory");
    pDirectory->m_nItem = int(nRow);
    // The row needs its record before SelectRow, which reads it back through GetDirectory to make
    // the folder current.
    m_pList->SetItemPtrData(nRow, reinterpret_cast<wxUIntPtr>(pDirectory));
    SelectRow(nRow);
}

void CDirectoryPane::DeleteSelected() {
    const long nRow = m_pList->GetSelectedRow();
    // With no row selected nRow is -1 and the result is null.
    Directory* pDirectory = m_pList->GetDirectory(nRow);
    if (!pDirectory)
        return;
    const std::string question =
        "Are you sure you wish to delete '" + pDirectory->m_strDescription + "'?";
    if (win::MessageBox(m_dlg.HostHandle(), question.c_str(), ApplicationName().c_str(),
                        win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
        return;
    // Another folder must be current before this one goes: row 4 hands over to row 3, and row 0 to
    // row 1. The only folder has no neighbour, so there is no current folder afterwards. nRow
    // still means the row to delete.
    if (m_pList->GetItemCount() < 2)
        g_pCurrentDirectory = nullptr;
    else
        SelectRow(nRow == 0 ? 1 : nRow - 1);
    // The row, the block pane and the record go once the loader has let go of the folder.
    BeginDeleteDirectory(int(nRow));
}

void CDirectoryPane::MoveUp() {
    Directory* pCurrent = g_pCurrentDirectory;
    // The top row, and a folder without a row, cannot move up.
    if (!pCurrent || pCurrent->m_nItem <= 0)
        return;
    const long a = pCurrent->m_nItem;
    Directory* pMoved = m_pList->GetDirectory(a - 1);
    if (!pMoved)
        return;
    // The neighbour is taken out and put back on the other side, so the current row itself is
    // never deleted and keeps its selection. With the current folder in row 3, row 2 is deleted,
    // the current one slides up to 2 and the neighbour goes in at 3.
    m_pList->DeleteItem(a - 1);
    const long n = m_pList->InsertItem(a, ToWx(pMoved->m_strDescription));
    m_pList->SetItem(n, 1, CountText(*pMoved));
    // A row inserted anew has no data, and without it GetDirectory would find no folder there.
    m_pList->SetItemPtrData(n, reinterpret_cast<wxUIntPtr>(pMoved));
    pCurrent->m_nItem = int(a - 1);
    pMoved->m_nItem = int(a);
    // Keeps the order of the records equal to that of the rows, which Fill relies on when it
    // builds the list.
    SwapDirectories(pCurrent, pMoved);
}

void CDirectoryPane::MoveDown() {
    Directory* pCurrent = g_pCurrentDirectory;
    // The last row cannot move down: with five rows, row 4 already fails the test.
    if (!pCurrent || pCurrent->m_nItem < 0 ||
        pCurrent->m_nItem >= m_pList->GetItemCount() - 1)
        return;
    const long a = pCurrent->m_nItem;
    Directory* pMoved = m_pList->GetDirectory(a + 1);
    if (!pMoved)
        return;
    // The mirror of MoveUp: with the current folder in row 3, row 4 is deleted and put in at 3,
    // which pushes the current one down to 4.
    m_pList->DeleteItem(a + 1);
    const long n = m_pList->InsertItem(a, ToWx(pMoved->m_strDescription));
    m_pList->SetItem(n, 1, CountText(*pMoved));
    m_pList->SetItemPtrData(n, reinterpret_cast<wxUIntPtr>(pMoved));
    pCurrent->m_nItem = int(a + 1);
    pMoved->m_nItem = int(a);
    SwapDirectories(pCurrent, pMoved);
}

// Puts a fresh record in the place of the old one instead of clearing it, because the loader may
// still be using the old one.
void CDirectoryPane::Reload(Directory* pOld) {
    if (!pOld)
        return;
    // Saved first, so that the copies below include what the dialog shows now for the current
    // folder.
    m_dlg.SaveDialogState();
    // Only settings and position are copied. The blocks and m_bScanned are left as a new record
    // has them. A setting added to Directory must be copied here too, or a reload loses it.
    auto fresh = std::make_unique<Directory>();
    Directory& d = *fresh;
    d.m_nScaleMode = pOld->m_nScaleMode;
    d.m_bPromptRotation = pOld->m_bPromptRotation;
    d.m_nSortKey = pOld->m_nSortKey;
    d.m_dRotation = pOld->m_dRotation;
    d.m_bExplode = pOld->m_bExplode;
    d.m_bMultiple = pOld->m_bMultiple;
    d.m_bRepeat = pOld->m_bRepeat;
    d.m_bCache = pOld->m_bCache;
    d.m_bShowInsPts = pOld->m_bShowInsPts;
    d.m_strPath = pOld->m_strPath;
    d.m_strDescription = pOld->m_strDescription;
    d.m_nTopIndex = pOld->m_nTopIndex;
    d.m_nSelected = pOld->m_nSelected;
    d.m_nView = pOld->m_nView;
    d.m_nItem = pOld->m_nItem;
    d.m_bLargeImages = pOld->m_bLargeImages;
    // A reload is about the files, not the user's choice of scheme.
    d.m_strScheme = pOld->m_strScheme;
    d.CreateImageLists();

    auto it = std::find_if(g_directories->begin(), g_directories->end(),
                           [pOld](const auto& owned) { return owned.get() == pOld; });
    // A record that g_directories does not own is left untouched, and the fresh one is freed on
    // return.
    if (it == g_directories->end())
        return;
    // The new record takes the same slot, so the order of the folders does not change.
    std::unique_ptr<Directory> old = std::move(*it);
    *it = std::move(fresh);
    Directory* pNew = it->get();
    // The row still points to the old record, which is about to be discarded.
    if (pNew->m_nItem >= 0 && pNew->m_nItem < m_pList->GetItemCount())
        m_pList->SetItemPtrData(pNew->m_nItem, reinterpret_cast<wxUIntPtr>(pNew));
    // The rows show the old Blocks; they must not outlive their record.
    if (g_pCurrentDirectory == pOld) {
        m_dlg.Blocks().Panes().DeleteAllBlockItems();
        g_pCurrentDirectory = nullptr;
        m_dlg.SetItemPropertiesText("No Block Selected");
    }
    // The block waiting to be selected may belong to the old record, so it must not be looked for
    // later.
    m_dlg.Blocks().SelectWhenShown(nullptr);
    // Destroyed once the loader has let go of it.
    BeginDiscardDirectory(std::move(old));
    // Its options were saved into the old record just above and copied: nothing to save.
    g_pCurrentDirectory = pNew;
    // Needed when another folder was current: the reloaded one becomes current in either case, and
    // the pane must not keep the other's rows.
    m_dlg.Blocks().Panes().DeleteAllBlockItems();
    m_dlg.RestoreDialogState();
    QueueDirectoryFirst(pNew);
}

void CDirectoryPane::OnRightClick(wxListEvent&) {
    ShowMenu();
}

void CDirectoryPane::ShowMenu() {
    m_dlg.SaveDialogState();
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return;
    // Can live on the stack, since the popup call returns only after the menu has closed.
    wxMenu menu;
    menu.Append(ID_DIR_PROPERTIES, "Properties");
    menu.AppendSeparator();
    menu.Append(ID_DIR_RELOAD, "Reload Directory");
    menu.Enable(ID_DIR_RELOAD, pCurrent->m_bScanned != 0);
    const int nId = m_dlg.GetPopupMenuSelectionFromUser(menu);
    if (nId != wxID_NONE)
        m_dlg.RunMenuChoice(nId);
}

// True means that the id is one of this pane's, even if no folder was current and nothing was
// done; false lets the caller try elsewhere.
bool CDirectoryPane::RunMenuChoice(int nId) {
    Directory* pCurrent = g_pCurrentDirectory;
    if (nId == ID_DIR_PROPERTIES) {
        if (pCurrent) {
            CDirectoryPropertiesDlg dialog(&m_dlg);
            dialog.ShowModal();
        }
        return true;
    }
    if (nId == ID_DIR_RELOAD) {
        // The same condition that enables the entry, asked again for callers that did not come
        // through the menu. Reload replaces the record, so pCurrent is not used after it.
        if (pCurrent && pCurrent->m_bScanned)
            Reload(pCurrent);
        return true;
    }
    return false;
}
