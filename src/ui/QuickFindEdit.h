#pragma once
// The quick-find box (1037): every change searches from the top of the block pane, Return
// searches on; Tab and Escape keep their dialog meaning.
#include <wx/textctrl.h>

class CLibraryDlg;

class CQuickFindEdit : public wxTextCtrl {
public:
    CQuickFindEdit(CLibraryDlg* dlg, int id, const wxPoint& pos, const wxSize& size);

private:
    void OnText(wxCommandEvent& event);
    CLibraryDlg* m_pDlg;
};
