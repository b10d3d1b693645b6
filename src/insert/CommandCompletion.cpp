/*
 * Steps through a sequence held in pending flags shared with the insert actions: the end of one
 * command picks a follow-up, typed on the host's command line, whose own end comes back here for
 * the next step. g_bCommandPending gates everything, so while it is false the ends of other
 * commands are ignored. A cancel or failure abandons the sequence.
 */
#include "src/insert/CommandCompletion.h"

#include <cstring>

#include "platform/cad/ads.h"
#include "platform/win/Window.h"
#include "src/insert/Insert.h"
#include "src/insert/ResBufList.h"
#include "src/schemes/ApplyScheme.h"

namespace {

// The first newline submits the newest entity as the selection; the second ends the selection
// prompt.
constexpr const char* kExplodeText = "._explode (entlast)\n\n";
constexpr const char* kReopenText = "partorium\n";

bool Is(const char* cmdStr, const char* name) {
    return cmdStr != nullptr && std::strcmp(cmdStr, name) == 0;
}

bool IsInsertOrXref(const char* cmdStr) {
    return Is(cmdStr, "INSERT") || Is(cmdStr, "XREF");
}

bool IsInsertFamily(const char* cmdStr) {
    return IsInsertOrXref(cmdStr) || Is(cmdStr, "EXPLODE");
}

// Cancel and failure alike; only a cancel erases a definition the insert left behind.
void CommandStopped(const char* cmdStr, bool bErase) {
    if (!g_bCommandPending)
        return;
    // A stopped catalog returns here, before the erase and layer steps meant for inserts.
    if (Is(cmdStr, "AMCATALOG") && g_bCatalogPending) {
        RestoreDialogVariables();
        g_bCommandPending = false;
        return;
    }
    // The explode of an explode-and-multiple sequence ends it too: a pending explode left
    // behind would explode the next insert made without the option.
    if (IsInsertFamily(cmdStr)) {
        g_bExplodePending = false;
        g_bMultiplePending = false;
    }
    if (bErase && !g_bBlockExisted)
        EraseBlockDefinition(*g_strInsertBlockName);
    if (g_bReopenPending) {
        TypeOnCommandLine(kReopenText);
        g_bReopenPending = false;
    }
    g_bCommandPending = false;
    RestoreCurrentLayer();
}

} // namespace

void TypeOnCommandLine(const std::string& text) {
    win::HWND hMain = adsw_acadMainWnd();
    win::EnableWindow(hMain, true);
    win::SetActiveWindow(hMain);
    win::COPYDATASTRUCT data;
    data.dwData = 1;
    // The terminator is sent too: the reopen text has 10 characters, so 11 bytes go.
    data.cbData = static_cast<win::DWORD>(text.size() + 1);
    data.lpData = text.c_str();
    win::SendCopyData(hMain, hMain, &data);
}

void RestoreDialogVariables() {
    CResBufList value;
    value.AddShort(static_cast<short>(g_nSavedCmdDia & 0xFF));
    ads_setvar("CMDDIA", value.BeginHostCall());
    value.EndHostCall();
    // The list is reused, so CMDDIA's value must go before FILEDIA's is added.
    value.Clear();
    value.AddShort(static_cast<short>(g_nSavedFileDia & 0xFF));
    ads_setvar("FILEDIA", value.BeginHostCall());
    value.EndHostCall();
}

void OnCommandEnded(const char* cmdStr) {
    if (!g_bCommandPending)
        return;
    if (Is(cmdStr, "AMCATALOG") && g_bCatalogPending) {
        RestoreDialogVariables();
        g_bBlockExisted = true;
        g_bCommandPending = false;
    } else if (g_bExplodePending && IsInsertOrXref(cmdStr)) {
        TypeOnCommandLine(kExplodeText);
        // The insert went through, so a later cancel in the sequence must not erase its
        // definition.
        g_bBlockExisted = true;
        // With multiple also pending the flag stays: INSERT ends and the explode is typed, EXPLODE
        // ends and the branch below types the insert again, until a cancel or failure clears both.
        if (!g_bMultiplePending)
            g_bExplodePending = false;
    } else if (g_bMultiplePending && IsInsertFamily(cmdStr)) {
        TypeOnCommandLine(*g_strLastInsert);
        g_bBlockExisted = true;
    } else if (g_bReopenPending && IsInsertFamily(cmdStr)) {
        g_bCommandPending = false;
        RestoreCurrentLayer();
        TypeOnCommandLine(kReopenText);
        g_bReopenPending = false;
        g_bBlockExisted = true;
    } else if (IsInsertFamily(cmdStr)) {
        g_bBlockExisted = true;
        RestoreCurrentLayer();
        g_bCommandPending = false;
    }
}

void OnCommandCancelled(const char* cmdStr) {
    CommandStopped(cmdStr, true);
}

void OnCommandFailed(const char* cmdStr) {
    CommandStopped(cmdStr, false);
}
