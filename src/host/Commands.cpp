#include "src/host/Commands.h"

#include "platform/cad/ads.h"
#include "platform/win/Path.h"
#include "src/insert/Insert.h"
#include "src/library/Directory.h"

namespace {
BrowserOpener s_pfnOpenBrowser = nullptr;
}

void SetBrowserOpener(BrowserOpener pfnOpen) {
    s_pfnOpenBrowser = pfnOpen;
}

int MainCommand() {
    if (s_pfnOpenBrowser)
        s_pfnOpenBrowser();
    ads_retvoid();
    return RSRSLT;
}

int PTInsCommand() {
    // 132 characters and the terminator: the host's limit for a string prompt.
    char szName[133] = {};
    const int nResult = ads_getstring(1, "Enter a block name: ", szName, sizeof szName);
    ads_retvoid();
    if (nResult != RTNORM)
        return RSRSLT;
    if (InsertByName(szName) == 0)
        MainCommand();
    return RSRSLT;
}

int InsertByName(const std::string& text) {
    const std::string key = win::ToLowerAscii(text);
    // The key is embedded in a host pattern on purpose: what the user types may use the
    // host's wild-cards, a comma giving alternatives.
    const std::string pattern = "*" + key + "*";
    for (const auto& pDirectory : *g_directories) {
        for (const auto& pBlock : pDirectory->m_blocks) {
            const std::string name = win::ToLowerAscii(pBlock->m_strName);
            if (ads_wcmatch(name.c_str(), pattern.c_str()) != RTNORM)
                continue;
            // The first match decides, even when a later block equals the key.
            g_pCurrentDirectory = pDirectory.get();
            if (name == key)
                return InsertBlock(*pBlock, false);
            pDirectory->m_nTopIndex = pBlock->m_nItem;
            pDirectory->m_nSelected = pBlock->m_nItem;
            return 0;
        }
    }
    return 0;
}
