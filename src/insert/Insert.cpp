/*
 * Brings a library drawing into the current one by building an argument chain for the host's
 * insert or xref command and running it with ads_cmd. Folder and options come from
 * g_pCurrentDirectory; the block name, path and target are formed from them, and one helper adds
 * scale and rotation for both commands. Work left for the command's end is recorded in global
 * flags, set before ads_cmd so that a notification arriving during the call finds them.
 * ConstructInsertGlobals has to run before the actions.
 */
#include "src/insert/Insert.h"

#include <cstdio>

#include "platform/cad/ads.h"
#include "platform/cad/dbsymtb.h"
#include "platform/win/Numbers.h"
#include "platform/win/Path.h"
#include "platform/win/Window.h"
#include "src/insert/ResBufList.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/schemes/ApplyScheme.h"
#include "src/settings/Settings.h"

ModuleGlobal<std::string> g_strInsertBlockName;
ModuleGlobal<std::string> g_strLastInsert;
ModuleGlobal<std::vector<std::string>> g_askedBlocks;
bool g_bBlockExisted = false;
bool g_bExplodePending = false;
bool g_bMultiplePending = false;
bool g_bReopenPending = false;
bool g_bCommandPending = false;
bool g_bCatalogPending = false;
int g_nSavedCmdDia = 0;
int g_nSavedFileDia = 0;

// Works on a copy, so the caller keeps the real file name for the path: "hex bolt" gives
// "hex_bolt" and sets bHadSpaces to true, while "hex_bolt" comes back unchanged with false.
std::string InsertBlockName(const std::string& fileName, bool* bHadSpaces) {
    std::string name = fileName;
    bool bSpaces = false;
    for (char& c : name)
        if (c == ' ') {
            c = '_';
            bSpaces = true;
        }
    if (bHadSpaces != nullptr)
        *bHadSpaces = bSpaces;
    return name;
}

// fileName must still have its spaces and no extension; the result of InsertBlockName could name a
// file that does not exist.
std::string InsertDrawingPath(const std::string& folder, const std::string& fileName) {
    return win::PathJoin(folder, fileName + ".dwg");
}

