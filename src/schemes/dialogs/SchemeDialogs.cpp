// The scheme editor dialogs over wx, laid out from their dialog-unit rectangles.
#include "src/schemes/dialogs/SchemeDialogs.h"

#include <strings.h>

#include <algorithm>
#include <map>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/cad/ads.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include "platform/win/Path.h"
#include "src/library/Directory.h"
#include "src/schemes/Schemes.h"
#include "src/schemes/dialogs/NewMapPrompt.h"
#include "platform/wxtext/WxText.h"
#include "src/ui/LibraryDlg.h"
#include "src/ui/PendingFeatures.h"
#include "src/ui/SmallDialogs.h"

// Lets the user edit the layer scheme table in place and supplies the prompt for a key that has no
// map. g_pEditedScheme points at the scheme the editor shows; the table owns it. Selecting a row
// first stores the option controls into the old scheme and then loads the new one, so a scheme
// must not be erased while this pointer still aims at it. Map changes reach the scheme at once,
// the option controls only on a selection change, a copy, an activation or Close.
// InstallSchemeDialogs has to run before the function pointers lead here.
LayerScheme* g_pEditedScheme = nullptr;

namespace {

// The Bind calls of the dialogs filter on these ids. Each dialog binds on itself, so an id used in
// two dialogs does not clash.
enum : int {
    IDC_SCHEME_LIST = 1051,
    IDC_SCHEME_ADD = 1052,
    IDC_SCHEME_DELETE = 1053,
    IDC_MAP_LIST = 1054,
    IDC_UNKNOWN_IGNORE = 1059,
    IDC_UNKNOWN_ASK = 1060,
    IDC_UNKNOWN_DEFAULT = 1061,
    IDC_UNKNOWN_VALUE = 1062,
    IDC_UNKNOWN_IS_VARIABLE = 1063,
    IDC_MAP_NEW = 1064,
    IDC_MAP_DELETE = 1065,
    IDC_KIND_LAYER = 1066,
    IDC_KIND_LINETYPE = 1067,
    IDC_KIND_COLOR = 1068,
    IDC_SCHEME_NAME = 1071,
    IDC_FROM = 1072,
    IDC_TO = 1073,
    IDC_IS_VARIABLE = 1074, // also "Set default to ByLayer" of the editor
    IDC_TEXT = 1075,
    IDC_DIMENSION = 1076,
    IDC_SCHEME_COPY = 1079,
    IDC_COLOR = 1080,
    IDC_KIND_BLOCK = 1083,
};

// Stands only in the map list, before the target. What marks a variable is its entry in
// m_variables, and OnMapActivated takes the target from the scheme, so this text does not get into
// a stored map.
constexpr const char* kVariablePrefix = "Variable: ";

// The maker's standard layer variables and how the New Map dialog offers them.
struct LayerVariable {
    // Becomes the target of the map, together with the variable flag.
    const char* variable;
    // Text of the list entry. OnOK compares it in upper case, so two labels must differ in more
    // than letter case.
    const char* label;
};
// The table is read in both directions: CNewMapDlg::Init offers a label when its variable holds a
// string, and CNewMapDlg::OnOK turns a chosen label back into the variable. A label without the
// prefix tested there would be stored as a plain layer name.
constexpr LayerVariable kLayerVariables[] = {
    {"VORN_S_LYR", "VORN ZEL3 Object Layer"}, {"VORN_C_LYR", "VORN ZEL3 Center Layer"},
    {"VORN_H_LYR", "VORN ZEL3 Hidden Layer"}, {"VORN_DIM_LYR", "VORN ZEL3 Dimension Layer"},
    {"S_LYR", "VORN ZEL Object Layer"},       {"C_LYR", "VORN ZEL Center Layer"},
    {"H_LYR", "VORN ZEL Hidden Layer"},       {"DIM_LYR", "VORN ZEL Dimension Layer"},
};

// Blanks inside the text stay: for "  A B " b is 2 and e is 4, so substr(2, 3) gives "A B". Text
// of blanks alone gives an empty string, which the OK handlers refuse.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool HasStringValue(const char* variable) {
    resbuf* value = nullptr;
    const bool bString =
        ads_getsym(variable, &value) == RTNORM && value != nullptr && value->restype == RTSTR;
    // A value of another type comes in a buffer too, so the release depends on the pointer and not
    // on bString.
    if (value != nullptr)
        ads_relrb(value);
    return bString;
}

// Names of the current drawing's layer or linetype table, in table order.
template <class Table, class Iter>
std::vector<std::string> TableNames(Acad::ErrorStatus (AcDbDatabase::*get)(Table*&,
                                                                           AcDb::OpenMode)) {
    std::vector<std::string> names;
    AcDbDatabase* db = acdbCurDwg();
    Table* table = nullptr;
    // With no drawing or no table the list is simply empty; the dialog still opens and takes typed
    // names.
    if (db == nullptr || (db->*get)(table, AcDb::kForRead) != Acad::eOk)
        return names;
    Iter* it = nullptr;
    table->newIterator(it);
    for (; !it->done(); it->step()) {
        AcDbSymbolTableRecord* rec = nullptr;
        if (it->getRecord(rec, AcDb::kForRead) == Acad::eOk) {
            // The name is copied before the record is closed. A record left open for reading could
            // not be opened for writing later.
            names.push_back(rec->name());
            rec->close();
        }
    }
    // The iterator belongs to the caller of newIterator, and the table was opened here, so both
    // are given up here. A return added inside the loop would have to do the same.
    delete it;
    table->close();
    return names;
}

