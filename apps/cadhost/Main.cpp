// cadhost: a small CAD host that loads modules, sends them the application messages in the
// host's order and runs commands typed by the user or read from a script.
#include "apps/cadhost/ColorDialog.h"
#include "apps/cadhost/CommandLine.h"
#include "apps/cadhost/DrawingView.h"
#include "platform/cad/Host.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/ads.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/FileStatus.h"
#include "platform/win/Registry.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/dialog.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The dialogs are modules' classes, whose type information a module keeps to itself; the
// toolkit's own class check (wxDynamicCast) is what tells a dialog here, so the sanitizer's
// check of the dynamic type, which cannot see into the module, is left out.
__attribute__((no_sanitize("vptr"))) void CloseModalDialogs() {
    // Asked once each: a dialog may take longer than one tick to close (the browser stops its
    // loader first), and is forgotten when it is destroyed, whatever comes at its address next.
    static std::set<wxWindow*> asked;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(window, wxDialog);
        if (dialog && dialog->IsModal() && dialog->IsShown() && !asked.count(dialog)) {
            asked.insert(dialog);
            dialog->Bind(wxEVT_DESTROY, [dialog](wxWindowDestroyEvent& event) {
                event.Skip();
                if (event.GetEventObject() == dialog)
                    asked.erase(dialog);
            });
            cad::PrintText("[host] closing dialog \"" + dialog->GetTitle().utf8_string() + "\"\n");
            dialog->Close();
        }
    }
}


struct Options {
    std::vector<std::string> modules;
    std::string script;
    std::string profile;
    bool noWindow = false;
    bool trace = false;
    std::string acadver = "14.01";
    uint32_t background = 0;
    bool catalog = false;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: cadhost [--load MODULE]... [--script FILE] [--profile DIR] "
                 "[--no-window]\n"
                 "               [--acadver TEXT] [--background RRGGBB] [--catalog] [--trace]\n");
}

// RRGGBB as the host's colour value 0x00BBGGRR.
bool ParseColour(const std::string& text, uint32_t& colour) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    unsigned long rgb = std::strtoul(text.c_str(), nullptr, 16);
    colour = static_cast<uint32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "cadhost: %s needs a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--load") {
            if (!value(v))
                return false;
            o.modules.push_back(v);
        } else if (a == "--script") {
            if (!value(o.script))
                return false;
        } else if (a == "--profile") {
            if (!value(o.profile))
                return false;
        } else if (a == "--acadver") {
            if (!value(o.acadver))
                return false;
        } else if (a == "--background") {
            if (!value(v))
                return false;
            if (!ParseColour(v, o.background)) {
                std::fprintf(stderr, "cadhost: --background takes RRGGBB, not \"%s\"\n", v.c_str());
                return false;
            }
        } else if (a == "--no-window") {
            o.noWindow = true;
        } else if (a == "--catalog") {
            o.catalog = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else {
            std::fprintf(stderr, "cadhost: unknown option \"%s\"\n", a.c_str());
            return false;
        }
    }
    return true;
}

std::string DefaultProfile() {
    if (const char* p = std::getenv("CADHOST_PROFILE"); p && *p)
        return p;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return std::string(x) + "/cadhost";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/cadhost";
}

// The profile folder with its configuration file and support folder, made on first start.
bool PrepareProfile(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(fs::path(dir) / "support", ec);
    if (ec) {
        std::fprintf(stderr, "cadhost: cannot create the profile folder %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        return false;
    }
    fs::path cfg = fs::path(dir) / "acad14.cfg";
    if (!fs::exists(cfg)) {
        std::ofstream out(cfg);
        out << "[General]\nProfile=cadhost\nSupport=" << (fs::path(dir) / "support").string()
            << "\n";
    }
    return true;
}

std::string ProgramDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

class CMainFrame : public wxFrame {
public:
    CMainFrame(const wxColour& background)
        : wxFrame(nullptr, wxID_ANY, "cadhost - [Drawing.dwg]", wxDefaultPosition,
                  wxSize(960, 720)) {
        m_view = new CDrawingView(this, background);
        m_commandLine = new CCommandLine(this);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_view, 1, wxEXPAND);
        sizer->Add(m_commandLine, 0, wxEXPAND);
        SetSizer(sizer);
        CreateStatusBar(2);
        SetStatusText("Ready", 0);
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
            // closing the window is QUIT
            if (!cad::QuitDone()) {
                e.Veto();
                cad::TypeText("\x1b\x1b_quit\n");
            } else {
                e.Skip();
            }
        });
    }
    CCommandLine* CommandLine() { return m_commandLine; }

