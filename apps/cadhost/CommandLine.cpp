/*
 * Takes typed input for the host and shows its printed text and prompt. OnChar sees each key
 * before the input field does and decides whether it edits the text, recalls an earlier input or
 * ends the current one. Finished input goes through Submit, which records it for recall and hands
 * it to cad::TypeText with its terminator.
 */
#include "apps/cadhost/CommandLine.h"
#include "platform/cad/Host.h"
#include "platform/cad/Lisp.h"
#include "platform/wxtext/WxText.h"
#include <wx/sizer.h>


CCommandLine::CCommandLine(wxWindow* parent) : wxPanel(parent) {
    m_history = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 90),
                               wxTE_MULTILINE | wxTE_READONLY);
    m_prompt = new wxStaticText(this, wxID_ANY, "Command: ");
    m_input = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                             wxTE_PROCESS_ENTER | wxWANTS_CHARS);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(m_prompt, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    line->Add(m_input, 1, wxEXPAND);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_history, 1, wxEXPAND);
    sizer->Add(line, 0, wxEXPAND | wxTOP, 2);
    SetSizer(sizer);
    m_input->Bind(wxEVT_CHAR, &CCommandLine::OnChar, this);
}

void CCommandLine::AppendText(const std::string& text) {
    m_history->AppendText(wxtext::FromBytes(text));
}

void CCommandLine::SetPrompt(const std::string& prompt) {
    m_prompt->SetLabel(wxtext::FromBytes(prompt));
    // A new label has a different width, so the row is laid out again to give the input field the
    // rest.
    Layout();
}

// Enter ends the input; so does Space unless the prompt takes spaces or a LISP expression is
// still open; Escape cancels.
void CCommandLine::Submit(const std::string& typed, const std::string& terminator) {
    m_input->Clear();
    // Empty input and an immediate repeat are not recorded. The position then moves past the
    // newest entry, so the next Up brings that one back.
    if (!typed.empty() && (m_recall.empty() || m_recall.back() != typed))
        m_recall.push_back(typed);
    m_recallPos = m_recall.size();
    cad::TypeText(typed + terminator);
}

void CCommandLine::OnChar(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    std::string text = m_input->GetValue().utf8_string();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        // the Enter submits a typed expression; spaces after it are not a second input
        if (!text.empty() && text[0] == '(')
            text.erase(text.find_last_not_of(' ') + 1);
        Submit(text, "\n");
        return;
    }
    if (key == WXK_ESCAPE) {
        // Cancelled text is dropped without entering the recall list.
        m_input->Clear();
        cad::TypeText("\x1b");
        return;
    }
    // Up and Down bring back earlier inputs
    if ((key == WXK_UP || key == WXK_DOWN) && !m_recall.empty()) {
        // After inputs A and B, Up gives B, then A, and stays there; Down returns to B and then to
        // an empty field.
        if (key == WXK_UP && m_recallPos > 0)
            --m_recallPos;
        else if (key == WXK_DOWN && m_recallPos < m_recall.size())
            ++m_recallPos;
        m_input->ChangeValue(
            m_recallPos < m_recall.size() ? wxString::FromUTF8(m_recall[m_recallPos]) : wxString());
        m_input->SetInsertionPointEnd();
        return;
    }
    bool lisp = !text.empty() && text[0] == '(';
    // In "(+ 1" a space is only text; after "(+ 1 2)" the expression has an end, so the space
    // submits it.
    if (key == WXK_SPACE &&
        (lisp ? cad::LispExpressionEnd(text) != std::string::npos : !cad::CurrentPromptAcceptsSpaces())) {
        Submit(text, " ");
        return;
    }
    // Skipping passes the key on to the field, which inserts it; the keys handled above stop here.
    event.Skip();
}