// A from text without a map gives an empty target and adds nothing to the scheme. A flagged target
// S_LYR reads "Variable: S_LYR".
wxString MapTargetText(const LayerScheme& scheme, const std::string& from) {
    auto it = scheme.m_maps.find(from);
    const std::string to = it == scheme.m_maps.end() ? std::string() : it->second;
    return wxtext::FromBytes(scheme.m_variables.count(from) ? kVariablePrefix + to : to);
}

// Without a toolkit application and on Cancel the result is false, the outputs stay untouched and
// LookupTarget adds no map, so the same key asks again at its next lookup.
bool AskNewMap(int32_t nKind, const std::string& key, std::string& target, bool& bVariable) {
    if (!wxTheApp)
        return false;
    auto* parent = static_cast<wxWindow*>(win::GetNativeWindow(adsw_acadMainWnd()));
    CNewMapDlg dlg(parent);
    dlg.m_nKind = nKind;
    dlg.m_strFrom = key;
    // LookupTarget stores the map under the key it asked about, not under the dialog's From text,
    // so that text must not be editable here.
    dlg.m_bFixedFrom = true;
    dlg.Init();
    if (dlg.ShowModal() != wxID_OK)
        return false;
    target = dlg.m_strTo;
    bVariable = dlg.m_bVariable;
    return true;
}

} // namespace

void InstallSchemeDialogs() {
    g_pfnAskNewMap = &AskNewMap;
    g_pfnRunSchemeEditor = [](CLibraryDlg& dlg) { RunSchemesDialog(&dlg); };
}

// ---- Common ----

CSchemeDialogBase::~CSchemeDialogBase() {
    // Gives back the handle that CreateDialog registered and Message uses as the owner of its
    // boxes.
    if (m_hWnd)
        win::UnregisterWindow(m_hWnd);
}

int CSchemeDialogBase::Message(const std::string& text, const char* caption) {
    return win::MessageBox(m_hWnd, text.c_str(), caption, win::MB_OK);
}

// Derived constructors call this first, because their controls need the created window as parent
// and its font for converting dialog units. The size given is a minimum that FitControls may
// enlarge.
void CSchemeDialogBase::CreateDialog(wxWindow* parent, const char* caption, int cx, int cy) {
    SetFont(DialogFont());
    Create(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    // Has to come before the size is set: dialog units are measured by the window's font, so a
    // later font would leave the client area scaled for a different one.
    SetFont(DialogFont());
    SetClientSize(ConvertDialogToPixels(wxSize(cx, cy)));
    m_hWnd = win::RegisterWindow(win::WindowHandlers{{}, {}, {}, static_cast<wxWindow*>(this)});
    // The toolkit knows its controls' true sizes only once they are on the screen.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        // The event also comes when the window is hidden; the flag limits this fitting to the
        // first showing.
        if (e.IsShown() && !m_bShownOnce) {
            m_bShownOnce = true;
            FitControls();
        }
        e.Skip();
    });
}

// Grows the controls to their best size and pushes overlapping ones apart, taking their present
// rectangles as the layout. Controls are placed from the top down, each tested against those
// placed before it. Hidden children take no room, so whether a control is hidden before or after
// the call decides if space is kept for it. Rectangles never shrink.
void CSchemeDialogBase::FitControls() {
    struct Placed {
        wxWindow* w;
        // The rectangle at entry. Order, row and framing are judged by it, so that they do not
        // depend on what has already moved.
        wxRect orig;
        wxRect now;
    };
    std::vector<Placed> controls;
    std::vector<Placed> boxes;
    for (wxWindow* child : GetChildren()) {
        if (!child->IsShown())
            continue;
        const wxRect r = child->GetRect();
        // The class check alone: casting first (as wxDynamicCast does) is undefined for others.
        if (child->IsKindOf(wxCLASSINFO(wxStaticBox))) {
            boxes.push_back({child, r, r});
            continue;
        }
        wxRect now = r;
        // Lists keep their rectangle; anything else gets room for its text.
        if (!child->IsKindOf(wxCLASSINFO(wxListCtrl))) {
            // A best size cached earlier may not count list entries added since.
            child->InvalidateBestSize();
            const wxSize best = child->GetBestSize();
            now.width = std::max(now.width, best.x);
            now.height = std::max(now.height, best.y);
        }
        controls.push_back({child, r, now});
    }
    // Top to bottom, then left to right: the placing below compares a control only with earlier
    // ones, so those it has to give way to must come first.
    std::stable_sort(controls.begin(), controls.end(), [](const Placed& a, const Placed& b) {
        return a.orig.y != b.orig.y ? a.orig.y < b.orig.y : a.orig.x < b.orig.x;
    });
    const int gap = ConvertDialogToPixels(wxSize(2, 2)).x;
    // Controls that start lower move down with the one that had to.
    std::map<int, int> shiftFrom; // original y -> extra offset from that y on
    // Adds up the shifts that began at or above y. With the entries 35 -> 8 and 60 -> 4, a control
    // from y 40 moves by 8 and one from y 70 by 12.
    auto shiftOf = [&](int y) {
        int s = 0;
        for (const auto& [from, by] : shiftFrom)
            if (y >= from)
                s += by;
        return s;
    };
    for (size_t i = 0; i < controls.size(); ++i) {
        Placed& c = controls[i];
        c.now.y = c.orig.y + shiftOf(c.orig.y);
        // Moving away from one control can push this one onto another that was already checked, so
        // the pass repeats until nothing overlaps. The limit of 64 ends the loop in any case.
        for (int round = 0; round < 64; ++round) {
            bool bMoved = false;
            for (size_t j = 0; j < i; ++j) {
                const Placed& p = controls[j];
                if (!p.now.Intersects(c.now))
                    continue;
                // Beside each other in the layout: to the right; else below.
                const bool bSameRow =
                    std::abs(p.orig.y - c.orig.y) * 2 < std::min(p.orig.height, c.orig.height);
                // Tops 5 and 8 with heights 10 and 15 count as one row, since 3 * 2 = 6 is less
                // than 10. Tops 5 and 12 give 14 and count as two.
                if (bSameRow && p.orig.x < c.orig.x) {
                    c.now.x = p.now.GetRight() + 1 + gap;
                } else {
                    // Example: a control at y 10 grown to height 30 ends at pixel 39. With a gap
                    // of 3, one at y 35 moves by 39 + 1 + 3 - 35 = 8 to y 43, and the entry in
                    // shiftFrom moves the later controls that started at y 35 or lower by the same
                    // 8.
                    const int by = p.now.GetBottom() + 1 + gap - c.now.y;
                    shiftFrom[c.orig.y] += by;
                    c.now.y += by;
                }
                bMoved = true;
            }
            if (!bMoved)
                break;
        }
        c.w->SetSize(c.now);
    }
    // A group box grows around the controls it framed.
    for (Placed& b : boxes) {
        wxRect r = b.orig;
        r.y += shiftOf(b.orig.y);
        // A control belongs to the box when its top left corner lay inside the box at entry, even
        // if it has moved out since. The box keeps at least its old size.
        for (const Placed& c : controls)
            if (b.orig.Contains(c.orig.GetTopLeft())) {
                r.width = std::max(r.width, c.now.GetRight() + gap - r.x + 1);
                r.height = std::max(r.height, c.now.GetBottom() + gap - r.y + 1);
            }
        b.w->SetSize(r);
        // Added to the list so that the client size below covers the boxes too, and a later box
        // can grow around an earlier one it framed.
        controls.push_back({b.w, b.orig, r});
    }
    // Starting from the present size means that the dialog can only grow.
    wxSize client = GetClientSize();
    const wxSize margin = ConvertDialogToPixels(wxSize(5, 5));
    for (const Placed& c : controls) {
        client.x = std::max(client.x, c.now.GetRight() + 1 + margin.x);
        client.y = std::max(client.y, c.now.GetBottom() + 1 + margin.y);
    }
    SetClientSize(client);
}

