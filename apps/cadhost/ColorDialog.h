#pragma once
// The host's colour dialog of (acad_colordlg N [flag]): the 255 palette colours, BYLAYER and
// BYBLOCK when allowed, and the chosen number.
#include <wx/dialog.h>

#include <vector>

class wxTextCtrl;
class CSwatchPanel;

class CColorDialog : public wxDialog {
public:
    CColorDialog(wxWindow* parent, int colour, bool allowMeta);
    // 0-256, or -1 after Cancel.
    int Colour() const { return m_colour; }
    void Choose(int colour, bool accept);

private:
    void OnOk(wxCommandEvent& event);
    void OnText(wxCommandEvent& event);

    int m_colour;
    bool m_allowMeta;
    bool m_updating = false;
    wxTextCtrl* m_number = nullptr;
    CSwatchPanel* m_preview = nullptr;
    std::vector<CSwatchPanel*> m_panels;
};

// Runs the dialog; the chosen colour or -1.
int RunColorDialog(wxWindow* parent, int colour, bool allowMeta);
