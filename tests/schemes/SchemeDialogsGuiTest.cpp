// The scheme editor's three dialogs on the X server, driven through their controls while
// their modal loops run; and the New Map dialog opened by an insert that meets an unknown key.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cad/Host.h"
#include "platform/cad/Lisp.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwgdb/DwgWriter.h"
#include "platform/dwgdb/DwgWriterBuild.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"
#include "src/library/Directory.h"
#include "src/module/ModuleGlobals.h"
#include "src/schemes/ApplyScheme.h"
#include "src/schemes/Schemes.h"
#include "src/schemes/dialogs/NewMapPrompt.h"
#include "src/schemes/dialogs/SchemeDialogs.h"
#include "src/ui/LibraryDlg.h"
#include "tests/support/WxTest.h"

namespace fs = std::filesystem;

namespace {

void PumpFor(int ms) {
    ptest::PumpFor(std::chrono::milliseconds(ms));
}

// Returns when the control's handlers have run. A click that opens a modal dialog therefore comes
// back after that dialog has closed, so the script for it has to be queued with InNextModal
// beforehand.
void Click(wxWindow* control) {
    ASSERT_NE(control, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

// SetValue changes the box without sending an event, so the event follows by hand; its int carries
// the new state for handlers that ask the event instead of the box.
void Check(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on);
    box->GetEventHandler()->ProcessEvent(event);
}

void ChooseRadio(wxRadioButton* rb) {
    rb->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, rb->GetId());
    event.SetEventObject(rb);
    rb->GetEventHandler()->ProcessEvent(event);
}

// Picks an entry of a combo box's list, as the user does (the text then the choice).
void PickEntry(wxComboBox* cb, const std::string& text) {
    const int n = cb->FindString(text, true);
    ASSERT_NE(n, wxNOT_FOUND) << text;
    // SetSelection sends nothing itself; the handler that gets the event below already finds the
    // new text in the field.
    cb->SetSelection(n);
    wxCommandEvent choice(wxEVT_COMBOBOX, cb->GetId());
    choice.SetEventObject(cb);
    choice.SetInt(n);
    cb->GetEventHandler()->ProcessEvent(choice);
}

// Types into a combo box's edit field.
void TypeInto(wxComboBox* cb, const std::string& text) {
    cb->SetValue(text); // sends the text event, as typing does
}

// No event is built here, unlike in Check: the list control reports a changed selection by itself,
// and the editor follows it to that row.
void SelectRow(wxListCtrl* list, long row) {
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// The row travels in the event alone; the selection stays where it was.
void Activate(wxListCtrl* list, long row) {
    wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    event.SetEventObject(list);
    event.m_itemIndex = row;
    list->GetEventHandler()->ProcessEvent(event);
}

// Compares the first column exactly, case included, and gives -1 when no row matches.
long RowOf(wxListCtrl* list, const std::string& text) {
    for (long i = 0; i < list->GetItemCount(); ++i)
        if (FromWx(list->GetItemText(i)) == text)
            return i;
    return -1;
}

std::vector<std::pair<std::string, std::string>> Rows(wxListCtrl* list) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (long i = 0; i < list->GetItemCount(); ++i)
        rows.emplace_back(FromWx(list->GetItemText(i, 0)), FromWx(list->GetItemText(i, 1)));
    return rows;
}

// Runs fn on the next modal dialog of type T once it is up (inside its modal loop); the
// call may come before the dialog is, so it looks again for a while.
template <class T> void InNextModal(std::function<void(T&)> fn, int nTries = 200) {
    // Queued, so it runs later from an event loop, normally that of the dialog the caller opens
    // next. fn is captured by copy because this function has returned by then; the test's locals
    // that fn refers to must still be alive.
    wxTheApp->CallAfter([fn, nTries] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<T*>(w); d && d->IsModal() && d->IsShown()) {
                PumpFor(40);
                fn(*d);
                // A script that leaves the dialog open, or stops early at a failed ASSERT, would
                // keep ShowModal from returning; cancelling here lets the test go on.
                if (d->IsModal())
                    d->EndModal(wxID_CANCEL);
                return;
            }
        // With the default of 200 tries and 10 ms between them, the search lasts about two seconds
        // before it counts as a failure.
        if (nTries == 0) {
            ADD_FAILURE() << "no such modal dialog";
            return;
        }
        // Again from a timer: a pass over the pending events would take a new call at once.
        auto* timer = new wxTimer();
        // The running lambda and its captures belong to the timer's binding, so the timer can't be
        // deleted in here; the delete is queued until the handler has returned.
        timer->Bind(wxEVT_TIMER, [timer, fn, nTries](wxTimerEvent&) {
            InNextModal<T>(fn, nTries - 1);
            timer->Stop();
            wxTheApp->CallAfter([timer] { delete timer; });
        });
        timer->StartOnce(10);
    });
}

