#pragma once
// The browser: the modal dialog with the directory pane, the block pane, the insert options
// and the action buttons. Exactly one exists at a time; the loader reaches its panes through
// g_pLibraryDlg while g_bDialogOpen is set.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Window.h"
#include "src/library/Directory.h"
#include "src/ui/LibraryPanes.h"

#include <wx/dialog.h>
#include <wx/listctrl.h>

class Block;
class CViewButton;
class CQuickFindEdit;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxStaticText;

// Control ids of the browser (the wx window ids are the dialog's own ids).
enum : int {
    IDC_BLOCKS = 1007,
    IDC_DIR_ADD = 1009,
    IDC_DIR_DELETE = 1010,
    IDC_DIR_UP = 1011,
    IDC_DIR_DOWN = 1012,
    IDC_INSERT = 1013,
    IDC_XREF = 1014,
    IDC_OPEN = 1015,
    IDC_ROTATION = 1017,
    IDC_EXPLODE = 1018,
    IDC_REPEAT = 1019,
    IDC_MULTIPLE = 1020,
    IDC_SCALE = 1021,
    IDC_PREFERENCES = 1022,
    IDC_VIEW = 1025,
    IDC_DIRECTORIES = 1027,
    IDC_PLACEHOLDER = 1030,
    IDC_EDIT_DESC = 1032,
    IDC_PRINT = 1036,
    IDC_QUICK_FIND = 1037,
    IDC_ITEM_PROPS = 1040,
    IDC_SCHEMES = 1051,
    IDC_SCHEME = 1070,
    IDC_AMCATALOG = 1080,
    IDC_HELP = 1082,
    IDC_CLOSE = 2,
    // Commands of the dialog itself.
    ID_QUICKPIC_CLOSED = 104,
    ID_END_DIALOG = 105,
};

// Set when the dialog opens; the first close request clears it, later ones find it clear.
extern std::atomic<bool> g_bCloseArmed;

class CLibraryDlg;
// The list panes as the loader sees them; the dialog's view state follows their changes.
class CBrowserPanes : public CLibraryPanes {
public:
    CBrowserPanes(CLibraryDlg& dlg, wxListCtrl* pBlocks, wxListCtrl* pPlaceholder,
                  wxListCtrl* pDirectories);
    void RestoreBlockView() override;
    // A folder shown in the report view is filled in it: the control then never has to
    // rebuild every row with its columns when the fill ends.
    void SetBlockIconView() override;
    // A folder without large pictures (large images switched on since they were made) shows
    // its small ones in the icon view rather than indexes into no list at all.
    void SetBlockImageLists(Directory& directory) override;
    void RedrawBlockImages(Directory& directory) override;
    // Whether the control already shows view nView with every cell in place.
    bool ShowsView(int nView) const;

private:
    void FallBackToSmallPictures();
    CLibraryDlg& m_dlg;
    wxListCtrl* m_pList;
};

// The directory pane (list 1027): each row carries its Directory.
class CDirectoryListCtrl : public wxListCtrl {
public:
    CDirectoryListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    Directory* GetDirectory(long nRow) const;
    long GetSelectedRow() const;
};

// The block pane (list 1007): each row carries its Block.
class CBlockListCtrl : public wxListCtrl {
public:
    CBlockListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    Block* GetBlock(long nRow) const;
    long GetSelectedRow() const;
    // The child window that shows the rows and takes their mouse clicks.
    wxWindow* GetItemsWindow() const;
};

class CLibraryDlg : public wxDialog {
public:
    using PendingAction = int (*)(Block& block);

    // Builds the window with every control (parent: the host's main window, may be null).
    explicit CLibraryDlg(wxWindow* parent);
    ~CLibraryDlg() override;

    // Opens the browser modally on the host's thread; returns when the window is gone and any
    // chosen action has run. The object is created and destroyed here.
    static int DoModal(wxWindow* parent);
    // The open browser, null when none (UI thread).
    static CLibraryDlg* GetOpen();

    void SaveDialogState();
    void RestoreDialogState();
    void BeginClose();

    // Directory pane.
    void SelectDirectory(Directory* pDirectory);
    void AddDirectory(const std::string& folder);
    void DeleteDirectory();
    void MoveDirectoryUp();
    void MoveDirectoryDown();
    void ReloadDirectory(Directory* pDirectory);
    // Selects a row of the directory pane, which makes its Directory current.
    void SelectDirectoryRow(long nRow);
    // Selects a row of the block pane and scrolls it into view.
    void SelectBlockRow(long nRow);

