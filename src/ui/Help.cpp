/*
 * HelpFilePath derives the book's path from the module's own, and ShowHelp loads that book into a
 * viewer that lives for one call, so each request reads it again.
 */
#include "src/ui/Help.h"

#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/log.h>

#include "platform/win/Module.h"
#include "src/ui/LibraryDlg.h"

std::string HelpFilePath() {
    const std::string module = win::ModuleFileNameOf(reinterpret_cast<const void*>(&HelpFilePath));
    const std::size_t slash = module.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : module.substr(0, slash);
    return folder.empty() ? std::string(kHelpFileName) : folder + "/" + kHelpFileName;
}

void ShowHelp(CLibraryDlg& dlg) {
    static bool s_bArchives = false;
    // Handlers are registered for the whole process, so adding one at each call would only pile
    // them up.
    if (!s_bArchives) {
        // Books are zip archives read through the toolkit's file system.
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        s_bArchives = true;
    }
    const std::string path = HelpFilePath();
    wxHtmlHelpController help(wxHF_DEFAULT_STYLE | wxHF_DIALOG | wxHF_MODAL, &dlg);
    bool bLoaded = false;
    {
        // The viewer's own complaints would come as several boxes; one clear message instead.
        wxLogNull quiet;
        bLoaded = wxFileName::FileExists(ToWx(path)) && help.AddBook(wxFileName(ToWx(path)), false);
    }
    if (!bLoaded) {
        dlg.Message("The help file " + path + " cannot be opened.", win::MB_OK);
        return;
    }
    // Modal, so the call returns once the viewer is closed and help can go out of scope.
    help.DisplayContents();
}