// Saves the dialog's pixels as a PNG when PT_SCREENSHOT_DIR names a folder.
void Screenshot(wxDialog& d, const char* name) {
    const char* dir = std::getenv("PT_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == '\0')
        return;
    // The picture is cut from the root window, so a window lying over the dialog would be in it;
    // the wait leaves time for the repaint.
    d.Raise();
    PumpFor(300);
    const wxRect r = d.GetScreenRect();
    // The crop has the form WxH+X+Y: a 400 by 300 dialog at (10, 20) gives 400x300+10+20.
    const std::string cmd = "import -window root -crop " + std::to_string(r.width) + "x" +
                            std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                            std::to_string(r.y) + " " + std::string(dir) + "/" + name + ".png";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// No control lies over another or is cut by the dialog's edge.
void ExpectLaidOut(wxDialog& d) {
    std::vector<wxWindow*> shown;
    // Static boxes are left out because they are drawn around other controls and would count as
    // overlapping them.
    for (wxWindow* c : d.GetChildren())
        if (c->IsShown() && !c->IsKindOf(wxCLASSINFO(wxStaticBox)))
            shown.push_back(c);
    const wxSize client = d.GetClientSize();
    for (size_t i = 0; i < shown.size(); ++i) {
        const wxRect a = shown[i]->GetRect();
        EXPECT_GE(a.width, shown[i]->GetBestSize().x) << FromWx(shown[i]->GetLabel());
        // GetRight is the last pixel inside the control: x 10 and width 90 give 99. Child
        // positions count from the client area's corner, so they compare directly with its size.
        EXPECT_LE(a.GetRight(), client.x) << FromWx(shown[i]->GetLabel());
        EXPECT_LE(a.GetBottom(), client.y) << FromWx(shown[i]->GetLabel());
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(a.Intersects(shown[j]->GetRect()))
                << FromWx(shown[i]->GetLabel()) << " / " << FromWx(shown[j]->GetLabel());
    }
}

// Gives each test a first drawing and its own module globals, and puts recorders in place of the
// message box and the colour dialog. The real ones would wait for a user; these answer at once,
// and the tests read from the fields what was asked.
class SchemeDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        cad::HostOptions options;
        options.gui = false;
        cad::InitHost(options);
        cad::StartFirstDrawing();
        cad::SwitchDrawing({});
        ConstructModuleGlobals();
        win::MarkUiThread();
        win::SetMessageBoxHandler(
            [this](win::HWND, const std::string& text, const std::string& caption, win::UINT) {
                messages.push_back(caption + ": " + text);
                return win::IDOK;
            });
        cad::SetColorDialogHandler([this](int colour, bool) {
            colourAsked.push_back(colour);
            return colourAnswer;
        });
    }
    // Both handlers capture this, so they are taken out before the fixture is destroyed. The LISP
    // symbols are reset so that a variable set in one test isn't seen by the next.
    void TearDown() override {
        cad::SetColorDialogHandler(nullptr);
        win::SetMessageBoxHandler(nullptr);
        cad::LispResetSymbols();
        DestroyModuleGlobals();
    }

    // Replaces a scheme stored under exactly this name. The table holds each scheme by pointer, so
    // the returned reference survives the adding of others and ends when this scheme is deleted or
    // replaced.
    LayerScheme& AddScheme(const std::string& name, int32_t nKind,
                           std::map<std::string, std::string> maps = {}) {
        auto& s = (*g_schemes)[name];
        s = std::make_unique<LayerScheme>();
        s->m_nKind = nKind;
        s->m_maps = std::move(maps);
        return *s;
    }

    // Opens the editor and runs script inside its modal loop; returns its result.
    int RunEditor(const std::function<void(CSchemesDlg&)>& script) {
        int result = -1;
        // Queued before the dialog exists and run by ShowModal's loop, while this function and its
        // captured locals are still there.
        wxTheApp->CallAfter([&] {
            PumpFor(40);
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<CSchemesDlg*>(w); d && d->IsModal()) {
                    script(*d);
                    // A script that doesn't close the editor ends up here, and RunEditor then
                    // returns wxID_CANCEL.
                    if (d->IsModal())
                        d->EndModal(wxID_CANCEL);
                    return;
                }
            ADD_FAILURE() << "the editor is not up";
        });
        CSchemesDlg dlg(nullptr);
        result = dlg.ShowModal();
        return result;
    }

    std::vector<std::string> messages;
    std::vector<int> colourAsked;
    int colourAnswer = -1;
};