bool SafeToType(const std::string& text) {
    if (!text.empty() && (text[0] == '(' || text[0] == '!'))
        return false;
    // Read as unsigned so that a byte such as 0xE9 counts as 233; as a signed char it would be -23
    // and pass for a control character.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

namespace {

// Walks the current drawing's live block records to the first name equal ignoring case;
// fn gets it open for read and says whether it closed it itself.
template <class Fn> bool WithBlockRecord(const std::string& name, Fn fn) {
    AcDbDatabase* pDb = acdbCurDwg();
    AcDbBlockTable* pTable = nullptr;
    if (pDb == nullptr || pDb->getBlockTable(pTable, AcDb::kForRead) != Acad::eOk)
        return false;
    AcDbBlockTableIterator* pIter = nullptr;
    bool bFound = false;
    if (pTable->newIterator(pIter) == Acad::eOk) {
        for (; !pIter->done() && !bFound; pIter->step()) {
            AcDbBlockTableRecord* pRecord = nullptr;
            if (pIter->getRecord(pRecord, AcDb::kForRead) != Acad::eOk)
                continue;
            if (win::EqualsNoCase(pRecord->name(), name)) {
                bFound = true;
                fn(pRecord);
            }
            pRecord->close();
        }
        delete pIter;
    }
    pTable->close();
    return bFound;
}

win::HWND MessageOwner() {
    return adsw_acadMainWnd();
}

// The scale and rotation arguments and their command text, the same for insert and xref.
void AddScaleAndRotation(const Directory& directory, CResBufList& args, std::string* pText) {
    // Mode 0 fixes the scale at 1, mode 1 takes it from dimscale, and any other mode adds nothing,
    // which leaves the scale to the command.
    if (directory.m_nScaleMode == 0) {
        args.AddString("_scale");
        args.AddString("1");
        if (pText)
            *pText += " _scale 1";
    } else if (directory.m_nScaleMode == 1) {
        CResBufList scale;
        ads_getvar("dimscale", scale.BeginHostCall());
        scale.EndHostCall();
        double dScale = 0.0;
        const bool bRead = scale.GetReal(0, dScale);
        args.AddString("_scale");
        // Detach hands the node over to args; otherwise both lists would release it on
        // destruction.
        args.Append(scale.Detach());
        // The text is typed on the command line: "%f" in no locale, never a comma.
        if (pText && bRead)
            *pText += " _scale " + win::FormatFixed(dScale, 6);
    }
    // The stored angle counts only when the user is not to be prompted; 90 goes into the chain as
    // a real and into the text as " _rotate 90.000000".
    if (!directory.m_bPromptRotation) {
        args.AddString("_rotate");
        args.AddReal(directory.m_dRotation);
        if (pText)
            *pText += " _rotate " + win::FormatFixed(directory.m_dRotation, 6);
    }
}

} // namespace

bool BlockDefined(const std::string& name) {
    return WithBlockRecord(name, [](AcDbBlockTableRecord*) {});
}

void EraseBlockDefinition(const std::string& name) {
    WithBlockRecord(name, [](AcDbBlockTableRecord* pRecord) {
        // The record arrives open for read, and erasing needs it open for write. If the upgrade is
        // refused, the definition stays and no message appears.
        if (pRecord->upgradeOpen() == Acad::eOk) {
            pRecord->erase();
            pRecord->downgradeOpen();
        }
    });
}

bool ConfirmRedefine(const std::string& name) {
    // 2 replaces without asking, 1 lets a name already in g_askedBlocks through without a box, and
    // any other value asks on each call.
    const int nResolution = g_settings->ExistingBlockResolution;
    if (nResolution == 2)
        return true;
    if (nResolution == 1) {
        for (const std::string& asked : *g_askedBlocks)
            if (asked == name)
                return true;
        g_askedBlocks->push_back(name);
    }
    char szText[512];
    std::snprintf(szText, sizeof szText, "%s already exists, do you wish to overwrite?",
                  name.c_str());
    return win::MessageBox(MessageOwner(), szText, "Partorium", win::MB_YESNO) == win::IDYES;
}

int InsertBlock(Block& block, bool bFromDialog) {
    Directory* pDirectory = g_pCurrentDirectory;
    if (pDirectory == nullptr)
        return 0;
    bool bHadSpaces = false;
    const std::string& strFile = block.m_strName;
    const std::string strBlock = InsertBlockName(strFile, &bHadSpaces);
    const std::string strPath = InsertDrawingPath(pDirectory->m_strPath, strFile);
    // A multiple insert types its repeat text on the command line: a name the command line
    // would read as more than one input, or evaluate, must not get there. (The arguments of
    // the first insert are handed over whole and never evaluated.)
    if (pDirectory->m_bMultiple && !SafeToType(strBlock)) {
        win::MessageBox(MessageOwner(),
                        ("The block name \"" + strBlock +
                         "\" holds characters the command line cannot take; rename the file.")
                            .c_str(),
                        "Partorium", win::MB_OK);
        return 0;
    }

    *g_strInsertBlockName = strBlock;
    // Looked up before InsertWithScheme or the command can define the block, or a new definition
    // would pass for an old one.
    const bool bExisted = BlockDefined(strBlock);
    g_bBlockExisted = bExisted;

    // A bare name makes the host use the definition the drawing already has, a path loads the file
    // under its own name, and name=path loads it under another: "hex bolt" in folder lib becomes
    // "hex_bolt=", then the path of "hex bolt.dwg". The order of the tests matters, since a
    // refused overwrite must not reach InsertWithScheme.
    std::string strTarget;
    if (bExisted && !ConfirmRedefine(strBlock))
        strTarget = strBlock;
    else if (InsertWithScheme(strPath, strBlock, pDirectory->m_strScheme))
        strTarget = strBlock;
    else if (bHadSpaces)
        strTarget = strBlock + "=" + strPath;
    else
        strTarget = strPath;

    SetLayerForBlockName(strBlock, pDirectory->m_strScheme);

    CResBufList args;
    args.AddString("._insert");
    args.AddString(strTarget);
    // The repeat text names the block, not the path, because the first insert has defined it by
    // then. With scale mode 0 and a rotation of 90 it reads "._insert hex_bolt", Enter, " _scale 1
    // _rotate 90.000000", Enter.
    std::string strText = "._insert " + strBlock + "\n";
    AddScaleAndRotation(*pDirectory, args, &strText);
    args.AddNone();
    strText += "\n";
    *g_strLastInsert = strText;

    if (pDirectory->m_bExplode)
        g_bExplodePending = true;
    if (pDirectory->m_bMultiple)
        g_bMultiplePending = true;
    if (pDirectory->m_bRepeat && bFromDialog)
        g_bReopenPending = true;
    g_bCommandPending = true;

    if (ads_cmd(args.Head()) == RTNORM)
        return 1;
    win::MessageBox(MessageOwner(), "This file cannot be inserted.", "Partorium", win::MB_OK);
    // Only a refused command restores the layer here; after an accepted one it is still set when
    // the function returns.
    RestoreCurrentLayer();
    return 0;
}

int XrefBlock(Block& block) {
    Directory* pDirectory = g_pCurrentDirectory;
    if (pDirectory == nullptr)
        return 1;
    bool bHadSpaces = false;
    const std::string strBlock = InsertBlockName(block.m_strName, &bHadSpaces);
    const std::string strPath = InsertDrawingPath(pDirectory->m_strPath, block.m_strName);
    const std::string strTarget = bHadSpaces ? strBlock + "=" + strPath : strPath;

    SetLayerForBlockName(strBlock, pDirectory->m_strScheme);
    CResBufList args;
    args.AddString("._xref");
    args.AddString("_attach");
    args.AddString(strTarget);
    AddScaleAndRotation(*pDirectory, args, nullptr);
    args.AddNone();

    if (pDirectory->m_bRepeat)
        g_bReopenPending = true;
    g_bCommandPending = true;
    if (ads_cmd(args.Head()) != RTNORM)
        win::MessageBox(MessageOwner(), "This file cannot be xrefed", "Partorium", win::MB_OK);
    // Runs whether or not the host accepted the command, unlike in InsertBlock.
    RestoreCurrentLayer();
    return 1;
}

void ConstructInsertGlobals() {
    g_strInsertBlockName.Construct();
    g_strLastInsert.Construct();
    g_askedBlocks.Construct();
    // A module loaded again starts with nothing pending.
    g_bBlockExisted = g_bExplodePending = g_bMultiplePending = false;
    g_bReopenPending = g_bCommandPending = g_bCatalogPending = false;
    g_nSavedCmdDia = g_nSavedFileDia = 0;
}

void DestroyInsertGlobals() {
    g_askedBlocks.Destroy();
    g_strLastInsert.Destroy();
    g_strInsertBlockName.Destroy();
}
