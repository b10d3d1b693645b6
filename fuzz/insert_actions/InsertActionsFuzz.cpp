// Any folder path and block name given to the actions: the first byte picks the folder's
// options, the rest up to a NUL is the folder and after it the block's name. Whatever the
// names hold, nothing crashes, hangs, runs a typed command other than the module's own, or
// leaves the host in a command.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/cad/ads.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"
#include "src/host/CommandReactor.h"
#include "src/insert/Insert.h"
#include "src/library/Directory.h"
#include "src/module/ModuleGlobals.h"
#include "src/settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        win::MarkUiThread();
        cad::HostOptions options;
        options.gui = false;
        options.catalog = true;
        cad::InitHost(options);
        cad::SetOutputSink([](const std::string&) {});
        win::SetMessageBoxHandler(
            [](win::HWND, const std::string&, const std::string&, win::UINT) { return win::IDNO; });
        // Nothing typed on the module's behalf may reach these.
        for (const char* name : {"QUIT", "ARX", "DWGINFO", "SAVEAS"})
            cad::UnregisterCommand(name);
        cad::StartFirstDrawing();
        ConstructModuleGlobals();
        FindEditor()->addReactor(g_reactor.Get());
        return true;
    }();
    (void)init;
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    auto pDirectory = std::make_unique<Directory>();
    pDirectory->m_strPath = split == std::string::npos ? "/nonexistent" : rest.substr(0, split);
    pDirectory->m_nScaleMode = options & 3;
    pDirectory->m_bPromptRotation = (options >> 2) & 1;
    pDirectory->m_bExplode = (options >> 3) & 1;
    pDirectory->m_bMultiple = (options >> 4) & 1;
    pDirectory->m_bRepeat = (options >> 5) & 1;
    g_settings->ExistingBlockResolution = (options >> 6) & 3;
    Block block;
    block.m_strName = split == std::string::npos ? rest : rest.substr(split + 1);
    g_pCurrentDirectory = pDirectory.get();

    InsertBlock(block, true);
    cad::PickPoint(0, 0, 0);
    cad::ProcessInput();
    ads_cancel();
    XrefBlock(block);
    ads_cancel();
    CatalogBlock(block);
    cad::ProcessInput();
    ads_cancel();
    OpenBlock(block);
    ads_cancel();
    cad::PressEscape();
    cad::ProcessInput();

    g_pCurrentDirectory = nullptr;
    // The next input starts from a new drawing with nothing pending.
    g_bCommandPending = g_bExplodePending = g_bMultiplePending = g_bReopenPending = false;
    cad::SwitchDrawing({});
    return 0;
}