// The type dialog stays open on a refusal, so one script can try a bad name and then a good one.
TEST_F(SchemeDialogsTest, AddRefusesATakenNameInAnyCaseAndAKindlessScheme) {
    AddScheme("WALLS", kSchemeLayer);
    RunEditor([&](CSchemesDlg& dlg) {
        ExpectLaidOut(dlg);
        InNextModal<CSchemeTypeDlg>([&](CSchemeTypeDlg& type) {
            ExpectLaidOut(type);
            Screenshot(type, "scheme-type");
            // Trimmed and compared without case, this is the existing WALLS, so OK is refused.
            type.m_editName->SetValue("  walls ");
            ChooseRadio(type.m_rbKind[kSchemeLinetype]);
            Click(type.FindWindow(wxID_OK));
            EXPECT_TRUE(type.IsModal());
            EXPECT_EQ(FromWx(type.m_editName->GetValue()), "walls") << "shown trimmed";
            type.m_editName->SetValue("Pipes");
            Click(type.FindWindow(wxID_OK));
            EXPECT_FALSE(type.IsModal());
        });
        Click(dlg.FindWindow(1052));
        EXPECT_EQ(messages, (std::vector<std::string>{"New Scheme: Scheme already defined."}));
        ASSERT_NE(FindScheme("Pipes"), nullptr);
        EXPECT_EQ(FindScheme("Pipes")->m_nKind, kSchemeLinetype);
        EXPECT_TRUE(FindScheme("Pipes")->m_bDefaultToByLayer);
        EXPECT_EQ(Rows(dlg.m_listSchemes),
                  (std::vector<std::pair<std::string, std::string>>{{"Pipes", "Linetype->Layer"},
                                                                    {"WALLS", "Layer->Layer"}}));
        EXPECT_EQ(g_pEditedScheme, FindScheme("Pipes")) << "the new row is selected";

        messages.clear();
        // No kind is chosen this time. OK is refused, the script ends with the dialog still open,
        // and InNextModal cancels it, so no scheme is added.
        InNextModal<CSchemeTypeDlg>([&](CSchemeTypeDlg& type) {
            type.m_editName->SetValue("Kindless");
            Click(type.FindWindow(wxID_OK));
            EXPECT_TRUE(type.IsModal());
        });
        Click(dlg.FindWindow(1052));
        EXPECT_EQ(messages, (std::vector<std::string>{"New Scheme: Not all fields filled in."}));
        EXPECT_EQ(FindScheme("Kindless"), nullptr);
    });
}