// ---- Scheme type ----

CSchemeTypeDlg::CSchemeTypeDlg(wxWindow* parent) {
    CreateDialog(parent, "Partorium - Scheme Type", 269, 58);
    auto pos = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int cx, int cy) { return ConvertDialogToPixels(wxSize(cx, cy)); };
    // The hidden first button of the group takes the initial choice, so none of the four kinds
    // appears chosen. OnOK then finds no kind and asks for one.
    m_rbNone = new wxRadioButton(this, wxID_ANY, "", pos(5, 15), size(1, 1), wxRB_GROUP);
    m_rbNone->Hide();
    m_rbKind[0] = new wxRadioButton(this, IDC_KIND_LAYER, "Layer", pos(5, 15), size(33, 10));
    m_rbKind[1] = new wxRadioButton(this, IDC_KIND_LINETYPE, "Linetype", pos(41, 15), size(43, 10));
    m_rbKind[2] = new wxRadioButton(this, IDC_KIND_COLOR, "Color", pos(90, 15), size(39, 10));
    m_rbKind[3] = new wxRadioButton(this, IDC_KIND_BLOCK, "Block", pos(135, 15), size(34, 10));
    m_editName = new wxTextCtrl(this, IDC_SCHEME_NAME, "", pos(5, 39), size(138, 14));
    auto* ok = new wxButton(this, wxID_OK, "OK", pos(214, 5), size(50, 14));
    new wxButton(this, wxID_CANCEL, "Cancel", pos(214, 25), size(50, 14));
    new wxStaticText(this, wxID_ANY, "Select the scheme type:", pos(5, 5), size(77, 8));
    new wxStaticText(this, wxID_ANY, "Name:", pos(5, 29), size(22, 8));
    m_rbNone->SetValue(true);
    ok->SetDefault();
    SetDefaultItem(ok);
    FitControls();
    Centre();
    Bind(wxEVT_BUTTON, &CSchemeTypeDlg::OnOK, this, wxID_OK);
}

// Call after filling the members and before ShowModal. A kind out of range leaves the hidden
// button chosen.
void CSchemeTypeDlg::Init() {
    if (m_nKind >= 0 && m_nKind < kSchemeKindCount)
        m_rbKind[m_nKind]->SetValue(true);
    // A copy takes over the from texts of its source, which have a meaning only for that kind. The
    // disabled buttons still give OnOK their value.
    for (wxRadioButton* rb : m_rbKind)
        rb->Enable(!m_bCopy);
    m_editName->ChangeValue(wxtext::FromBytes(m_strName));
    m_editName->SetFocus();
}

