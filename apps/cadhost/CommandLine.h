#pragma once
// The command line: the history of printed text, the prompt and the input field.
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

class CCommandLine : public wxPanel {
public:
    explicit CCommandLine(wxWindow* parent);

    void AppendText(const std::string& text);
    void SetPrompt(const std::string& prompt);
    void FocusInput() { m_input->SetFocus(); }

private:
    void OnChar(wxKeyEvent& event);

    void Submit(const std::string& typed, const std::string& terminator);

    std::vector<std::string> m_recall; // inputs given, oldest first, for Up and Down
    size_t m_recallPos = 0;
    wxTextCtrl* m_history;
    wxStaticText* m_prompt;
    wxTextCtrl* m_input;
};