// Checks the table as well as the list: a variable map is stored as a bare name plus a flag in
// m_variables, and shown with a "Variable: " prefix.
TEST_F(SchemeDialogsTest, NewMapsFromTheListsAndTypedVariablesAndTheirMessages) {
    cad::LispValue v;
    v.kind = cad::LispValue::Kind::Str;
    v.s = "HID";
    // The variable needs a value for its label to be offered in the To list; the map made below
    // stores the variable's name, not HID.
    cad::LispSetSymbol("VORN_H_LYR", v);
    AddScheme("Arch", kSchemeLayer, {{"DOORS", "A-DOOR"}});
    Directory d;
    d.m_strScheme = "Arch";
    g_pCurrentDirectory = &d;
    RunEditor([&](CSchemesDlg& dlg) {
        ASSERT_EQ(g_pEditedScheme, FindScheme("Arch")) << "the folder's scheme is selected";
        // A taken from text (after upper-casing), then the maker's label from the list.
        InNextModal<CNewMapDlg>([&](CNewMapDlg& map) {
            ExpectLaidOut(map);
            Screenshot(map, "new-map");
            EXPECT_EQ(map.m_cbTo->GetString(0), "VORN ZEL3 Hidden Layer") << "set variables only";
            EXPECT_NE(map.m_cbFrom->FindString("0"), wxNOT_FOUND) << "layers as From";
            TypeInto(map.m_cbFrom, "doors ");
            PickEntry(map.m_cbTo, "VORN ZEL3 Hidden Layer");
            EXPECT_FALSE(map.m_chkVariable->IsEnabled());
            Click(map.FindWindow(wxID_OK));
            EXPECT_TRUE(map.IsModal());
            // To still holds the entry picked before, so the empty From field alone causes this
            // refusal.
            TypeInto(map.m_cbFrom, "");
            Click(map.FindWindow(wxID_OK));
            TypeInto(map.m_cbFrom, "hidden");
            map.m_cbTo->ChangeValue("");
            Click(map.FindWindow(wxID_OK));
            EXPECT_TRUE(map.IsModal());
            PickEntry(map.m_cbTo, "VORN ZEL3 Hidden Layer");
            Click(map.FindWindow(wxID_OK));
        });
        Click(dlg.FindWindow(1064));
        EXPECT_EQ(messages,
                  (std::vector<std::string>{"Partorium: This map already exists.",
                                            "Partorium: The 'From' field must not be empty.",
                                            "Partorium: The 'To' field must not be empty."}));
        const LayerScheme& s = *FindScheme("Arch");
        // The picked label has been turned into the name of its variable, and the typed "hidden"
        // into an upper-case key.
        EXPECT_EQ(s.m_maps.at("HIDDEN"), "VORN_H_LYR");
        EXPECT_EQ(s.m_variables.count("HIDDEN"), 1u);

        // Typed, with the check box: a variable of the user's own.
        InNextModal<CNewMapDlg>([&](CNewMapDlg& map) {
            TypeInto(map.m_cbFrom, "walls");
            TypeInto(map.m_cbTo, "mylayer");
            EXPECT_TRUE(map.m_chkVariable->IsEnabled());
            Check(map.m_chkVariable, true);
            Click(map.FindWindow(wxID_OK));
        });
        Click(dlg.FindWindow(1064));
        EXPECT_EQ(Rows(dlg.m_listMaps), (std::vector<std::pair<std::string, std::string>>{
                                            {"DOORS", "A-DOOR"},
                                            {"HIDDEN", "Variable: VORN_H_LYR"},
                                            {"WALLS", "Variable: MYLAYER"}}));

        // Deleting the variable map and adding a plain one of the same from text.
        SelectRow(dlg.m_listMaps, RowOf(dlg.m_listMaps, "WALLS"));
        Click(dlg.FindWindow(1065));
        InNextModal<CNewMapDlg>([&](CNewMapDlg& map) {
            TypeInto(map.m_cbFrom, "WALLS");
            TypeInto(map.m_cbTo, "A-WALL");
            Click(map.FindWindow(wxID_OK));
        });
        Click(dlg.FindWindow(1064));
        EXPECT_EQ(s.m_maps.at("WALLS"), "A-WALL");
        // The flag has to go together with the deleted map. If it stayed, a lookup would take
        // A-WALL for the name of a variable.
        EXPECT_EQ(s.m_variables.count("WALLS"), 0u);
        EXPECT_EQ(Rows(dlg.m_listMaps).back(),
                  (std::pair<std::string, std::string>{"WALLS", "A-WALL"}));
        Screenshot(dlg, "schemes-editor");
    });
    // d ends with the test, so the global must not keep its address.
    g_pCurrentDirectory = nullptr;
}