// The kind is read back from the buttons, with -1 for none. The trimmed name is put back into the
// field, so after a refusal the user sees what was tested.
void CSchemeTypeDlg::OnOK(wxCommandEvent&) {
    m_nKind = -1;
    for (int k = 0; k < kSchemeKindCount; ++k)
        if (m_rbKind[k]->GetValue())
            m_nKind = k;
    m_strName = Trim(wxtext::ToBytes(m_editName->GetValue()));
    m_editName->ChangeValue(wxtext::FromBytes(m_strName));
    if (m_nKind < 0 || m_strName.empty()) {
        Message("Not all fields filled in.", "New Scheme");
        return;
    }
    // Letter case is ignored here although the table's keys tell it apart: with "Walls" in
    // m_names, "WALLS" is refused. The caller has to fill m_names, or nothing counts as taken.
    for (const std::string& name : m_names)
        if (strcasecmp(name.c_str(), m_strName.c_str()) == 0) {
            Message("Scheme already defined.", "New Scheme");
            return;
        }
    EndModal(wxID_OK);
}

// ---- New map ----

CNewMapDlg::CNewMapDlg(wxWindow* parent) {
    CreateDialog(parent, "Partorium - New Map", 200, 90);
    auto pos = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int cx, int cy) { return ConvertDialogToPixels(wxSize(cx, cy)); };
    // Combo boxes take the toolkit's height; the dialog units give the list's.
    m_cbFrom = new wxComboBox(this, IDC_FROM, "", pos(5, 15), wxSize(size(67, 0).x, -1), 0, nullptr,
                              wxCB_DROPDOWN);
    m_chkText = new wxCheckBox(this, IDC_TEXT, "Text", pos(25, 30), size(30, 10));
    m_chkDimension = new wxCheckBox(this, IDC_DIMENSION, "Dimension", pos(72, 30), size(49, 10));
    m_cbTo = new wxComboBox(this, IDC_TO, "", pos(5, 56), wxSize(size(135, 0).x, -1), 0, nullptr,
                            wxCB_DROPDOWN);
    m_chkVariable =
        new wxCheckBox(this, IDC_IS_VARIABLE, "Is A Variable", pos(85, 75), size(55, 10));
    auto* ok = new wxButton(this, wxID_OK, "OK", pos(145, 5), size(50, 15));
    new wxButton(this, wxID_CANCEL, "Cancel", pos(145, 25), size(50, 15));
    new wxStaticText(this, wxID_ANY, "From:", pos(5, 5), size(20, 8));
    new wxStaticText(this, wxID_ANY, "To:", pos(5, 45), size(12, 11));
    m_btnColor = new wxButton(this, IDC_COLOR, "Color", pos(86, 15), size(54, 15));
    // Both boxes start disabled; Init enables them only for a linetype scheme whose From text is
    // free.
    m_chkText->Disable();
    m_chkDimension->Disable();
    ok->SetDefault();
    SetDefaultItem(ok);
    // Fitted while the Color button is still visible, so that its place is kept and Init can use
    // its rectangle even for kinds that do not show it.
    FitControls();
    m_btnColor->Hide();
    Centre();

    Bind(wxEVT_BUTTON, &CNewMapDlg::OnOK, this, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseColor(); }, IDC_COLOR);
    m_chkText->Bind(wxEVT_CHECKBOX, &CNewMapDlg::OnTextOrDimension, this);
    m_chkDimension->Bind(wxEVT_CHECKBOX, &CNewMapDlg::OnTextOrDimension, this);
    // An entry of the list is a layer or a known variable: the flag then follows from it.
    m_cbTo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { m_chkVariable->Disable(); });
    // Typed text leaves the choice to the user again. OnOK tells the two cases apart by whether
    // this box is enabled.
    m_cbTo->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_chkVariable->Enable(); });
}

// Call once, after the kind, the texts and the flags are set: the candidates are appended and a
// second call would double them. Variables with a string value come first in the To list, then the
// layers of the drawing.
void CNewMapDlg::Init() {
    for (const LayerVariable& v : kLayerVariables)
        if (HasStringValue(v.variable))
            m_toCandidates.push_back(v.label);
    std::vector<std::string> froms;
    for (const std::string& layer :
         TableNames<AcDbLayerTable, AcDbLayerTableIterator>(&AcDbDatabase::getLayerTable)) {
        m_toCandidates.push_back(layer);
        if (!m_bFixedFrom && m_nKind == kSchemeLayer)
            froms.push_back(layer);
    }
    // BYBLOCK and BYLAYER are left out because they refer to the linetype of the block or layer
    // and name none of their own.
    if (!m_bFixedFrom && m_nKind == kSchemeLinetype)
        for (const std::string& lt : TableNames<AcDbLinetypeTable, AcDbLinetypeTableIterator>(
                 &AcDbDatabase::getLinetypeTable))
            if (!acdbNamesEqual(lt, "BYBLOCK") && !acdbNamesEqual(lt, "BYLAYER"))
                froms.push_back(lt);
    for (const std::string& to : m_toCandidates)
        m_cbTo->Append(wxtext::FromBytes(to));
    for (const std::string& from : froms)
        m_cbFrom->Append(wxtext::FromBytes(from));
    // ChangeValue raises no text event, so filling the fields does not count as typing.
    m_cbFrom->ChangeValue(wxtext::FromBytes(m_strFrom));
    m_cbTo->ChangeValue(wxtext::FromBytes(m_strTo));
    m_chkVariable->SetValue(m_bVariable);
    if (m_bFixedFrom)
        m_cbFrom->Disable();

    const wxRect color = m_btnColor->GetRect();
    auto widenFrom = [&] {
        wxRect r = m_cbFrom->GetRect();
        // In the dialog units of the constructor the From box starts at 5 and the Color button
        // ends at 140, so the width goes from 67 to 135, the same as the To box.
        r.width = std::max(r.width, color.GetRight() + 1 - r.x);
        m_cbFrom->SetSize(r);
    };
    switch (m_nKind) {
    case kSchemeLinetype:
        if (!m_bFixedFrom) {
            m_chkText->Enable();
            m_chkDimension->Enable();
        }
        widenFrom();
        break;
    case kSchemeLayer:
        widenFrom();
        break;
    case kSchemeColor:
        m_btnColor->Show();
        // The From text of a colour scheme comes from the picker, so the box is closed to typing.
        // With a fixed key the picker is closed as well.
        if (m_bFixedFrom)
            m_btnColor->Disable();
        else
            m_cbFrom->Disable();
        break;
    // No candidates are offered for block names, so the From text is typed.
    case kSchemeBlock:
        m_chkText->Disable();
        m_chkDimension->Disable();
        m_chkText->Hide();
        m_chkDimension->Hide();
        break;
    default:
        break;
    }
    // The lists' entries may ask for more room than the empty boxes did.
    FitControls();
    (m_cbFrom->IsEnabled() ? static_cast<wxWindow*>(m_cbFrom) : m_cbTo)->SetFocus();
}

