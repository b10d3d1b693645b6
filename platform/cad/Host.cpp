// Host start-up, command-line output, registered functions, modules and drawings.
#include "platform/cad/Host.h"
#include "platform/cad/HostState.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/ads.h"
#include "platform/cad/dbmain.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"
#include "platform/win/UiThread.h"
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <exception>
#include <memory>

namespace cad {
namespace {

// Keeps the host's global state and passes control between it and the loaded modules. LoadModule
// checks a library, records it and sends it start-up messages; drawing changes and Quit then send
// further messages to the recorded modules through Send. Send and InvokeFunction both go through
// AsApp, which marks one module as the current caller, so the extern "C" ads functions know whose
// function table to change. The state sits in one HostData object reached through H(). InitHost
// has to come first, because it sets up the system variables and the drawing handler that the
// drawing functions use.
struct App {
    std::string path; // as loaded (resolved)
    std::string name; // file name
    win::HMODULE handle = nullptr;
    // Null only in hostApp, which has no library behind it; Send then answers kRetOK without
    // calling anything.
    AcrxEntryPointFn entry = nullptr;
    // A module starts locked, so UnloadModule refuses it until SetApplicationLocked clears this. A
    // failed start and Quit do not look at it.
    bool locked = true;
    // A count and not a flag, because calls nest: a function answered by message goes through
    // AsApp twice. UnloadModule refuses while it is above zero, as code of the module would still
    // be on the stack.
    int running = 0; // calls into the module now on the stack
    std::vector<HostFunction> functions;
};

struct HostData {
    HostOptions options;
    bool initialised = false;
    std::function<void(const std::string&)> output;
    // Held by pointer, so an App keeps its address when the vector grows; that address is also the
    // module's identity in SetApplicationLocked.
    std::vector<std::unique_ptr<App>> apps;
    App hostApp; // functions registered outside any message (tests, the host itself)
    App* current = nullptr;
    short currentCode = 0;
    // Points at the caller's LispValue during InvokeFunction and is null outside of it, which
    // ads_retvoid checks.
    LispValue* result = nullptr;
    bool drawingOpen = false;
    bool quitDone = false;
    bool trace = false;
    std::function<void()> quitHandler;
    std::vector<std::function<void()>> newDrawingHandlers;
    std::function<int(int, bool)> colourDialog;
    std::function<bool(long (&)[2])> entlast;
    win::HWND mainWnd = nullptr;
};

HostData& H() {
    static HostData* h = new HostData; // outlives every module's static destructors
    return *h;
}

App* CurrentApp() {
    return H().current ? H().current : &H().hostApp;
}

// Runs f with app as the caller of the ads functions. An exception leaving the module is
// reported and taken as failure: it must not unwind through the host.
template <typename F> int AsApp(App* app, F f, int onError) {
    App* saved = H().current;
    H().current = app;
    ++app->running;
    // Declared before the try block, so it also covers the handlers: a message about an exception
    // is printed while app is still current, and the previous caller returns afterwards on every
    // path.
    struct Restore {
        App* s;
        App* a;
        ~Restore() {
            --a->running;
            H().current = s;
        }
    } restore{saved, app};
    try {
        return f();
    } catch (const std::exception& e) {
        PrintText("; error: exception in " + app->name + ": " + e.what() + "\n");
    } catch (...) {
        PrintText("; error: exception in " + app->name + "\n");
    }
    return onError;
}

const char* MessageName(AcRx::AppMsgCode m) {
    switch (m) {
    case AcRx::kInitAppMsg:
        return "kInitAppMsg";
    case AcRx::kUnloadAppMsg:
        return "kUnloadAppMsg";
    case AcRx::kLoadDwgMsg:
        return "kLoadDwgMsg";
    case AcRx::kUnloadDwgMsg:
        return "kUnloadDwgMsg";
    case AcRx::kInvkSubrMsg:
        return "kInvkSubrMsg";
    case AcRx::kQuitMsg:
        return "kQuitMsg";
    default:
        return "message";
    }
}

// Delivers one message to a module. An exception counts as kRetError, so callers test a single
// value for both refusal and failure. The App pointer goes along as the packet.
int Send(App* app, AcRx::AppMsgCode msg) {
    if (!app->entry)
        return AcRx::kRetOK;
    // Function calls are left out of the trace.
    if (msg != AcRx::kInvkSubrMsg)
        Trace(std::string(MessageName(msg)) + " " + app->name);
    return AsApp(
        app, [&] { return app->entry(msg, app); }, AcRx::kRetError);
}

std::string FileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only: "/x/a.b.arx" gives "a.b". A leading dot does not count, so ".arx"
// stays whole and the result is not emptied.
std::string BaseName(const std::string& path) {
    std::string f = FileName(path);
    size_t dot = f.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? f : f.substr(0, dot);
}

// Finds a module by exact path, by file name or by name without extension, the last two in any
// letter case. "/x/Demo.arx" is found as "demo.arx" or "DEMO", and also as "/y/demo.arx", since
// only the file name of the argument is compared. The first one loaded wins.
App* FindApp(const std::string& name) {
    for (auto& a : H().apps) {
        if (a->path == name || Lower(a->name) == Lower(FileName(name)) ||
            Lower(BaseName(a->path)) == Lower(name))
            return a.get();
    }
    return nullptr;
}

// Reactors left behind by a module would point into unmapped code once it is gone: a
// reactor whose class (its vtable) lives in the module is removed with it.
void DropReactorsOf(App* app) {
    // Must run while the library is still mapped: it looks up the entry point and reads the
    // reactors themselves.
    Dl_info mod{};
    if (!app->entry || !dladdr(reinterpret_cast<void*>(app->entry), &mod))
        return;
    std::vector<AcEditorReactor*> doomed;
    for (AcEditorReactor* r : Editor()->reactors()) {
        Dl_info info{};
        // The first word of a polymorphic object is its vtable pointer; dladdr tells which library
        // that address belongs to, and equal base addresses mean the same library.
        const void* vtable = *reinterpret_cast<void* const*>(r);
        if (dladdr(vtable, &info) && info.dli_fbase == mod.dli_fbase)
            doomed.push_back(r);
    }
    // Removed in a second pass, so that the list is not changed while the loop above walks it.
    for (AcEditorReactor* r : doomed)
        Editor()->removeReactor(r);
}

void ForgetFunctions() {
    H().hostApp.functions.clear();
    for (auto& a : H().apps)
        a->functions.clear();
}

} // namespace

// Names are compared as the host compares them: ASCII letters only, whatever the locale.
std::string Upper(std::string s) {
    return acdbUpper(s);
}
std::string Lower(std::string s) {
    return win::ToLowerAscii(s);
}
// Accepts an abbreviation of at least minimum letters, in any case, after dropping one leading
// underscore. "_un" becomes "UN" and matches "Unload"; "unloads" is longer than the keyword and
// fails.
bool IsKeyword(const std::string& typed, const std::string& keyword, size_t minimum) {
    std::string t = typed;
    if (!t.empty() && t[0] == '_')
        t.erase(0, 1);
    t = Upper(t);
    const std::string k = Upper(keyword);
    return t.size() >= minimum && t.size() <= k.size() && k.compare(0, t.size(), t) == 0;
}
// Strips one pair of quotes. The length test keeps a single quote character from serving as both
// ends.
std::string Unquote(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}
bool EndsWithDwg(const std::string& s) {
    return s.size() >= 4 && Lower(s.substr(s.size() - 4)) == ".dwg";
}

void Trace(const std::string& text) {
    if (H().trace)
        PrintText("[host] " + text + "\n");
}
void SetTrace(bool on) {
    H().trace = on;
}

void InitHost(const HostOptions& options) {
    HostData& h = H();
    h.options = options;
    // The reset comes before ACADVER is set and before WireHostDrawing binds CLAYER, so that it
    // does not undo them.
    ResetSysVars();
    SetSysVarString("ACADVER", options.acadver);
    WireHostDrawing();
    acrxSysRegistry();
    // The window is registered once. A repeated call replaces the stored options but not the
    // handlers already given to the window.
    if (!h.mainWnd) {
        win::WindowHandlers handlers;
        handlers.onCopyData = [](win::ULONG_PTR kind, const void* data, win::DWORD size,
                                 win::HWND) -> win::LRESULT {
            // Kind 1 is text typed on the command line, sent with its terminating NUL.
            if (kind != 1 || !data)
                return 0;
            const char* text = static_cast<const char*>(data);
            // The scan is bounded by size, so data without a NUL is not read past its end. For
            // "NEW\n" with its NUL, size is 5 and n becomes 4.
            size_t n = 0;
            while (n < size && text[n] != '\0')
                ++n;
            TypeText(std::string(text, n));
            return 1;
        };
        handlers.onEnable = options.onEnable;
        handlers.onActivate = options.onActivate;
        handlers.native = options.nativeMainWindow;
        h.mainWnd = win::RegisterWindow(std::move(handlers));
    }
    h.initialised = true;
}

const HostOptions& GetHostOptions() {
    return H().options;
}

void SetOutputSink(std::function<void(const std::string&)> sink) {
    H().output = std::move(sink);
}

namespace {
// Falls back to standard output, flushed at once, while no sink is set.
void WriteOutput(const std::string& text) {
    if (H().output) {
        H().output(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}
} // namespace

// The posted call holds its own copy of the text, since the caller's string may be gone by the
// time it runs.
void PrintText(const std::string& text) {
    // a module's worker thread may print: the command line belongs to the host's thread
    if (!win::IsUiThread())
        win::PostToUiThread([text] { WriteOutput(text); });
    else
        WriteOutput(text);
}

// --- Registered functions ----------------------------------------------------------------

bool FindFunction(const std::string& name, void*& app, HostFunction& fn) {
    std::string key = Lower(name);
    auto look = [&](App* a) {
        for (const HostFunction& f : a->functions) {
            if (Lower(f.name) == key) {
                app = a;
                fn = f;
                return true;
            }
        }
        return false;
    };
    for (auto& a : H().apps)
        if (look(a.get()))
            return true;
    return look(&H().hostApp);
}

std::vector<std::string> FunctionNames() {
    std::vector<std::string> names;
    for (auto& a : H().apps)
        for (auto& f : a->functions)
            names.push_back(f.name);
    for (auto& f : H().hostApp.functions)
        names.push_back(f.name);
    return names;
}

// Runs a function in the name of its owner. One given to ads_regfunc is called directly; otherwise
// the module gets kInvkSubrMsg and asks ads_getfuncode which function is meant. After
// ads_defun("c:x", 3) alone, that answer is 3.
int InvokeFunction(void* appPtr, const HostFunction& fn, LispValue& result) {
    App* app = static_cast<App*>(appPtr);
    HostData& h = H();
    // Saved because calls nest: a function may cause another to be invoked, and the outer one must
    // get its own result slot and code back.
    LispValue* savedResult = h.result;
    short savedCode = h.currentCode;
    // Cleared first, so a function that sets no result does not hand back what the caller's
    // variable held before.
    result = LispValue{};
    h.result = &result;
    h.currentCode = fn.code;
    int rc = AsApp(
        app,
        [&] {
            if (fn.fn)
                return fn.fn();
            if (app->entry)
                return Send(app, AcRx::kInvkSubrMsg) == AcRx::kRetOK ? RSRSLT : RSERR;
            return RSERR;
        },
        RSERR);
    h.result = savedResult;
    h.currentCode = savedCode;
    return rc;
}

// --- Modules ------------------------------------------------------------------------------

bool SetApplicationLocked(void* appId, bool locked) {
    for (auto& a : H().apps) {
        if (a.get() == appId) {
            a->locked = locked;
            return true;
        }
    }
    return false;
}

bool IsApplicationLocked(const std::string& name) {
    App* a = FindApp(name);
    return a && a->locked;
}

// Resolves the path, checks the exports and the interface version, and only then records the
// module and lets it initialise. Up to that point a failure just frees the library; after it, the
// record and the reactors have to be taken back as well.
bool LoadModule(const std::string& requested) {
    HostData& h = H();
    std::string path = requested;
    // Only a bare name is searched for. If the search fails the name stays as it is, and
    // LoadLibrary gets to try it.
    if (path.find('/') == std::string::npos) {
        char found[512];
        if (ads_findfile(path.c_str(), found) == RTNORM)
            path = found;
    }
    // Gives one spelling per file, links resolved, so the comparison below recognises a module
    // however it was named. It is null for a file that does not exist; LoadLibrary then reports
    // the error.
    if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    // FindApp also matches by file name alone, so the path is compared again: a module of the same
    // name in another folder is not taken for this one.
    if (FindApp(path) && FindApp(path)->path == path) {
        PrintText("Application \"" + FileName(path) + "\" is already loaded.\n");
        return false;
    }
    win::HMODULE handle = win::LoadLibrary(path.c_str());
    if (!handle) {
        PrintText("Cannot load \"" + requested + "\": " + win::GetModuleError() + "\n");
        return false;
    }
    auto entry = reinterpret_cast<AcrxEntryPointFn>(win::GetProcAddress(handle, "acrxEntryPoint"));
    auto version =
        reinterpret_cast<AcrxGetApiVersionFn>(win::GetProcAddress(handle, "acrxGetApiVersion"));
    auto ptp = reinterpret_cast<SetacrxPtpFn>(win::GetProcAddress(handle, "_SetacrxPtp"));
    // Gathers all absent entry points, so that one message names them together.
    std::string missing;
    for (auto [fn, name] : {std::pair<bool, const char*>{entry != nullptr, "acrxEntryPoint"},
                            {version != nullptr, "acrxGetApiVersion"},
                            {ptp != nullptr, "_SetacrxPtp"}}) {
        if (!fn)
            missing += missing.empty() ? name : std::string(", ") + name;
    }
    if (!missing.empty()) {
        PrintText("Cannot load \"" + requested + "\": it is not an application of this host (" +
                  "missing " + missing + ").\n");
        win::FreeLibrary(handle);
        return false;
    }
    // The major version is in the upper bits and must be equal; the lower 16 are only shown.
    // 0x000F0001 is reported as 15.1.
    long api = version();
    if ((api >> 16) != (ACRX_API_VERSION >> 16)) {
        char text[64];
        std::snprintf(text, sizeof text, "%ld.%ld", api >> 16, api & 0xFFFF);
        PrintText("Cannot load \"" + requested + "\": it was built for interface version " + text +
                  ", this host speaks 14.0.\n");
        win::FreeLibrary(handle);
        return false;
    }
    auto app = std::make_unique<App>();
    app->path = path;
    app->name = FileName(path);
    app->handle = handle;
    app->entry = entry;
    App* a = app.get();
    // Recorded before any of its code runs as a module, so that SetApplicationLocked already finds
    // it during kInitAppMsg.
    h.apps.push_back(std::move(app));
    Trace("_SetacrxPtp " + a->name);
    AsApp(
        a, [&] { return ptp(); }, -1);
    // An exception during initialisation ends here too, because Send turns it into kRetError.
    if (Send(a, AcRx::kInitAppMsg) != AcRx::kRetOK) {
        PrintText("Application \"" + a->name + "\" refused to start; it was unloaded.\n");
        Send(a, AcRx::kUnloadAppMsg);
        a->functions.clear();
        DropReactorsOf(a);
        h.apps.erase(std::find_if(h.apps.begin(), h.apps.end(),
                                  [a](const auto& p) { return p.get() == a; }));
        win::PostToUiThread([handle] { win::FreeLibrary(handle); });
        return false;
    }
    // A module that arrives late catches up with the open drawing. With none open,
    // StartFirstDrawing or SwitchDrawing sends this message later.
    if (h.drawingOpen)
        Send(a, AcRx::kLoadDwgMsg);
    return true;
}

bool UnloadModule(const std::string& name) {
    HostData& h = H();
    App* a = FindApp(name);
    if (!a) {
        PrintText("Application \"" + name + "\" is not loaded.\n");
        return false;
    }
    if (a->locked) {
        PrintText("Application \"" + a->name + "\" is locked and cannot be unloaded.\n");
        return false;
    }
    if (a->running > 0) {
        PrintText("Application \"" + a->name + "\" is running and cannot be unloaded now.\n");
        return false;
    }
    // Mirrors loading: the drawing is withdrawn first, then the application.
    if (h.drawingOpen)
        Send(a, AcRx::kUnloadDwgMsg);
    Send(a, AcRx::kUnloadAppMsg);
    a->functions.clear();
    DropReactorsOf(a);
    // The handle is copied because erasing the entry destroys the App. The library is freed last,
    // after the messages and the reactor check that need its code mapped.
    win::HMODULE handle = a->handle;
    h.apps.erase(
        std::find_if(h.apps.begin(), h.apps.end(), [a](const auto& p) { return p.get() == a; }));
    win::FreeLibrary(handle);
    PrintText("\"" + FileName(name) + "\" unloaded.\n");
    return true;
}

std::vector<std::string> LoadedModules() {
    std::vector<std::string> names;
    for (auto& a : H().apps)
        names.push_back(a->path);
    return names;
}

// --- Drawings -----------------------------------------------------------------------------

namespace {
// Puts variables and LISP symbols back to those of an unnamed, unmodified drawing, then lets the
// handlers build the new database.
void FreshDrawingState() {
    SetSysVarShort("DBMOD", 0);
    SetSysVarString("DWGNAME", "Drawing.dwg");
    SetSysVarString("INSNAME", "");
    LispResetSymbols();
    for (auto& handler : H().newDrawingHandlers)
        handler();
}
} // namespace

void StartFirstDrawing() {
    HostData& h = H();
    if (h.drawingOpen)
        return;
    FreshDrawingState();
    // Set only after the fresh state is ready: until then LoadModule sends no kLoadDwgMsg, and the
    // loop below reaches such a module instead.
    h.drawingOpen = true;
    for (size_t i = 0; i < h.apps.size(); ++i)
        Send(h.apps[i].get(), AcRx::kLoadDwgMsg);
}

void SwitchDrawing(const std::function<bool()>& load) {
    HostData& h = H();
    if (h.drawingOpen) {
        Editor()->notifyBeginClose();
        // Modules leave the drawing in the reverse of their load order and enter the next one in
        // load order.
        for (size_t i = h.apps.size(); i-- > 0;)
            Send(h.apps[i].get(), AcRx::kUnloadDwgMsg);
    }
    // the real host drops whatever a module forgot to withdraw
    ForgetFunctions();
    h.drawingOpen = false;
    FreshDrawingState();
    // A failed load may have left changes behind, so the empty state is built a second time. An
    // empty load function, as NEW passes, skips this.
    if (load && !load())
        FreshDrawingState();
    h.drawingOpen = true;
    for (size_t i = 0; i < h.apps.size(); ++i)
        Send(h.apps[i].get(), AcRx::kLoadDwgMsg);
}

void AddNewDrawingHandler(std::function<void()> handler) {
    H().newDrawingHandlers.push_back(std::move(handler));
}

// Bits are only added: 1 followed by 4 gives 5. FreshDrawingState sets them back to 0.
void MarkDrawingModified(int bits) {
    SetSysVarShort("DBMOD", static_cast<short>(GetSysVarShort("DBMOD") | bits));
}

void Quit() {
    HostData& h = H();
    if (h.quitDone)
        return;
    // Set before anything is sent, so that a module or handler calling Quit again returns at once.
    h.quitDone = true;
    Editor()->notifyBeginQuit();
    for (size_t i = 0; i < h.apps.size(); ++i)
        Send(h.apps[i].get(), AcRx::kQuitMsg);
    if (h.drawingOpen)
        for (size_t i = h.apps.size(); i-- > 0;)
            Send(h.apps[i].get(), AcRx::kUnloadDwgMsg);
    h.drawingOpen = false;
    // Sent to locked modules as well, in reverse load order and after the drawing has been
    // withdrawn.
    for (size_t i = h.apps.size(); i-- > 0;)
        Send(h.apps[i].get(), AcRx::kUnloadAppMsg);
    ForgetFunctions();
    // Modules stay mapped until the process ends: their static objects are torn down by exit.
    if (h.quitHandler)
        h.quitHandler();
}

bool QuitDone() {
    return H().quitDone;
}
void SetQuitHandler(std::function<void()> handler) {
    H().quitHandler = std::move(handler);
}

void SetColorDialogHandler(std::function<int(int, bool)> handler) {
    H().colourDialog = std::move(handler);
}
void SetEntlastProvider(std::function<bool(long (&)[2])> provider) {
    H().entlast = std::move(provider);
}
// Without a handler the answer is -1, the same as Cancel.
int ColorDialog(int colour, bool allowMeta) {
    return H().colourDialog ? H().colourDialog(colour, allowMeta) : -1;
}
bool Entlast(long (&name)[2]) {
    return H().entlast && H().entlast(name);
}

} // namespace cad

using cad::H;

extern "C" {

win::HWND adsw_acadMainWnd() {
    return H().mainWnd;
}

// The code is the key within the calling module. Defining "c:a" and then "c:b" with code 1 leaves
// one entry, "c:b", which keeps any handler registered for it.
int ads_defun(const char* name, short code) {
    if (!name || !*name || code < 0)
        return RTERROR;
    auto& fns = cad::CurrentApp()->functions;
    cad::Trace(std::string("ads_defun ") + name + " " + std::to_string(code));
    for (auto& f : fns) {
        if (f.code == code) {
            f.name = name;
            return RTNORM;
        }
    }
    fns.push_back({name, code, nullptr});
    return RTNORM;
}

// A null name removes by code alone; otherwise name and code must both match.
int ads_undef(const char* name, short code) {
    auto& fns = cad::CurrentApp()->functions;
    cad::Trace(std::string("ads_undef ") + (name ? name : "") + " " + std::to_string(code));
    for (auto it = fns.begin(); it != fns.end(); ++it) {
        if (it->code == code && (!name || cad::Lower(it->name) == cad::Lower(name))) {
            fns.erase(it);
            return RTNORM;
        }
    }
    return RTERROR;
}

// Needs an earlier ads_defun with the same code from the same module. A null handler returns the
// function to the kInvkSubrMsg path.
int ads_regfunc(int (*fhdl)(), short code) {
    for (auto& f : cad::CurrentApp()->functions) {
        if (f.code == code) {
            f.fn = fhdl;
            return RTNORM;
        }
    }
    return RTERROR;
}

int ads_retvoid() {
    if (H().result)
        *H().result = cad::LispValue{};
    return RTNORM;
}

int ads_getfuncode() {
    return H().currentCode;
}

int ads_printf(const char* format, ...) {
    if (!format)
        return RTERROR;
    va_list ap;
    va_start(ap, format);
    // The list is needed twice, to measure and to format, and the first vsnprintf uses up the one
    // it is given.
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(ap);
        return RTERROR;
    }
    // One extra byte for the NUL that vsnprintf writes, cut off again afterwards: five characters
    // use a buffer of six.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, ap);
    va_end(ap);
    text.resize(static_cast<size_t>(n));
    cad::PrintText(text);
    return RTNORM;
}

int ads_prompt(const char* text) {
    if (!text)
        return RTERROR;
    cad::PrintText(text);
    return RTNORM;
}

} // extern "C"
