#pragma once
// What the browser's window tests share: the module's globals and a host without a window,
// folders of copies of real drawings, the dialog run modally with a script inside its loop,
// and ways of driving it (events, and real X input through xdotool).
#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/win/Registry.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"
#include "src/drawing/BlockFile.h"
#include "src/host/HostGlobals.h"
#include "src/library/Directory.h"
#include "src/loader/Loader.h"
#include "src/module/ModuleGlobals.h"
#include "src/schemes/Schemes.h"
#include "src/settings/Settings.h"
#include "src/ui/LibraryDlg.h"
#include "src/ui/SmallDialogs.h"
#include "src/ui/TabbedList.h"
#include "src/ui/ViewButton.h"
#include "tests/drawing/Fixtures.h"
#include "tests/support/Drawings.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/Wait.h"
#include "tests/support/WxTest.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace browsertest {

namespace fs = std::filesystem;

inline constexpr const char* kR14 = "ldwg-r14-v.dwg";
inline constexpr const char* kR13 = "ldwg-example_r13.dwg";
inline constexpr const char* kR11 = "ldwg-r11-entities-2d.dwg";
inline constexpr const char* kR10 = "ldwg-r10-entities.dwg";
inline constexpr const char* kInsertNote = "._insert";

// Runs the UI thread's queue until done() or the time is up.
inline bool Pump(const std::function<bool()>& done, int ms = 20000) {
    return ptest::PumpUntil(done, std::chrono::milliseconds(ms));
}
inline void PumpFor(int ms) {
    ptest::PumpFor(std::chrono::milliseconds(ms));
}

// A control of the dialog by its id, as the dialog's resource names it.
template <class T> T* Control(wxWindow& dlg, int nId) {
    T* control = ptest::WxCast<T>(dlg.FindWindow(nId));
    EXPECT_NE(control, nullptr) << "no control " << nId;
    return control;
}

inline void Click(wxWindow* control) {
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

// Either pane: the directory pane's wxListCtrl or the block pane's list.
template <class List> inline void SelectRow(List* list, long nRow) {
    list->SetItemState(nRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

template <class List> inline void ClickColumn(List* list, int nColumn) {
    wxListEvent event(wxEVT_LIST_COL_CLICK, list->GetId());
    event.SetEventObject(list);
    event.m_col = nColumn;
    list->GetEventHandler()->ProcessEvent(event);
}

// A key pressed in a control, as the toolkit first reports it to the dialog. (Not through
// the X server: other GUI tests may hold the focus of the shared display.)
inline void PressKey(wxWindow* target, int key) {
    target->SetFocus();
    PumpFor(30);
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(event);
    PumpFor(30);
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        cad::HostOptions options;
        options.gui = false;
        options.profileDir = profile.path().string();
        options.acadver = hostVersion;
        cad::InitHost(options);
        ConstructModuleGlobals();
        g_evAppReady->SetEvent();
        g_settings->IniPath = profile.file("partorium.ini");
        g_settings->CachePath = profile.file("partorium.cache");
        // The registry store of this test's own profile: the user's store keeps what other
        // runs closed the browser with (its size, the column widths).
        win::SetRegistryStorePath(profile.file("registry.reg"));
        win::MarkUiThread();
        win::SetUiDispatcher([](std::function<void()> fn) { wxTheApp->CallAfter(std::move(fn)); });
        win::SetMessageBoxHandler(
            [this](win::HWND, const std::string& text, const std::string& caption, win::UINT type) {
                messages.push_back(caption + ": " + text);
                return (type & win::MB_TYPEMASK) == win::MB_YESNO ? answer : win::IDOK;
            });
        cad::SetOutputSink([this](const std::string& text) { output += text; });
    }
    void TearDown() override {
        WaitForLoaderEnd();
        cad::SetOutputSink(nullptr);
        win::SetMessageBoxHandler(nullptr);
        win::SetUiDispatcher(nullptr);
        DestroyModuleGlobals();
        win::SetRegistryStorePath("");
    }

    // A folder of copies of real drawings, registered as a Directory.
    Directory* AddFolder(const std::string& description,
                         const std::vector<std::pair<std::string, const char*>>& files) {
        auto& dir = folders.emplace_back();
        for (const auto& [name, real] : files) {
            ptest::CopyDrawing(ptest::RealDrawingsDir() / real, dir.file(name + ".dwg"));
        }
        auto pDirectory = std::make_unique<Directory>();
        pDirectory->m_strPath = dir.path().string();
        pDirectory->m_strDescription = description;
        g_directories->push_back(std::move(pDirectory));
        return g_directories->back().get();
    }

    // Opens the browser and runs script inside its modal loop; a script that leaves the
    // dialog open has it closed. Returns when DoModal has.
    void RunDialog(const std::function<void(CLibraryDlg&)>& script, wxWindow* parent = nullptr) {
        wxTheApp->CallAfter([&] {
            CLibraryDlg* dlg = CLibraryDlg::GetOpen();
            ASSERT_NE(dlg, nullptr);
            PumpFor(50);
            script(*dlg);
            if (g_bCloseArmed)
                dlg->BeginClose();
        });
        CLibraryDlg::DoModal(parent);
        EXPECT_EQ(CLibraryDlg::GetOpen(), nullptr);
        EXPECT_EQ(g_pLibraryDlg.load(), nullptr);
        EXPECT_FALSE(g_bDialogOpen.load());
    }

    static bool Loaded(Directory* d) { return d->m_bScanned != 0; }
    bool WaitLoaded(CLibraryDlg& dlg, Directory* d, int ms = 20000) {
        return Pump([&] {
            std::lock_guard guard(g_loadLock);
            // An empty queue: the worker has also finished filling the pane.
            return Loaded(d) && g_pCurrentDirectory == d && g_loadQueue->empty() &&
                   dlg.BlockList()->GetItemCount() == int(d->m_blocks.size());
        }, ms);
    }
    static long RowOf(CLibraryDlg& dlg, const std::string& name) {
        for (long i = 0; i < dlg.BlockList()->GetItemCount(); ++i)
            if (dlg.BlockList()->GetBlock(i)->m_strName == name)
                return i;
        return -1;
    }
    static std::vector<std::string> RowNames(CLibraryDlg& dlg) {
        std::vector<std::string> names;
        for (long i = 0; i < dlg.BlockList()->GetItemCount(); ++i)
            names.push_back(dlg.BlockList()->GetBlock(i)->m_strName);
        return names;
    }

    std::string hostVersion = "14.01";
    fixtures::TempDir profile;
    std::deque<fixtures::TempDir> folders;
    std::vector<std::string> messages;
    std::string output;
    int answer = win::IDYES;
};

// Real pointer and key input through the X server, which this test program has to itself:
// a popup menu takes the pointer and the keyboard, so no posted event can reach it.
inline bool XdoTool(const std::string& args) {
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}
inline std::string At(const wxPoint& point) {
    return "mousemove " + std::to_string(point.x) + " " + std::to_string(point.y);
}

template <class Done> inline bool WaitFor(Done done, int ms) {
    return ptest::WaitUntil(done, std::chrono::milliseconds(ms), std::chrono::milliseconds(10));
}

} // namespace browsertest