// The ticks select one of the three special keys, both together the combined one, and lock the
// From box so that the key cannot be altered by hand.
void CNewMapDlg::OnTextOrDimension(wxCommandEvent&) {
    m_bText = m_chkText->GetValue();
    m_bDimension = m_chkDimension->GetValue();
    if (!m_bText && !m_bDimension) {
        // Only a text starting with '*' is taken for a special key and cleared; any other From
        // text survives.
        if (wxtext::ToBytes(m_cbFrom->GetValue()).rfind('*', 0) == 0)
            m_cbFrom->ChangeValue("");
        m_cbFrom->Enable();
        return;
    }
    m_cbFrom->ChangeValue(m_bText && m_bDimension ? kKeyTextAndDimensionObjects
                          : m_bText               ? kKeyTextObjects
                                                  : kKeyDimensionObjects);
    m_cbFrom->Disable();
}

void CNewMapDlg::ChooseColor() {
    // Empty or non-numeric text gives 0, which is below 1, so the picker then starts at 7.
    int c = std::atoi(wxtext::ToBytes(m_cbFrom->GetValue()).c_str());
    if (c < 1 || c == 256)
        c = 7;
    // The picker is called by its name as a LISP function. The argument list and the result list
    // are both released here.
    resbuf* args = ads_buildlist(RTSTR, "acad_colordlg", RTSHORT, c, RTNIL, 0);
    resbuf* result = nullptr;
    if (ads_invoke(args, &result) == RTNORM && result != nullptr) {
        if (result->restype == RTSHORT)
            c = result->resval.rint;
        else if (result->restype == RTLONG)
            c = int(result->resval.rlong);
    }
    ads_relrb(args);
    if (result != nullptr)
        ads_relrb(result);
    // Decimal text is the form of key that colour schemes use, such as "7".
    m_cbFrom->ChangeValue(std::to_string(c));
}

// Both texts are put in upper case and trimmed before any check, because the keys of m_maps are
// upper case and are compared exactly. The members hold the result once the dialog has ended with
// OK.
void CNewMapDlg::OnOK(wxCommandEvent&) {
    m_strFrom = Trim(win::ToUpperAscii(wxtext::ToBytes(m_cbFrom->GetValue())));
    m_strTo = Trim(win::ToUpperAscii(wxtext::ToBytes(m_cbTo->GetValue())));
    m_cbFrom->ChangeValue(wxtext::FromBytes(m_strFrom));
    m_cbTo->ChangeValue(wxtext::FromBytes(m_strTo));
    if (m_strFrom.empty()) {
        Message("The 'From' field must not be empty.", "Partorium");
        return;
    }
    // Only OnNewMap fills this list. OnMapActivated leaves it empty, since a map may keep its own
    // From text or replace another map.
    if (std::find(m_existingFroms.begin(), m_existingFroms.end(), m_strFrom) !=
        m_existingFroms.end()) {
        Message("This map already exists.", "Partorium");
        return;
    }
    if (m_strTo.empty()) {
        Message("The 'To' field must not be empty.", "Partorium");
        return;
    }
    if (m_chkVariable->IsEnabled()) {
        m_bVariable = m_chkVariable->GetValue();
    } else {
        // Chosen from the list: a maker's label stands for its variable, a layer for itself.
        m_bVariable = false;
        // The prefix test spares plain layers the search, and labels are compared in upper case
        // because m_strTo already is. The label of S_LYR turns into the target S_LYR with the flag
        // set, while a layer WALLS stays as it is with the flag clear.
        if (m_strTo.rfind("VORN ZEL", 0) == 0)
            for (const LayerVariable& v : kLayerVariables)
                if (win::ToUpperAscii(v.label) == m_strTo) {
                    m_strTo = v.variable;
                    m_bVariable = true;
                    break;
                }
    }
    EndModal(wxID_OK);
}

// ---- The editor ----

