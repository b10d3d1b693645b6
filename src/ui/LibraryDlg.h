#pragma once
// The browser: the modal dialog with the directory pane, the block pane, quick find, the
// insert options and the action buttons. Exactly one exists at a time; the loader reaches its
// panes through g_pLibraryDlg while g_bDialogOpen is set.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Window.h"
#include "src/library/Directory.h"
#include "src/ui/BlockPane.h"
#include "src/ui/DirectoryPane.h"
#include "src/ui/QuickFind.h"

#include <wx/dialog.h>

class Block;
class CViewButton;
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

// The browser's modal dialog: the options and action buttons, the opening and the closing
// sequence. The panes and quick find are its controllers.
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

    CDirectoryPane& Directories() { return *m_pDirectories; }
    CBlockPane& Blocks() { return *m_pBlocks; }
    CQuickFind& QuickFind() { return *m_pQuickFind; }
    CBlockListCtrl* BlockList() const;
    CDirectoryListCtrl* DirectoryList() const;
    CBrowserPanes& Panes();

    // The options of the current Directory, from the controls and back.
    void SaveDialogState();
    void RestoreDialogState();
    void BeginClose();
    // Chooses the selected block for an action run once the dialog is gone, and closes.
    void RunAction(PendingAction action);
    // Whether the action of button nId (Insert, Xref, Open, AmCatalog, Edit Descrip.) can
    // be chosen now.
    bool CanRun(int nId) const;
    // The opening's default focus: the block pane when it shows a selection, else Insert.
    void SetDefaultFocus();
    // The block pane has shown the current folder: the opening's focus follows its selection.
    void OnBlockViewRestored();
    // Item Properties and the action buttons for the selected block.
    void ShowBlockProperties(const Block& block);
    void SetItemPropertiesText(const std::string& text);

    int GetHostType() const { return m_nHostType; }
    win::HWND HostHandle() const { return m_hWnd; }

    // Carries out a choice of a pane menu; false for an id that is none of theirs.
    bool RunMenuChoice(int nId);

    // Shown through the host's message box handler, owned by the dialog.
    int Message(const std::string& text, unsigned type);

    // The last enlarged-preview popup opened over the dialog, null once it has closed.
    wxWindow* QuickPic() const { return m_pQuickPic; }
    void SetQuickPic(wxWindow* pPopup) { m_pQuickPic = pPopup; }

private:
    void CreateControls();
    // Places the controls from their dialog-unit rectangles, each at least at its best size
    // (with the four equal action buttons when the host knows the catalog command), for the
    // default size, which follows from it.
    void LayOutControls();
    // The same once the window is up, keeping a larger size the dialog has.
    void RefitControls();
    void OnInit();
    void LayoutCatalogButtons();
    void FillPanes();
    static void ClosingHook();
    void FinishClosingOnUi();
    void RunSchemes();
    void RefillSchemes(const std::string& selectScheme, bool bPrefix);

    // Where the panes take the room of a size above the default one.
    void RecordLayout();
    void LayOut();
    void OnSize(wxSizeEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnMenu(wxCommandEvent& event);

    // Members in the order the dialog declares them.
    PendingAction m_pfnPendingAction = nullptr;
    wxWindow* m_pQuickPic = nullptr;
    Block* m_pPendingBlock = nullptr;
    int m_nHostType = 15;
    // Whether the host knows the catalog command (the catalog button is shown).
    bool m_bCatalog = false;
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

    // How a control follows the dialog's size: both ways, in height, or moved down.
    enum class Anchor { Grow, GrowHeight, MoveDown };
    struct Placed {
        wxWindow* pWindow;
        Anchor anchor;
        wxRect rect; // at the default size
    };
    std::vector<Placed> m_placed;
    wxSize m_defaultClientSize;
    // Every control of the dialog with its rectangle in dialog units, in creation order.
    std::vector<std::pair<wxWindow*, wxRect>> m_unitRects;
    wxStaticText* m_stItemPropsLabel = nullptr;
    wxStaticText* m_labelQuickFind = nullptr;
    wxStaticText* m_labelScale = nullptr;
    wxStaticText* m_labelRotation = nullptr;
    wxWindow* m_pItemPropsFrame = nullptr;
    // Until the first folder is shown, and while the user has not moved the focus.
    bool m_bOpeningFocus = false;
    bool m_bRefitAtShow = false;

    std::unique_ptr<CBlockPane> m_pBlocks;
    std::unique_ptr<CDirectoryPane> m_pDirectories;
    std::unique_ptr<CQuickFind> m_pQuickFind;
    win::HWND m_hWnd = nullptr;
    std::thread m_closeRequest;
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
// The byte strings of the records as wx text, and back (UTF-8 where valid, else Windows-1252).
wxString ToWx(const std::string& text);
std::string FromWx(const wxString& text);
