#pragma once
// The scheme editor (dialog 144), the kind and name of a new or copied scheme (145) and one
// map (146). Every change goes straight into the schemes in memory.
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "platform/win/Window.h"

struct LayerScheme;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxListCtrl;
class wxListEvent;
class wxRadioButton;
class wxTextCtrl;

// The scheme selected in the editor, or null; set to null when the editor opens.
extern LayerScheme* g_pEditedScheme;

// A dialog whose message boxes it owns itself.
class CSchemeDialogBase : public wxDialog {
public:
    ~CSchemeDialogBase() override;
    int Message(const std::string& text, const char* caption);

protected:
    void CreateDialog(wxWindow* parent, const char* caption, int cx, int cy);
    // Gives every control at least its best size and moves the ones that then overlap
    // others to the right or down, growing the dialog to hold them.
    void FitControls();
    win::HWND m_hWnd = nullptr;
    bool m_bShownOnce = false;
};

class CSchemeTypeDlg : public CSchemeDialogBase {
public:
    explicit CSchemeTypeDlg(wxWindow* parent);
    // Call before ShowModal: the names a new one may not equal (ignoring letter case), the
    // copy flag and, for a copy, the kind.
    void Init();

    std::vector<std::string> m_names;
    std::string m_strName;
    int m_nKind = -1; // none chosen
    bool m_bCopy = false;

    wxRadioButton* m_rbNone = nullptr; // hidden: the group's state while no kind is chosen
    wxRadioButton* m_rbKind[4] = {};
    wxTextCtrl* m_editName = nullptr;

private:
    void OnOK(wxCommandEvent& event);
};

class CNewMapDlg : public CSchemeDialogBase {
public:
    explicit CNewMapDlg(wxWindow* parent);
    // Call before ShowModal, once the fields below are set.
    void Init();

    std::vector<std::string> m_toCandidates;
    std::vector<std::string> m_existingFroms;
    int m_nKind = 0;
    bool m_bFixedFrom = false;
    bool m_bVariable = false;
    bool m_bText = false;
    bool m_bDimension = false;
    std::string m_strFrom;
    std::string m_strTo;

    wxComboBox* m_cbFrom = nullptr;
    wxCheckBox* m_chkText = nullptr;
    wxCheckBox* m_chkDimension = nullptr;
    wxComboBox* m_cbTo = nullptr;
    wxCheckBox* m_chkVariable = nullptr;
    wxButton* m_btnColor = nullptr;

    // Runs the colour choice as the "Color" button does.
    void ChooseColor();

private:
    void OnTextOrDimension(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
};

class CSchemesDlg : public CSchemeDialogBase {
public:
    explicit CSchemesDlg(wxWindow* parent);

    wxListCtrl* m_listSchemes = nullptr;
    wxListCtrl* m_listMaps = nullptr;
    wxRadioButton* m_rbIgnore = nullptr;
    wxRadioButton* m_rbAsk = nullptr;
    wxRadioButton* m_rbDefault = nullptr;
    wxTextCtrl* m_editUnknown = nullptr;
    wxCheckBox* m_chkIsVariable = nullptr;
    wxCheckBox* m_chkByLayer = nullptr;

    void StoreControls();

private:
    long InsertSorted(wxListCtrl* list, const std::string& text);
    long AddSchemeRow(const std::string& name, const LayerScheme& scheme);
    void AddMapRow(const std::string& from);
    void ShowScheme(const std::string& name);
    void EnableUnknownValue(bool bEnable);
    void OnSchemeSelected(wxListEvent& event);
    void OnSchemeActivated(wxListEvent& event);
    void OnMapActivated(wxListEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnDeleteScheme(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnNewMap(wxCommandEvent& event);
    void OnDeleteMap(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
};

// The editor, modal over parent.
void RunSchemesDialog(wxWindow* parent);