CSchemesDlg::CSchemesDlg(wxWindow* parent) {
    CreateDialog(parent, "Partorium - Layer Mapping Schemes", 450, 210);
    auto pos = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int cx, int cy) { return ConvertDialogToPixels(wxSize(cx, cy)); };
    const long listStyle = wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN;
    m_listSchemes = new wxListCtrl(this, IDC_SCHEME_LIST, pos(5, 5), size(150, 180),
                                   listStyle | wxLC_EDIT_LABELS);
    new wxButton(this, IDC_SCHEME_ADD, "Add", pos(5, 190), size(45, 15));
    new wxButton(this, IDC_SCHEME_DELETE, "Delete", pos(55, 190), size(45, 15));
    new wxButton(this, IDC_SCHEME_COPY, "Copy", pos(105, 190), size(45, 14));
    m_listMaps = new wxListCtrl(this, IDC_MAP_LIST, pos(160, 5), size(195, 180), listStyle);
    new wxButton(this, IDC_MAP_NEW, "New", pos(250, 190), size(50, 15));
    new wxButton(this, IDC_MAP_DELETE, "Delete", pos(305, 190), size(50, 15));
    new wxStaticBox(this, wxID_ANY, "Unknowns?", pos(360, 95), size(85, 40));
    m_rbIgnore = new wxRadioButton(this, IDC_UNKNOWN_IGNORE, "Ignore", pos(365, 105), size(76, 10),
                                   wxRB_GROUP);
    m_rbAsk =
        new wxRadioButton(this, IDC_UNKNOWN_ASK, "Ask for new map", pos(365, 120), size(76, 10));
    m_rbDefault =
        new wxRadioButton(this, IDC_UNKNOWN_DEFAULT, "Default to:", pos(365, 135), size(76, 10));
    m_editUnknown = new wxTextCtrl(this, IDC_UNKNOWN_VALUE, "", pos(370, 150), size(71, 15));
    m_chkIsVariable =
        new wxCheckBox(this, IDC_UNKNOWN_IS_VARIABLE, "Is Variable", pos(370, 170), size(71, 10));
    auto* close = new wxButton(this, wxID_OK, "Close", pos(395, 5), size(50, 15));
    m_chkByLayer =
        new wxCheckBox(this, IDC_IS_VARIABLE, "Set default to ByLayer", pos(360, 80), size(85, 10));
    close->SetDefault();
    SetDefaultItem(close);
    // Fitted while the controls for the default value are still visible, so the first positions
    // allow for them. The fitting at the first showing passes over them, as they are hidden by
    // then.
    FitControls();
    // "Default to" comes only from the file; the editor keeps it but does not offer it.
    m_rbDefault->Hide();
    m_editUnknown->Hide();
    m_chkIsVariable->Hide();
    m_editUnknown->Disable();
    m_chkIsVariable->Disable();
    Centre();

    for (wxListCtrl* list : {m_listSchemes, m_listMaps}) {
        // A client width of 300 gives two columns of 140 and leaves 20 free.
        const int w = list->GetClientSize().x / 2 - 10;
        list->AppendColumn(list == m_listSchemes ? "Scheme" : "From", wxLIST_FORMAT_LEFT, w);
        list->AppendColumn(list == m_listSchemes ? "Type" : "To", wxLIST_FORMAT_LEFT, w);
    }

    Bind(wxEVT_BUTTON, &CSchemesDlg::OnAdd, this, IDC_SCHEME_ADD);
    Bind(wxEVT_BUTTON, &CSchemesDlg::OnDeleteScheme, this, IDC_SCHEME_DELETE);
    Bind(wxEVT_BUTTON, &CSchemesDlg::OnCopy, this, IDC_SCHEME_COPY);
    Bind(wxEVT_BUTTON, &CSchemesDlg::OnNewMap, this, IDC_MAP_NEW);
    Bind(wxEVT_BUTTON, &CSchemesDlg::OnDeleteMap, this, IDC_MAP_DELETE);
    Bind(wxEVT_BUTTON, &CSchemesDlg::OnClose, this, wxID_OK);
    // Bound before the rows are filled, because selecting the folder's scheme at the end of this
    // constructor relies on this handler to show its maps.
    m_listSchemes->Bind(wxEVT_LIST_ITEM_SELECTED, &CSchemesDlg::OnSchemeSelected, this);
    m_listSchemes->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CSchemesDlg::OnSchemeActivated, this);
    m_listMaps->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CSchemesDlg::OnMapActivated, this);
    // A label edit is allowed to start but never changes the name.
    m_listSchemes->Bind(wxEVT_LIST_END_LABEL_EDIT, [](wxListEvent& e) { e.Veto(); });
    m_rbIgnore->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableUnknownValue(false); });
    m_rbAsk->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableUnknownValue(false); });
    m_rbDefault->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableUnknownValue(true); });
    // Escape closes without storing the controls, as does the close box.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE)
            EndModal(wxID_CANCEL);
        else
            e.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });

    // Cleared before any row can be selected. Otherwise ShowScheme would first store the initial
    // state of the controls into a scheme left from before.
    g_pEditedScheme = nullptr;
    for (const auto& [name, scheme] : *g_schemes)
        AddSchemeRow(name, *scheme);
    if (Directory* d = g_pCurrentDirectory)
        for (long i = 0; i < m_listSchemes->GetItemCount(); ++i)
            if (wxtext::ToBytes(m_listSchemes->GetItemText(i)) == d->m_strScheme) {
                // The name has to match in letter case as well, as it does for FindScheme. When no
                // row matches, nothing is selected and the map buttons do nothing.
                m_listSchemes->SetItemState(i, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                break;
            }
}

// Finds the place by a comparison without letter case; equal texts go after those present. With
// "A" and "C" in the list, "b" goes to row 1. The row is returned so that the caller can fill the
// second column.
long CSchemesDlg::InsertSorted(wxListCtrl* list, const std::string& text) {
    long at = 0;
    while (at < list->GetItemCount() &&
           strcasecmp(wxtext::ToBytes(list->GetItemText(at)).c_str(), text.c_str()) <= 0)
        ++at;
    return list->InsertItem(at, wxtext::FromBytes(text));
}

