/*
 * Shows a modal dialog for picking a colour index, where 0 means BYBLOCK and 256 means BYLAYER.
 * Swatch clicks and the two buttons go through Choose, which stores the index, rewrites the number
 * field and marks the swatch. Typing runs the other way: OnText stores a valid number and marks
 * the swatch, but leaves the text alone. The OK button ends the dialog only if the text passes the
 * check in OnOk. RunColorDialog returns the stored index, or -1 after a cancel.
 */
#include "apps/cadhost/ColorDialog.h"
#include "platform/cad/AciPalette.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <vector>

namespace {
constexpr int kCell = 14; // swatch size in pixels, the gap included
// Red sits in the third byte, so 0xFF8000 gives (255, 128, 0).
wxColour Aci(int index) {
    uint32_t rgb = cad::AciToRgb(index);
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
} // namespace

// A row-major grid of palette swatches; a click chooses one, a double click also accepts.
class CSwatchPanel : public wxPanel {
public:
    // The column count divides in the layout and in painting, so it must be at least 1.
    CSwatchPanel(CColorDialog* dlg, wxWindow* parent, std::vector<int> indices, int columns)
        : wxPanel(parent), m_dlg(dlg), m_indices(std::move(indices)), m_columns(columns) {
        // Rounds up to whole rows: 240 indices in 24 columns give 263 / 24 = 10, and an empty list
        // gives 0.
        int rows = (static_cast<int>(m_indices.size()) + columns - 1) / columns;
        SetMinSize(wxSize(columns * kCell + 2, rows * kCell + 2));
        Bind(wxEVT_PAINT, &CSwatchPanel::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { Pick(e, false); });
        // The first press of a double click has already arrived as a plain press, so the colour is
        // chosen before this one accepts it.
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { Pick(e, true); });
    }
    // A colour that is not in this grid simply leaves no swatch marked, so every grid can be given
    // the same value.
    void SetCurrent(int colour) {
        m_current = colour;
        Refresh();
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        for (size_t k = 0; k < m_indices.size(); ++k) {
            // With 24 columns, k = 25 is column 1 of row 1, drawn at (15, 15).
            int x = static_cast<int>(k) % m_columns * kCell + 1;
            int y = static_cast<int>(k) / m_columns * kCell + 1;
            bool current = m_indices[k] == m_current;
            dc.SetPen(current ? *wxBLACK_PEN : *wxGREY_PEN);
            dc.SetBrush(wxBrush(Aci(m_indices[k])));
            // The current swatch fills its 14-pixel cell; the others are 12 pixels, which leaves
            // the gap.
            dc.DrawRectangle(x, y, kCell - (current ? 0 : 2), kCell - (current ? 0 : 2));
        }
    }
    void Pick(wxMouseEvent& e, bool accept) {
        // Reverses the layout of OnPaint: with 24 columns, (20, 16) gives column 1, row 1 and so k
        // = 25.
        int col = (e.GetX() - 1) / kCell, row = (e.GetY() - 1) / kCell;
        size_t k = static_cast<size_t>(row * m_columns + col);
        // The column needs its own test: at x = 337 in a 24-column grid it is 24, which would
        // otherwise pick the first swatch of the next row.
        if (col >= 0 && col < m_columns && row >= 0 && k < m_indices.size())
            m_dlg->Choose(m_indices[k], accept);
    }

    CColorDialog* m_dlg;
    std::vector<int> m_indices;
    int m_columns;
    int m_current = -1;
};