TEST_F(SchemeDialogsTest, TextAndDimensionChecksAndTheColourButtonSetTheFromText) {
    AddScheme("Lines", kSchemeLinetype);
    AddScheme("Colours", kSchemeColor);
    RunEditor([&](CSchemesDlg& dlg) {
        // A new map goes to the selected scheme, and that scheme's kind decides what the dialog
        // offers.
        SelectRow(dlg.m_listSchemes, RowOf(dlg.m_listSchemes, "Lines"));
        InNextModal<CNewMapDlg>([&](CNewMapDlg& map) {
            EXPECT_NE(map.m_cbFrom->FindString("CONTINUOUS"), wxNOT_FOUND);
            EXPECT_EQ(map.m_cbFrom->FindString("BYLAYER"), wxNOT_FOUND);
            EXPECT_TRUE(map.m_chkText->IsEnabled());
            // The two boxes together write the From text: text, both, dimension, and then none in
            // this sequence. The field is locked while either is checked and comes back empty when
            // both are off.
            Check(map.m_chkText, true);
            EXPECT_EQ(FromWx(map.m_cbFrom->GetValue()), "*TEXT OBJECTS");
            Check(map.m_chkDimension, true);
            EXPECT_EQ(FromWx(map.m_cbFrom->GetValue()), "*TEXT AND DIMENSION OBJECTS");
            EXPECT_FALSE(map.m_cbFrom->IsEnabled());
            Check(map.m_chkText, false);
            EXPECT_EQ(FromWx(map.m_cbFrom->GetValue()), "*DIMENSION OBJECTS");
            Check(map.m_chkDimension, false);
            EXPECT_EQ(FromWx(map.m_cbFrom->GetValue()), "");
            EXPECT_TRUE(map.m_cbFrom->IsEnabled());
        });
        Click(dlg.FindWindow(1064));

        SelectRow(dlg.m_listSchemes, RowOf(dlg.m_listSchemes, "Colours"));
        InNextModal<CNewMapDlg>([&](CNewMapDlg& map) {
            EXPECT_TRUE(map.m_btnColor->IsShown());
            EXPECT_FALSE(map.m_cbFrom->IsEnabled()) << "the colour comes from the button";
            ExpectLaidOut(map);
            // The field's text decides the start colour: empty, 256 and 0 start at 7, while 12
            // starts at 12.
            for (const char* from : {"", "256", "0", "12"}) {
                // Set anew in each round, because a cancelled round writes its start colour into
                // the field.
                map.m_cbFrom->ChangeValue(from);
                colourAnswer = -1; // cancelled: the start colour is written back
                map.ChooseColor();
            }
            EXPECT_EQ(colourAsked, (std::vector<int>{7, 7, 7, 12}));
            colourAnswer = 30;
            Click(map.m_btnColor);
            EXPECT_EQ(FromWx(map.m_cbFrom->GetValue()), "30");
            TypeInto(map.m_cbTo, "red-items");
            Click(map.FindWindow(wxID_OK));
        });
        Click(dlg.FindWindow(1064));
        EXPECT_EQ(FindScheme("Colours")->m_maps.at("30"), "RED-ITEMS");
    });
}