    // Block pane.
    void SetBlockView(int nView);
    void SortBlocks(int nColumn);
    void RestoreBlockView();
    void ShowBlockProperties(const Block& block);
    void EditDescription();
    bool FindBlock(bool bFromTop);
    void FindNextBlock();
    // Next view of the view button's normal click (large icons only where the directory
    // keeps large pictures).
    void StepView();
    int GetBlockView() const;

    int GetHostType() const { return m_nHostType; }
    win::HWND HostHandle() const { return m_hWnd; }
    CBrowserPanes& Panes() { return *m_pPanes; }
    CBlockListCtrl* BlockList() { return m_listBlocks; }
    CDirectoryListCtrl* DirectoryList() { return m_listDirectories; }

    // The menus of the two panes, built as they would open now (for the handlers and tests).
    wxMenu* BuildBlockMenu();
    wxMenu* BuildViewMenu(bool bShort);
    // Carries out a choice of a pane menu; false for an id that is none of theirs.
    bool RunMenuChoice(int nId);

    // Shown through the host's message box handler, owned by the dialog.
    int Message(const std::string& text, unsigned type);

private:
    friend class CBrowserPanes;
    void CreateControls();
    void OnInit();
    void LayoutCatalogButtons();
    void FillPanes();
    static void ClosingHook();
    void FinishClosingOnUi();
    void RunAction(PendingAction action);
    void RunSchemes();
    void RefillSchemes(const std::string& selectScheme, bool bPrefix);
    void ShowDirectoryMenu();
    bool RunDirectoryMenuChoice(int nId);
    bool RunBlockMenuChoice(int nId);
    void ShowBlockPaneMenu();
    void ApplySortKey(int nKey);
    bool MatchesQuickFind(const Block& block, const std::string& pattern) const;
    std::string QuickFindPattern() const;
    bool FindInOtherDirectories(const std::string& pattern);

    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnDirectorySelected(wxListEvent& event);
    void OnDirectoryEndEdit(wxListEvent& event);
    void OnDirectoryRightClick(wxListEvent& event);
    void OnBlockSelected(wxListEvent& event);
    void OnBlockActivated(wxListEvent& event);
    void OnBlockRightClick(wxListEvent& event);
    void OnBlockColumnClick(wxListEvent& event);

public:
    // Members in the order the dialog declares them.
    PendingAction m_pfnPendingAction = nullptr;
    wxWindow* m_pQuickPic = nullptr;
    Block* m_pPendingBlock = nullptr;
    int m_nHostType = 15;
    wxButton* m_btnAmCatalog = nullptr;
    wxComboBox* m_cbScheme = nullptr;
    wxButton* m_btnEditDesc = nullptr;
    wxButton* m_btnInsert = nullptr;
    wxButton* m_btnXref = nullptr;
    wxButton* m_btnOpen = nullptr;
    CQuickFindEdit* m_editQuickFind = nullptr;
    wxCheckBox* m_chkRepeat = nullptr;
    wxListCtrl* m_listPlaceholder = nullptr;
    CDirectoryListCtrl* m_listDirectories = nullptr;
    CViewButton* m_btnView = nullptr;
    wxComboBox* m_cbScale = nullptr;
    wxComboBox* m_cbRotation = nullptr;
    wxCheckBox* m_chkMultiple = nullptr;
    wxCheckBox* m_chkExplode = nullptr;
    CBlockListCtrl* m_listBlocks = nullptr;
    wxStaticText* m_stItemProps = nullptr;

private:
    std::unique_ptr<CBrowserPanes> m_pPanes;
    win::HWND m_hWnd = nullptr;
    std::thread m_closeRequest;
    // The block quick find chose in another folder, selected once the loader shows it.
    Block* m_pFoundBlock = nullptr;
    bool m_bFinding = false;
    bool m_bFindingNext = false;
};

// Where Add and Browse ask for a folder: the system's folder chooser with the title
// "Select Directory"; replaceable so that tests can answer it. Returns false when cancelled.
using ChooseFolderFn = bool (*)(wxWindow* owner, const std::string& start, std::string& chosen);
extern ChooseFolderFn g_pfnChooseFolder;

// The text of a number as the dialog shows it ("%f").
std::string FormatRotation(double dRotation);
// The rotation text read as the dialog saves it: "Prompt" in any letter case, else a decimal
// number, text that is no number giving 0.
void ParseRotation(const std::string& text, bool& bPrompt, double& dRotation);
// The Item Properties text of a Block.
std::string BlockPropertiesText(const Block& block);
// The byte strings of the records as wx text, and back (UTF-8 where valid, else Windows-1252).
wxString ToWx(const std::string& text);
std::string FromWx(const wxString& text);
