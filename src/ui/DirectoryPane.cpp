// The directory pane: selecting, adding, deleting, moving, renaming and reloading folders.
#include "platform/win/Module.h"
#include "platform/win/Path.h"
#include "platform/win/UiThread.h"
#include "src/library/Directory.h"
#include "src/loader/Loader.h"
#include "src/ui/LibraryDlg.h"
#include "src/ui/SmallDialogs.h"

#include <wx/menu.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

enum : int { ID_DIR_PROPERTIES = 2001, ID_DIR_RELOAD = 2002 };

wxString CountText(const Directory& directory) {
    return wxString::Format("%ld", long(directory.m_blocks.size()));
}

// The class library's application name: the module's file name without its extension.
std::string ApplicationName() {
    std::string name =
        win::PathFileName(win::ModuleFileNameOf(reinterpret_cast<const void*>(&ApplicationName)));
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name.empty() ? std::string("Partorium") : name;
}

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

void CLibraryDlg::SelectDirectory(Directory* pDirectory) {
    if (!pDirectory || pDirectory == g_pCurrentDirectory)
        return;
    SaveDialogState();
    g_pCurrentDirectory = pDirectory;
    RestoreDialogState();
    QueueDirectoryFirst(pDirectory);
}

void CLibraryDlg::OnDirectorySelected(wxListEvent& event) {
    Directory* pDirectory = m_listDirectories->GetDirectory(event.GetIndex());
    if (pDirectory && pDirectory != g_pCurrentDirectory) {
        m_stItemProps->SetLabelText("");
        SelectDirectory(pDirectory);
    }
}

void CLibraryDlg::OnDirectoryEndEdit(wxListEvent& event) {
    if (event.IsEditCancelled())
        return;
    if (Directory* pDirectory = m_listDirectories->GetDirectory(event.GetIndex())) {
        pDirectory->m_strDescription = FromWx(event.GetLabel());
        m_listDirectories->SetItemText(event.GetIndex(), event.GetLabel());
    }
}

void CLibraryDlg::AddDirectory(const std::string& folder) {
    SaveDialogState();
    auto owned = std::make_unique<Directory>();
    Directory* pDirectory = owned.get();
    pDirectory->m_strPath = folder;
    pDirectory->m_strDescription = "New Directory";
    g_directories->push_back(std::move(owned));
    const long nRow =
        m_listDirectories->InsertItem(m_listDirectories->GetItemCount(), "New Directory");
    pDirectory->m_nItem = int(nRow);
    m_listDirectories->SetItemPtrData(nRow, reinterpret_cast<wxUIntPtr>(pDirectory));
    SelectDirectoryRow(nRow);
}

void CLibraryDlg::DeleteDirectory() {
    const long nRow = m_listDirectories->GetSelectedRow();
    Directory* pDirectory = m_listDirectories->GetDirectory(nRow);
    if (!pDirectory)
        return;
    const std::string question =
        "Are you sure you wish to delete '" + pDirectory->m_strDescription + "'?";
    if (win::MessageBox(m_hWnd, question.c_str(), ApplicationName().c_str(),
                        win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
        return;
    if (m_listDirectories->GetItemCount() < 2)
        g_pCurrentDirectory = nullptr;
    else
        SelectDirectoryRow(nRow == 0 ? 1 : nRow - 1);
    // The row, the block pane and the record go once the loader has let go of the folder.
    BeginDeleteDirectory(int(nRow));
}

void CLibraryDlg::MoveDirectoryUp() {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent || pCurrent->m_nItem <= 0)
        return;
    const long a = pCurrent->m_nItem;
    Directory* pMoved = m_listDirectories->GetDirectory(a - 1);
    if (!pMoved)
        return;
    m_listDirectories->DeleteItem(a - 1);
    const long n = m_listDirectories->InsertItem(a, ToWx(pMoved->m_strDescription));
    m_listDirectories->SetItem(n, 1, CountText(*pMoved));
    m_listDirectories->SetItemPtrData(n, reinterpret_cast<wxUIntPtr>(pMoved));
    pCurrent->m_nItem = int(a - 1);
    pMoved->m_nItem = int(a);
    SwapDirectories(pCurrent, pMoved);
}

void CLibraryDlg::MoveDirectoryDown() {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent || pCurrent->m_nItem < 0 ||
        pCurrent->m_nItem >= m_listDirectories->GetItemCount() - 1)
        return;
    const long a = pCurrent->m_nItem;
    Directory* pMoved = m_listDirectories->GetDirectory(a + 1);
    if (!pMoved)
        return;
    m_listDirectories->DeleteItem(a + 1);
    const long n = m_listDirectories->InsertItem(a, ToWx(pMoved->m_strDescription));
    m_listDirectories->SetItem(n, 1, CountText(*pMoved));
    m_listDirectories->SetItemPtrData(n, reinterpret_cast<wxUIntPtr>(pMoved));
    pCurrent->m_nItem = int(a + 1);
    pMoved->m_nItem = int(a);
    SwapDirectories(pCurrent, pMoved);
}

void CLibraryDlg::ReloadDirectory(Directory* pOld) {
    if (!pOld)
        return;
    SaveDialogState();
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
    if (it == g_directories->end())
        return;
    std::unique_ptr<Directory> old = std::move(*it);
    *it = std::move(fresh);
    Directory* pNew = it->get();
    if (pNew->m_nItem >= 0 && pNew->m_nItem < m_listDirectories->GetItemCount())
        m_listDirectories->SetItemPtrData(pNew->m_nItem, reinterpret_cast<wxUIntPtr>(pNew));
    // The rows show the old Blocks; they must not outlive their record.
    if (g_pCurrentDirectory == pOld) {
        m_pPanes->DeleteAllBlockItems();
        g_pCurrentDirectory = nullptr;
        m_stItemProps->SetLabelText("No Block Selected");
    }
    if (m_pFoundBlock)
        m_pFoundBlock = nullptr;
    // Destroyed once the loader has let go of it.
    BeginDiscardDirectory(std::move(old));
    // Its options were saved into the old record just above and copied: nothing to save.
    g_pCurrentDirectory = pNew;
    RestoreDialogState();
    QueueDirectoryFirst(pNew);
}

void CLibraryDlg::OnDirectoryRightClick(wxListEvent&) {
    ShowDirectoryMenu();
}

void CLibraryDlg::ShowDirectoryMenu() {
    SaveDialogState();
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return;
    wxMenu menu;
    menu.Append(ID_DIR_PROPERTIES, "Properties");
    menu.AppendSeparator();
    menu.Append(ID_DIR_RELOAD, "Reload Directory");
    menu.Enable(ID_DIR_RELOAD, pCurrent->m_bScanned != 0);
    const int nId = GetPopupMenuSelectionFromUser(menu);
    if (nId != wxID_NONE)
        RunMenuChoice(nId);
}

bool CLibraryDlg::RunDirectoryMenuChoice(int nId) {
    Directory* pCurrent = g_pCurrentDirectory;
    if (nId == ID_DIR_PROPERTIES) {
        if (pCurrent) {
            CDirectoryPropertiesDlg dialog(this);
            dialog.ShowModal();
        }
        return true;
    }
    if (nId == ID_DIR_RELOAD) {
        if (pCurrent && pCurrent->m_bScanned)
            ReloadDirectory(pCurrent);
        return true;
    }
    return false;
}