TEST_F(SchemeDialogsTest, DeletingCopyingAndClosingKeepTheTableAndTheControlsInStep) {
    LayerScheme& only = AddScheme("Only", kSchemeBlock, {{"DOOR", "A-DOOR"}});
    // Set directly in the scheme, since the editor doesn't show this policy; the checks below
    // prove that cancelling and copying don't lose it.
    only.m_nUnknownPolicy = kUnknownSpecific;
    only.m_strUnknownValue = "KEPT";
    Directory d;
    d.m_strScheme = "Only";
    g_pCurrentDirectory = &d;
    EXPECT_EQ(RunEditor([&](CSchemesDlg& dlg) {
                  EXPECT_FALSE(dlg.m_chkByLayer->IsEnabled()) << "block-name schemes";
                  EXPECT_FALSE(dlg.m_chkByLayer->GetValue());
                  // Escape: nothing of the controls is stored.
                  ChooseRadio(dlg.m_rbAsk);
                  // A char hook event is offered to the dialog before the focused control handles
                  // the key; the list is named as its object, as if it had the focus.
                  wxKeyEvent escape(wxEVT_CHAR_HOOK);
                  escape.m_keyCode = WXK_ESCAPE;
                  escape.SetEventObject(dlg.m_listSchemes);
                  dlg.GetEventHandler()->ProcessEvent(escape);
              }),
              wxID_CANCEL);
    EXPECT_EQ(only.m_nUnknownPolicy, kUnknownSpecific) << "kept, though the editor hides it";
    EXPECT_EQ(only.m_strUnknownValue, "KEPT");

    RunEditor([&](CSchemesDlg& dlg) {
        // A copy under a taken name is refused; under a new one it carries everything.
        InNextModal<CSchemeTypeDlg>([&](CSchemeTypeDlg& type) {
            EXPECT_FALSE(type.m_rbKind[kSchemeBlock]->IsEnabled());
            EXPECT_TRUE(type.m_rbKind[kSchemeBlock]->GetValue());
            type.m_editName->SetValue("ONLY");
            Click(type.FindWindow(wxID_OK));
            EXPECT_TRUE(type.IsModal());
            type.m_editName->SetValue("Copy");
            Click(type.FindWindow(wxID_OK));
        });
        Click(dlg.FindWindow(1079));
        ASSERT_NE(FindScheme("Copy"), nullptr);
        EXPECT_EQ(FindScheme("Copy")->m_maps, only.m_maps);
        EXPECT_EQ(FindScheme("Copy")->m_strUnknownValue, "KEPT");
        EXPECT_EQ(FindScheme("Copy")->m_nKind, kSchemeBlock);
        ChooseRadio(dlg.m_rbIgnore);
        Click(dlg.FindWindow(1053)); // the copy goes; the row above is selected
        EXPECT_EQ(FindScheme("Copy"), nullptr);
        EXPECT_EQ(g_pEditedScheme, &only);
        // The table owns its schemes, so this click destroys the object behind only, which must
        // not be read from here on.
        Click(dlg.FindWindow(1053)); // the only scheme
        EXPECT_TRUE(g_schemes->empty());
        EXPECT_EQ(g_pEditedScheme, nullptr);
        EXPECT_EQ(dlg.m_listMaps->GetItemCount(), 0);
        Click(dlg.FindWindow(1064)); // no scheme: nothing opens
        Click(dlg.FindWindow(1053));
        // The one message is the refusal of ONLY; the deletions and the clicks without a scheme
        // add none.
        EXPECT_EQ(messages.size(), 1u);
    });

    // Close stores the controls; a double click chooses the scheme for the folder.
    LayerScheme& a = AddScheme("A", kSchemeLayer);
    AddScheme("B", kSchemeLayer);
    d.m_strScheme = "A";
    EXPECT_EQ(RunEditor([&](CSchemesDlg& dlg) {
                  ChooseRadio(dlg.m_rbAsk);
                  Check(dlg.m_chkByLayer, false);
                  Click(dlg.FindWindow(wxID_OK));
              }),
              wxID_OK);
    EXPECT_EQ(a.m_nUnknownPolicy, kUnknownAsk);
    EXPECT_FALSE(a.m_bDefaultToByLayer);
    // The editor opens on A and the event names B, so the folder's new scheme comes from the
    // activated row.
    RunEditor(
        [&](CSchemesDlg& dlg) { Activate(dlg.m_listSchemes, RowOf(dlg.m_listSchemes, "B")); });
    EXPECT_EQ(d.m_strScheme, "B");
    g_pCurrentDirectory = nullptr;
}

