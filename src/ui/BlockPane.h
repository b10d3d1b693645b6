#pragma once
// The block pane (list 1007) and its controller: views, sorting, selection, the pane's menus
// and the description editor; and the loader's view of the panes, which the pane's view
// state follows.
#include <string>

#include <wx/listctrl.h>

#include "src/ui/BlockListCtrl.h"
#include "src/ui/LibraryPanes.h"

class Block;
class CBlockPane;
class CLibraryDlg;
class CViewButton;
class Directory;
class wxMenu;

// The list panes as the loader sees them; the block pane's view state follows their changes.
class CBrowserPanes : public CLibraryPanes {
public:
    CBrowserPanes(CBlockPane& pane, CBlockListCtrl* pBlocks, wxListCtrl* pPlaceholder,
                  wxListCtrl* pDirectories);
    void RestoreBlockView() override;
    // A folder shown in the report view is filled in it: the control then never has to
    // rebuild every row with its columns when the fill ends.
    void SetBlockIconView() override;
    // The state letter cleared is a folder's scan done: quick find may wait for it.
    void SetDirectoryItemText(int nItem, int nColumn, const std::string& text) override;
    void DeleteAllBlockItems() override;
    // Whether the control already shows view nView with every cell in place.
    bool ShowsView(int nView) const;
    // Whether the pane shows every Block of the Directory, its fill done.
    bool ShowsAllOf(const Directory& directory);

private:
    CBlockPane& m_pane;
    CBlockListCtrl* m_pList;
    bool m_bFilling = false;
};

// Owned by the dialog; the controls are the dialog's children.
class CBlockPane {
public:
    CBlockPane(CLibraryDlg& dlg, CBlockListCtrl* pList, wxListCtrl* pPlaceholder,
               wxListCtrl* pDirectories, CViewButton* pViewButton);
    CBlockPane(const CBlockPane&) = delete;
    CBlockPane& operator=(const CBlockPane&) = delete;

    CBlockListCtrl* List() const { return m_pList; }
    CBrowserPanes& Panes() { return m_panes; }

    // View 0 large icons, 1 small icons, 2 list, 3 report.
    int GetView() const;
    void SetView(int nView);
    // Next view of the view button's normal click (large icons only where the directory
    // keeps large pictures).
    void StepView();
    // By a column's key (a click on its header: again reverses), or by the current
    // Directory's key for -1.
    void Sort(int nColumn);
    void ApplySortKey(int nKey);
    // View, sort order and selection of the current Directory.
    void RestoreView();
    // Selects a row and scrolls it into view.
    void SelectRow(long nRow);
    Block* SelectedBlock() const;
    // The block to select once the loader shows its folder (quick find's choice in another
    // folder); null forgets it.
    void SelectWhenShown(Block* pBlock) { m_pFoundBlock = pBlock; }
    void EditDescription();
    // The enlarged preview of the selected block (Alt and a click, Space, or the menu).
    void ShowEnlargedPreview();
    // Whether the pane shows the whole current folder, read and filled.
    bool ShowsCurrentFolder();
    // The current folder's scan has ended (its state letter cleared).
    void OnCurrentFolderLoaded();

    // The menus, built as they would open now (for the handlers and tests).
    wxMenu* BuildMenu();
    wxMenu* BuildViewMenu(bool bLongNames);
    // Carries out a choice of the pane's menus; false for an id that is none of theirs.
    bool RunMenuChoice(int nId);

private:
    void ShowMenu();
    void OnSelected(wxListEvent& event);
    void OnActivated(wxListEvent& event);
    void OnRightClick(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);

    CLibraryDlg& m_dlg;
    CBlockListCtrl* m_pList;
    CViewButton* m_pViewButton;
    CBrowserPanes m_panes;
    Block* m_pFoundBlock = nullptr;
};

// The Item Properties text of a Block.
std::string BlockPropertiesText(const Block& block);