long CSchemesDlg::AddSchemeRow(const std::string& name, const LayerScheme& scheme) {
    const long row = InsertSorted(m_listSchemes, name);
    m_listSchemes->SetItem(row, 1, SchemeKindLabel(scheme.m_nKind));
    return row;
}

// Needs an edited scheme that already holds the map, because the target text is looked up there.
void CSchemesDlg::AddMapRow(const std::string& from) {
    const long row = InsertSorted(m_listMaps, from);
    m_listMaps->SetItem(row, 1, MapTargetText(*g_pEditedScheme, from));
}

void CSchemesDlg::EnableUnknownValue(bool bEnable) {
    m_editUnknown->Enable(bEnable);
    m_chkIsVariable->Enable(bEnable);
}

// Writes the option controls into the edited scheme and does nothing when there is none. It has to
// run before g_pEditedScheme moves on, or the changes would be lost or land in the wrong scheme.
void CSchemesDlg::StoreControls() {
    LayerScheme* s = g_pEditedScheme;
    if (s == nullptr)
        return;
    s->m_bDefaultToByLayer = m_chkByLayer->GetValue();
    s->m_strUnknownValue = wxtext::ToBytes(m_editUnknown->GetValue());
    s->m_bUnknownIsVariable = m_chkIsVariable->GetValue();
    // The hidden "Default to" button takes part too: ShowScheme sets it for such a scheme, so the
    // policy kUnknownSpecific survives viewing and closing.
    if (m_rbIgnore->GetValue())
        s->m_nUnknownPolicy = kUnknownIgnore;
    else if (m_rbAsk->GetValue())
        s->m_nUnknownPolicy = kUnknownAsk;
    else if (m_rbDefault->GetValue())
        s->m_nUnknownPolicy = kUnknownSpecific;
}

// The order matters: the controls still belong to the old scheme, so they are stored before the
// pointer changes and before they are loaded anew. An unknown name leaves the map list empty and
// no scheme being edited.
void CSchemesDlg::ShowScheme(const std::string& name) {
    StoreControls();
    m_listMaps->DeleteAllItems();
    g_pEditedScheme = FindScheme(name);
    LayerScheme* s = g_pEditedScheme;
    if (s == nullptr)
        return;
    for (const auto& entry : s->m_maps)
        AddMapRow(entry.first);
    switch (s->m_nUnknownPolicy) {
    case kUnknownAsk:
        m_rbAsk->SetValue(true);
        break;
    case kUnknownSpecific:
        m_rbDefault->SetValue(true);
        break;
    default:
        m_rbIgnore->SetValue(true);
        break;
    }
    EnableUnknownValue(s->m_nUnknownPolicy == kUnknownSpecific);
    m_editUnknown->ChangeValue(wxtext::FromBytes(s->m_strUnknownValue));
    m_chkIsVariable->SetValue(s->m_bUnknownIsVariable != 0);
    const bool bBlock = s->m_nKind == kSchemeBlock;
    // A block scheme shows the box clear and disabled, so the next StoreControls sets its
    // m_bDefaultToByLayer to 0.
    m_chkByLayer->SetValue(!bBlock && s->m_bDefaultToByLayer);
    m_chkByLayer->Enable(!bBlock);
}

// The text of the row is the key into the table, so it must stay exactly the scheme's name; this
// is why label edits are vetoed.
void CSchemesDlg::OnSchemeSelected(wxListEvent& event) {
    ShowScheme(wxtext::ToBytes(m_listSchemes->GetItemText(event.GetIndex())));
}

// Activating a row also assigns that scheme to the current folder, if there is one, and then
// closes the editor as Close does.
void CSchemesDlg::OnSchemeActivated(wxListEvent& event) {
    if (Directory* d = g_pCurrentDirectory)
        d->m_strScheme = wxtext::ToBytes(m_listSchemes->GetItemText(event.GetIndex()));
    StoreControls();
    EndModal(wxID_OK);
}