private:
    CDrawingView* m_view;
    CCommandLine* m_commandLine;
};

class CHostApp : public wxApp {
public:
    Options options;
    CMainFrame* frame = nullptr;
    std::ifstream scriptFile;
    bool scriptFromStdin = false;
    bool hasScript = false;
    bool scriptDone = false;
    bool quitting = false;

    bool OnInit() override;
    int OnExit() override { return 0; }

private:
    void AfterInput();
};

// Runs queued input, then quits when the script has run out.
void CHostApp::AfterInput() {
    if (cad::CommandProcessorBusy())
        return; // a command or a dialog is running; it takes the input
    cad::ProcessInput();
    if (hasScript && scriptDone && !cad::QuitDone() && !cad::HasQueuedInput()) {
        if (!cad::IsCommandIdle())
            ads_cancel();
        cad::Quit();
    }
}

bool CHostApp::OnInit() {
    win::MarkUiThread();
    win::SetUiDispatcher([](std::function<void()> fn) {
        if (wxTheApp)
            wxTheApp->CallAfter(std::move(fn));
    });
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func,
                          const wxString& cond, const wxString& msg) {
        std::string text = "wx assertion failed: " + cond.utf8_string() + " " + msg.utf8_string() +
                           " (" + file.utf8_string() + ":" + std::to_string(line) + " " +
                           func.utf8_string() + ")\n";
        std::fputs(text.c_str(), stderr);
        // and on the command line, where the user of the window sees it
        if (wxTheApp && !static_cast<CHostApp*>(wxTheApp)->options.noWindow)
            cad::PrintText(text);
    });

    std::string profile = options.profile.empty() ? DefaultProfile() : options.profile;
    if (!PrepareProfile(profile))
        return false;
    // the registry store and everything else that locates the profile find it here
    setenv("CADHOST_PROFILE", profile.c_str(), 1);

    wxColour background(options.background & 0xFF, (options.background >> 8) & 0xFF,
                        (options.background >> 16) & 0xFF);
    frame = new CMainFrame(background);

    cad::SetOutputSink([this](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        if (frame && !options.noWindow)
            frame->CommandLine()->AppendText(text);
    });
    cad::SetPromptSink([this](const std::string& prompt) {
        if (!frame)
            return;
        frame->CommandLine()->SetPrompt(prompt);
        // the drawing may have changed with the command that just ended
        wxString title = "cadhost - [" + wxString::FromUTF8(cad::GetSysVarString("DWGNAME")) + "]";
        if (frame->GetTitle() != title)
            frame->SetTitle(title);
    });

    bool gui = !options.noWindow;
    win::SetMessageBoxHandler([gui](win::HWND owner, const std::string& text,
                                    const std::string& caption, win::UINT type) -> int {
        win::UINT kind = type & win::MB_TYPEMASK;
        if (!gui) {
            cad::PrintText(caption + ": " + text + "\n");
            const char* answer = std::getenv("CADHOST_MESSAGE_ANSWER");
            bool yes = answer && std::string(answer) == "yes";
            if (kind == win::MB_YESNO || kind == win::MB_YESNOCANCEL)
                return yes ? win::IDYES : win::IDNO;
            return win::IDOK;
        }
        long style = wxOK;
        if (kind == win::MB_YESNO)
            style = wxYES_NO;
        else if (kind == win::MB_YESNOCANCEL)
            style = wxYES_NO | wxCANCEL;
        else if (kind == win::MB_OKCANCEL)
            style = wxOK | wxCANCEL;
        win::UINT icon = type & win::MB_ICONMASK;
        style |= icon == win::MB_ICONERROR         ? wxICON_ERROR
                 : icon == win::MB_ICONQUESTION    ? wxICON_QUESTION
                 : icon == win::MB_ICONEXCLAMATION ? wxICON_WARNING
                                                   : wxICON_INFORMATION;
        auto* parent = static_cast<wxWindow*>(win::GetNativeWindow(owner));
        int r = wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style, parent);
        return r == wxYES      ? win::IDYES
               : r == wxNO     ? win::IDNO
               : r == wxCANCEL ? win::IDCANCEL
                               : win::IDOK;
    });
    cad::SetColorDialogHandler([this, gui](int colour, bool allowMeta) -> int {
        if (!gui) {
            // tests answer the colour dialog through the environment ("cancel" or a number)
            const char* answer = std::getenv("CADHOST_COLOR_ANSWER");
            if (!answer || std::string(answer) == "cancel")
                return -1;
            return std::atoi(answer);
        }
        return RunColorDialog(frame, colour, allowMeta);
    });

    cad::HostOptions ho;
    ho.acadver = options.acadver;
    ho.background = options.background;
    ho.catalog = options.catalog;
    ho.gui = gui;
    ho.profileDir = profile;
    ho.programDir = ProgramDir();
    ho.nativeMainWindow = frame;
    ho.onEnable = [this](bool on) { frame->Enable(on); };
    ho.onActivate = [this] {
        if (frame->IsShown())
            frame->Raise();
    };
    cad::InitHost(ho);
    cad::SetTrace(options.trace);
    if (const char* answer = std::getenv("CADHOST_DIALOG_ANSWER");
        options.noWindow && answer && std::string(answer) == "close") {
        // Tests without a user: every modal dialog a module opens is closed as by its close
        // box, once it is up.
        auto* closer = new wxTimer();
        closer->Bind(wxEVT_TIMER, [](wxTimerEvent&) { CloseModalDialogs(); });
        closer->Start(200);
    }
    cad::SetQuitHandler([this] {
        quitting = true;
        CallAfter([this] {
            if (frame)
                frame->Destroy();
            frame = nullptr;
            ExitMainLoop();
        });
    });

    if (!options.script.empty()) {
        scriptFile.open(options.script);
        if (!scriptFile)
            cad::PrintText("Cannot open the script file \"" + options.script + "\".\n");
        // without a window an unreadable script is an empty one: the host quits
        hasScript = scriptFile.is_open() || options.noWindow;
    } else if (options.noWindow) {
        // without a window the command line is standard input
        scriptFromStdin = true;
        hasScript = true;
    }
    if (hasScript) {
        cad::SetScriptSource([this](std::string& line) {
            std::istream& in = scriptFromStdin ? std::cin : static_cast<std::istream&>(scriptFile);
            if (!std::getline(in, line)) {
                scriptDone = true;
                return false;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        });
    }
    cad::SetInputPoster([this] { CallAfter([this] { AfterInput(); }); });
    cad::SetInputWaiter([this]() -> bool {
        // a script that ran out gives no more input; the window's user may
        if (hasScript)
            return false;
        uint64_t seen = cad::InputArrivals();
        while (cad::InputArrivals() == seen && !cad::QuitDone()) {
            wxEventLoopBase* loop = wxEventLoopBase::GetActive();
            if (!loop)
                return false;
            loop->Dispatch();
        }
        return !cad::QuitDone();
    });

    if (gui) {
        frame->Show();
        frame->Raise();
        frame->CommandLine()->FocusInput();
    }
    // A damaged store is never rewritten (nothing in it is lost); say why settings kept
    // there are not read, before any module looks.
    const std::string store = win::GetRegistryStorePath();
    win::RemoveStaleTempFiles(store);
    if (std::string problem = win::RegistryStoreProblem(); !problem.empty())
        ads_printf("The registry store cannot be read and is left as it is: %s\n",
                   problem.c_str());
    else if (struct stat st; ::stat(store.c_str(), &st) == 0 &&
                             win::IsReadOnlyMode(store.c_str(), st.st_mode))
        ads_printf("The registry store is read-only and is left as it is: %s; settings kept "
                   "there are not saved\n",
                   store.c_str());
    for (const std::string& m : options.modules)
        cad::LoadModule(m);
    cad::StartFirstDrawing();
    CallAfter([this] { AfterInput(); });
    return true;
}

} // namespace

// An X server resets when its last client leaves and refuses connections meanwhile (runs of
// the host one after another on a private server). Waiting for a connection, and holding it
// until the toolkit has its own, keeps the start-up from falling into such a gap.
static Display* WaitForDisplay() {
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr))
            return display;
        usleep(100 * 1000);
    }
    return nullptr;
}

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    auto* app = new CHostApp;
    app->options = options;
    wxApp::SetInstance(app);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    Display* holdDisplay = WaitForDisplay();
    const bool started = holdDisplay && wxEntryStart(wxArgc, wxArgv);
    if (holdDisplay)
        XCloseDisplay(holdDisplay);
    if (!started) {
        std::fprintf(stderr, "cadhost: cannot start the window system (is DISPLAY set?)\n");
        return 1;
    }
    int rc = 0;
    if (app->CallOnInit())
        rc = app->OnRun();
    else
        rc = 1;
    // No more work reaches the windows: threads of modules waiting for them give up, so that
    // their shut-down can join them.
    win::EndUiLoop();
    app->OnExit();
    wxEntryCleanup();
    return rc;
}
