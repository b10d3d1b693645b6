#pragma once
// The host as the host program drives it: start-up, modules, drawings, the command line.
// Everything here runs on the host's thread.
#include "platform/cad/rxregistry.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cad {

struct HostOptions {
    std::string acadver = "14.01";
    uint32_t background = 0x000000; // model space background, 0x00BBGGRR
    bool catalog = false;           // the host knows AMCATALOG
    bool gui = true;                // the main window is shown
    std::string profileDir;         // acad14.cfg, the registry store, support/
    std::string programDir;         // last folder of the search path
    // The main window as the modules see it (adsw_acadMainWnd): the toolkit window behind
    // it, and what enabling and activating it does.
    void* nativeMainWindow = nullptr;
    std::function<void(bool)> onEnable;
    std::function<void()> onActivate;
};

// Sets up system variables, the system registry and the main window handle. Call once.
PT_CAD_API void InitHost(const HostOptions& options);
PT_CAD_API const HostOptions& GetHostOptions();

// --- Command line ------------------------------------------------------------------------
// Text printed on the command line (prompts, echoed input, ads_printf).
PT_CAD_API void SetOutputSink(std::function<void(const std::string&)> sink);
// The prompt now waiting ("Command: " when idle).
PT_CAD_API void SetPromptSink(std::function<void(const std::string&)> sink);
PT_CAD_API std::string CurrentPrompt();
PT_CAD_API bool CurrentPromptAcceptsSpaces();
PT_CAD_API void PrintText(const std::string& text);

// Input as typed: Space and Enter end an input, ESC (0x1B) cancels. Queued; processed by
// ProcessInput (the host schedules it through the poster).
PT_CAD_API void TypeText(const std::string& text);
PT_CAD_API void PickPoint(double x, double y, double z);
PT_CAD_API void PressEscape();
// Lines of a script, one input each (as typed, with Enter); false at the end.
PT_CAD_API void SetScriptSource(std::function<bool(std::string& line)> next);
// Called when input arrives while nothing processes it, so that the host runs ProcessInput.
PT_CAD_API void SetInputPoster(std::function<void()> post);
// Runs the host's event loop until more input arrives (a nested loop in GUI mode). Returns
// false when no more input can come (a script host at its end): the prompt is then cancelled.
PT_CAD_API void SetInputWaiter(std::function<bool()> wait);
// Runs all queued input and script lines through the processor.
PT_CAD_API void ProcessInput();
PT_CAD_API bool HasQueuedInput();
// Counts the pieces of input queued so far; a waiter waits until it changes (what is queued
// may be typing that is not finished yet).
PT_CAD_API uint64_t InputArrivals();
// No command is running or waiting.
PT_CAD_API bool IsCommandIdle();
// Input is being processed or awaited further up the stack (a command, a function, a dialog
// it opened): ProcessInput would return at once.
PT_CAD_API bool CommandProcessorBusy();

// --- Modules -----------------------------------------------------------------------------
// dlopen, the entry points, _SetacrxPtp, kInitAppMsg (and kLoadDwgMsg when a drawing is
// open). Failures are reported on the command line; nothing else changes.
PT_CAD_API bool LoadModule(const std::string& path);
// kUnloadDwgMsg, kUnloadAppMsg, dlclose; refused (with a message) while the module is locked.
PT_CAD_API bool UnloadModule(const std::string& name);
PT_CAD_API std::vector<std::string> LoadedModules();

// --- Drawings ----------------------------------------------------------------------------
// The first drawing: a new empty one, kLoadDwgMsg to every loaded module.
PT_CAD_API void StartFirstDrawing();
// kUnloadDwgMsg to every module, a new empty drawing (the new-drawing handlers), then load(),
// which may replace it (acdbHostSetCurDwg with a database read from a file; false: an empty
// drawing is kept), then kLoadDwgMsg. The registered functions of the old drawing are gone.
PT_CAD_API void SwitchDrawing(const std::function<bool()>& load);
// Called when a drawing is replaced, between kUnloadDwgMsg and kLoadDwgMsg (the drawing
// database owner makes a new current database here).
PT_CAD_API void AddNewDrawingHandler(std::function<void()> handler);
// DBMOD bits (1 objects, 2 symbol tables, 4 variables, ...).
PT_CAD_API void MarkDrawingModified(int bits);

// kQuitMsg, kUnloadDwgMsg, kUnloadAppMsg to every module, then the quit handler. Once.
PT_CAD_API void Quit();
PT_CAD_API bool QuitDone();
PT_CAD_API void SetQuitHandler(std::function<void()> handler);

// --- Hooks for the LISP functions that need the host program or the drawing -------------
// (acad_colordlg N flag): the chosen colour 0-256, or -1 for Cancel.
PT_CAD_API void SetColorDialogHandler(std::function<int(int colour, bool allowMeta)> handler);
// (entlast): the last main entity of the drawing; false when there is none.
PT_CAD_API void SetEntlastProvider(std::function<bool(long (&name)[2])> provider);

// Host calls traced on the output ("[host] ads_defun c:partorium 1"), for tests.
PT_CAD_API void SetTrace(bool on);

} // namespace cad