void CSchemesDlg::OnAdd(wxCommandEvent&) {
    CSchemeTypeDlg dlg(this);
    for (const auto& entry : *g_schemes)
        dlg.m_names.push_back(entry.first);
    dlg.Init();
    if (dlg.ShowModal() != wxID_OK)
        return;
    auto scheme = std::make_unique<LayerScheme>();
    scheme->m_nKind = dlg.m_nKind;
    // The reference is to the object owned by the table's pointer, so it stays valid when further
    // schemes are added.
    const LayerScheme& added = *((*g_schemes)[dlg.m_strName] = std::move(scheme));
    const long row = AddSchemeRow(dlg.m_strName, added);
    // Selecting the row runs OnSchemeSelected, which stores the controls into the previous scheme
    // before it shows the new one.
    m_listSchemes->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// The neighbour is selected first, while the doomed scheme still exists, because that selection
// stores the controls into it. The table entry goes last; erasing it earlier would leave
// g_pEditedScheme pointing at freed memory.
void CSchemesDlg::OnDeleteScheme(wxCommandEvent&) {
    const long row = m_listSchemes->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return;
    const std::string name = wxtext::ToBytes(m_listSchemes->GetItemText(row));
    // The row above is preferred. For row 0 it is row 1, which becomes row 0 after the deletion; a
    // single row gives -1 and the map list is emptied instead.
    const long next = row > 0 ? row - 1 : m_listSchemes->GetItemCount() >= 2 ? 1 : -1;
    if (next >= 0) {
        m_listSchemes->SetItemState(next, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    } else {
        m_listMaps->DeleteAllItems();
        g_pEditedScheme = nullptr;
    }
    m_listSchemes->DeleteItem(row);
    // Covers the case that the selection did not move the pointer away from the scheme about to be
    // erased.
    if (g_pEditedScheme == FindScheme(name))
        g_pEditedScheme = nullptr;
    g_schemes->erase(name);
}

void CSchemesDlg::OnCopy(wxCommandEvent&) {
    const long row = m_listSchemes->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || g_pEditedScheme == nullptr)
        return;
    // Brings option changes that are still only in the controls into the source, so that the copy
    // has them as well.
    StoreControls();
    CSchemeTypeDlg dlg(this);
    dlg.m_bCopy = true;
    dlg.m_nKind = g_pEditedScheme->m_nKind;
    // The table holds one scheme per name, and the file one section per name in any letter
    // case: a copy under a taken name would replace (or lose) a scheme.
    for (const auto& entry : *g_schemes)
        dlg.m_names.push_back(entry.first);
    dlg.Init();
    if (dlg.ShowModal() != wxID_OK)
        return;
    // The copy has its own maps and variable flags, so editing one scheme leaves the other alone.
    auto copy = std::make_unique<LayerScheme>(*g_pEditedScheme);
    copy->m_nKind = dlg.m_nKind;
    const LayerScheme& added = *((*g_schemes)[dlg.m_strName] = std::move(copy));
    const long nRow = AddSchemeRow(dlg.m_strName, added);
    m_listSchemes->SetItemState(nRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// The present from texts go to the dialog, which refuses a duplicate, so the map added here
// replaces none and one new row is enough.
void CSchemesDlg::OnNewMap(wxCommandEvent&) {
    LayerScheme* s = g_pEditedScheme;
    if (s == nullptr)
        return;
    CNewMapDlg dlg(this);
    dlg.m_nKind = s->m_nKind;
    for (const auto& entry : s->m_maps)
        dlg.m_existingFroms.push_back(entry.first);
    dlg.Init();
    if (dlg.ShowModal() != wxID_OK)
        return;
    s->m_maps[dlg.m_strFrom] = dlg.m_strTo;
    // The flag is set or removed together with the map. A flag left over would make LookupTarget
    // take a layer name for a variable.
    if (dlg.m_bVariable)
        s->m_variables[dlg.m_strFrom] = true;
    else
        s->m_variables.erase(dlg.m_strFrom);
    AddMapRow(dlg.m_strFrom);
}

void CSchemesDlg::OnDeleteMap(wxCommandEvent&) {
    const long row = m_listMaps->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || g_pEditedScheme == nullptr)
        return;
    const std::string from = wxtext::ToBytes(m_listMaps->GetItemText(row));
    // Both maps lose the key, so that a later map with the same from text does not inherit an old
    // variable flag.
    g_pEditedScheme->m_maps.erase(from);
    g_pEditedScheme->m_variables.erase(from);
    m_listMaps->DeleteItem(row);
    // Worked out after the row is gone: deleting row 2 of 3 selects row 1, and deleting row 0
    // selects the row that moved up. In an empty list 0 < 0 fails and nothing is selected.
    const long next = row > 0 ? row - 1 : 0;
    if (next < m_listMaps->GetItemCount())
        m_listMaps->SetItemState(next, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// Edits a copy of the map's texts in the dialog, so Cancel leaves the scheme untouched.
void CSchemesDlg::OnMapActivated(wxListEvent& event) {
    LayerScheme* s = g_pEditedScheme;
    if (s == nullptr)
        return;
    const std::string from = wxtext::ToBytes(m_listMaps->GetItemText(event.GetIndex()));
    CNewMapDlg dlg(this);
    dlg.m_nKind = s->m_nKind;
    dlg.m_strFrom = from;
    dlg.m_strTo = s->m_maps.count(from) ? s->m_maps[from] : std::string();
    dlg.m_bVariable = s->m_variables.count(from) != 0;
    dlg.Init();
    if (dlg.ShowModal() != wxID_OK)
        return;
    // A map given another from text moves there (replacing a map of that text), so that
    // the list shows every map the scheme holds.
    if (dlg.m_strFrom != from) {
        s->m_maps.erase(from);
        s->m_variables.erase(from);
    }
    s->m_maps[dlg.m_strFrom] = dlg.m_strTo;
    if (dlg.m_bVariable)
        s->m_variables[dlg.m_strFrom] = true;
    else
        s->m_variables.erase(dlg.m_strFrom);
    // The list is rebuilt as a whole because an edit can change a row's place or remove a second
    // row. The edited map is then found again by its text and selected.
    m_listMaps->DeleteAllItems();
    for (const auto& entry : s->m_maps)
        AddMapRow(entry.first);
    for (long i = 0; i < m_listMaps->GetItemCount(); ++i)
        if (wxtext::ToBytes(m_listMaps->GetItemText(i)) == dlg.m_strFrom)
            m_listMaps->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Unlike Escape and the close box, Close stores the option controls of the scheme on show. Changes
// already made to maps or to the table remain in either case.
void CSchemesDlg::OnClose(wxCommandEvent&) {
    StoreControls();
    EndModal(wxID_OK);
}

// The pointer is cleared after the dialog, so that it does not keep aiming at a scheme the table
// may drop later.
void RunSchemesDialog(wxWindow* parent) {
    CSchemesDlg dlg(parent);
    dlg.ShowModal();
    g_pEditedScheme = nullptr;
}
