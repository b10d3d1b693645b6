#pragma once
// The command line: the history of printed text, the prompt and the input field.
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class CCommandLine : public wxPanel {
public:
    explicit CCommandLine(wxWindow* parent);

    void AppendText(const std::string& text);
    void SetPrompt(const std::string& prompt);
    void FocusInput() { m_input->SetFocus(); }

private:
    void OnChar(wxKeyEvent& event);

    wxTextCtrl* m_history;
    wxStaticText* m_prompt;
    wxTextCtrl* m_input;
};
