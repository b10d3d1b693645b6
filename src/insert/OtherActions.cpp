// Open and catalog: the block's drawing handed to a host command other than insert.
#include "platform/cad/ads.h"
#include "platform/win/Window.h"
#include "src/insert/CommandCompletion.h"
#include "src/insert/Insert.h"
#include "src/insert/ResBufList.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"

int OpenBlock(Block& block) {
    Directory* pDirectory = g_pCurrentDirectory;
    if (pDirectory == nullptr)
        return 1;
    const std::string strPath = InsertDrawingPath(pDirectory->m_strPath, block.m_strName);

    int nDbMod = 0;
    CResBufList dbmod;
    const bool bRead = ads_getvar("dbmod", dbmod.BeginHostCall()) == RTNORM;
    dbmod.EndHostCall();
    if (!bRead || !dbmod.GetInt(0, nDbMod))
        nDbMod = 0;

    CResBufList args;
    args.AddString("._open");
    if (nDbMod != 0) {
        // The user answers the host's question whether to save the changes.
        CResBufList echo;
        echo.AddShort(1);
        ads_setvar("CMDECHO", echo.BeginHostCall());
        echo.EndHostCall();
        args.AddString("\\");
    }
    args.AddString(strPath);
    args.AddNone();
    ads_cmd(args.Head());
    return 1;
}

int CatalogBlock(Block& block) {
    Directory* pDirectory = g_pCurrentDirectory;
    if (pDirectory == nullptr)
        return 1;
    // Always a separator, even after one the folder ends with.
    const std::string strPath = pDirectory->m_strPath + "/" + block.m_strName;
    // Typed between quotes: a quote would end the text early, a line end or control
    // character would end the input, and "(" or "!" would be evaluated.
    if (!SafeToType(strPath) || !SafeToType(block.m_strName) ||
        strPath.find('"') != std::string::npos) {
        win::MessageBox(adsw_acadMainWnd(),
                        ("\"" + strPath +
                         "\" holds characters the command line cannot take; it is not "
                         "catalogued.")
                            .c_str(),
                        "Partorium", win::MB_OK);
        return 1;
    }
    g_bCatalogPending = true;

    CResBufList value;
    int nValue = 0;
    ads_getvar("CMDDIA", value.BeginHostCall());
    value.EndHostCall();
    if (value.GetInt(0, nValue))
        g_nSavedCmdDia = nValue;
    value.Clear();
    ads_getvar("FILEDIA", value.BeginHostCall());
    value.EndHostCall();
    if (value.GetInt(0, nValue))
        g_nSavedFileDia = nValue;

    // Command-line input instead of dialogs for the catalog command.
    CResBufList zero;
    zero.AddShort(0);
    ads_setvar("CMDDIA", zero.BeginHostCall());
    zero.EndHostCall();
    ads_setvar("FILEDIA", zero.BeginHostCall());
    zero.EndHostCall();

    g_bCommandPending = true;
    TypeOnCommandLine("._amcatalog \"" + strPath + "\"\n");
    return 1;
}