CColorDialog::CColorDialog(wxWindow* parent, int colour, bool allowMeta)
    : wxDialog(parent, wxID_ANY, "Select Color"), m_colour(colour), m_allowMeta(allowMeta) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto group = [&](const char* title, std::vector<int> indices, int columns) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
        auto* panel = new CSwatchPanel(this, box->GetStaticBox(), std::move(indices), columns);
        box->Add(panel, 0, wxALL, 4);
        top->Add(box, 0, wxEXPAND | wxALL, 6);
        // The parent window owns the panel; this list only lets Choose and OnText reach the grids.
        m_panels.push_back(panel);
    };
    std::vector<int> standard, grey;
    for (int i = 1; i <= 9; ++i)
        standard.push_back(i);
    for (int i = 250; i <= 255; ++i)
        grey.push_back(i);
    // the palette shown as the host did: one column per hue, its ten shades down
    std::vector<int> full;
    // Shade is the outer loop because the panel fills row by row: the first row is 10, 20 ... 240,
    // the last 19, 29 ... 249.
    for (int shade = 0; shade < 10; ++shade)
        for (int hue = 0; hue < 24; ++hue)
            full.push_back(10 + hue * 10 + shade);
    group("Standard Colors", standard, 9);
    group("Gray Shades", grey, 6);
    group("Full Color Palette", full, 24);

    auto* meta = new wxBoxSizer(wxHORIZONTAL);
    auto* byLayer = new wxButton(this, wxID_ANY, "BYLAYER");
    auto* byBlock = new wxButton(this, wxID_ANY, "BYBLOCK");
    byLayer->Enable(allowMeta);
    byBlock->Enable(allowMeta);
    byLayer->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Choose(256, false); });
    byBlock->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Choose(0, false); });
    meta->Add(byLayer, 0, wxRIGHT, 6);
    meta->Add(byBlock, 0);
    top->Add(meta, 0, wxLEFT | wxRIGHT, 6);

    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(new wxStaticText(this, wxID_ANY, "Color:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_number = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(80, -1));
    line->Add(m_number, 0, wxRIGHT, 6);
    // Having no indices, this panel draws no swatch and ignores clicks; it shows its background
    // colour alone.
    m_preview = new CSwatchPanel(this, this, {}, 1);
    m_preview->SetMinSize(wxSize(40, 20));
    line->Add(m_preview, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(line, 0, wxALL, 6);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(top);

    m_number->Bind(wxEVT_TEXT, &CColorDialog::OnText, this);
    Bind(wxEVT_BUTTON, &CColorDialog::OnOk, this, wxID_OK);
    // Comes last because Choose uses the number field, the preview and the grids built above.
    Choose(colour, false);
}

void CColorDialog::Choose(int colour, bool accept) {
    m_colour = colour;
    m_updating = true;
    // ChangeValue sends no text event; the flag around it also makes OnText return at once if one
    // arrives.
    m_number->ChangeValue(colour == 256 ? "BYLAYER"
                          : colour == 0 ? "BYBLOCK"
                                        : wxString::Format("%d", colour));
    m_updating = false;
    for (CSwatchPanel* p : m_panels)
        p->SetCurrent(colour);
    // 0 and 256 have no palette colour of their own, so the preview blends into the dialog.
    m_preview->SetBackgroundColour(colour >= 1 && colour <= 255 ? Aci(colour)
                                                                : GetBackgroundColour());
    m_preview->Refresh();
    if (accept)
        EndModal(wxID_OK);
}

void CColorDialog::OnText(wxCommandEvent&) {
    if (m_updating)
        return;
    long v = 0;
    wxString text = m_number->GetValue().Upper();
    if (text == "BYLAYER")
        v = 256;
    else if (text == "BYBLOCK")
        v = 0;
    else if (!text.ToLong(&v))
        return;
    // Unfinished or out-of-range text, such as "BYL" or "300", keeps the last valid colour.
    int low = m_allowMeta ? 0 : 1, high = m_allowMeta ? 256 : 255;
    if (v >= low && v <= high) {
        m_colour = static_cast<int>(v);
        for (CSwatchPanel* p : m_panels)
            p->SetCurrent(m_colour);
    }
}

// The typed number must be a colour the dialog allows.
void CColorDialog::OnOk(wxCommandEvent&) {
    // Uses the same bounds as OnText, which has already stored any text that passes here, so
    // m_colour needs no update.
    int low = m_allowMeta ? 0 : 1, high = m_allowMeta ? 256 : 255;
    long v = -1;
    wxString text = m_number->GetValue().Upper();
    bool ok = (text == "BYLAYER" && m_allowMeta) || (text == "BYBLOCK" && m_allowMeta) ||
              (text.ToLong(&v) && v >= low && v <= high);
    if (!ok) {
        wxMessageBox(
            wxString::Format("Enter a color number from %d to %d.", m_allowMeta ? 0 : 1, high),
            "Select Color", wxOK | wxICON_WARNING, this);
        // Returning without EndModal keeps the dialog open for another try.
        return;
    }
    EndModal(wxID_OK);
}

int RunColorDialog(wxWindow* parent, int colour, bool allowMeta) {
    CColorDialog dlg(parent, colour, allowMeta);
    // Cancelling leaves m_colour at the last choice, so the -1 has to come from the ShowModal
    // result.
    return dlg.ShowModal() == wxID_OK ? dlg.Colour() : -1;
}