TEST_F(SchemeDialogsTest, AskForNewMapDuringAnInsertAsksAgainAfterCancelAndNotAfterOK) {
    InstallSchemeDialogs();
    const fs::path fixturesDir =
        fs::temp_directory_path() / ("pt_dlg_" + std::to_string(::getpid()));
    fs::create_directories(fixturesDir);
    // Two lines on WALLS have colour 3 and one on layer 0 has colour 7: three objects but two
    // keys. That difference is what lets the counts below tell asking per object from asking per
    // key.
    dwg::DrawingBuilder b;
    b.Layer("WALLS", 3);
    b.SetLayer("WALLS");
    b.Line(0, 0, 1, 1);
    b.Line(1, 0, 2, 1);
    b.SetLayer("0");
    b.Line(2, 0, 3, 1);
    const std::string path = (fixturesDir / "ask.dwg").string();
    ASSERT_TRUE(dwg::WriteDwgFile(b.Database(), path, {}));
    LayerScheme& s = AddScheme("Ask", kSchemeColor);
    s.m_nUnknownPolicy = kUnknownAsk;

    // Colour 256 of WALLS (3) and of 0 (7): two keys; Cancel each time.
    int nAsked = 0;
    // InNextModal serves one dialog, so the script queues itself again for the next. It is a named
    // std::function because the lambda has to refer to itself.
    std::function<void(CNewMapDlg&)> cancel = [&](CNewMapDlg& map) {
        ++nAsked;
        EXPECT_FALSE(map.m_cbFrom->IsEnabled()) << "the key is fixed";
        EXPECT_FALSE(map.m_btnColor->IsEnabled());
        Click(map.FindWindow(wxID_CANCEL));
        if (nAsked < 3)
            InNextModal<CNewMapDlg>(cancel);
    };
    InNextModal<CNewMapDlg>(cancel);
    // Returns when all the dialogs have been answered; cancelling them doesn't make the insert
    // fail.
    ASSERT_TRUE(InsertWithScheme(path, "ASK1", "Ask"));
    EXPECT_EQ(nAsked, 3) << "once for every object";
    EXPECT_TRUE(s.m_maps.empty());

    nAsked = 0;
    std::function<void(CNewMapDlg&)> ok = [&](CNewMapDlg& map) {
        ++nAsked;
        TypeInto(map.m_cbTo, "green");
        Click(map.FindWindow(wxID_OK));
        // The OK for key 3 stores its map, so the other line on WALLS is resolved without a dialog
        // and two rounds are enough.
        if (nAsked < 2)
            InNextModal<CNewMapDlg>(ok);
    };
    InNextModal<CNewMapDlg>(ok);
    ASSERT_TRUE(InsertWithScheme(path, "ASK2", "Ask"));
    PumpFor(100);
    EXPECT_EQ(nAsked, 2) << "once per key";
    EXPECT_EQ(s.m_maps.at("3"), "GREEN");
    EXPECT_EQ(s.m_maps.at("7"), "GREEN");
    fs::remove_all(fixturesDir);
}

} // namespace
