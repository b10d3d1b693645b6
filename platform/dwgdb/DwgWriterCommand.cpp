// SAVEAS writes the current drawing (.dwg, or DXF by the name's extension).
#include <filesystem>
#include <memory>

#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/cad/HostState.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/dbmain.h"
#include "platform/dwgdb/DwgWriter.h"
#include "platform/dwgdb/DxfWriter.h"

namespace dwg {
namespace {

namespace fs = std::filesystem;

// Lets extensions be compared whatever their case: "Plan.DWG" gives ".dwg", and a name without an
// extension gives an empty string. The cast to unsigned char is needed because tolower is
// undefined for negative values.
std::string LowerExtension(const fs::path& p) {
    std::string e = p.extension().string();
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// A dialogue of one or two answers. Start asks for the name, and Feed takes each answer, using
// m_confirm to tell a file name from the reply to the replace question.
class CSaveAsCommand : public cad::Command {
public:
    cad::Step Start(cad::CommandContext& ctx) override {
        ctx.Ask("Save drawing as <" + cad::GetSysVarString("DWGNAME") + ">: ", true);
        return cad::Step::Continue;
    }
    cad::Step Feed(cad::CommandContext& ctx, const cad::Input& in) override {
        if (m_confirm) {
            const std::string a = in.ToText();
            // The default is no, so Enter or anything not starting with y cancels without writing.
            if (a.empty() || (a[0] != 'y' && a[0] != 'Y'))
                return cad::Step::Cancel;
            return Save(ctx);
        }
        std::string name = cad::Unquote(in.ToText());
        if (name.empty()) {
            // Enter keeps the current name, in the drawing's folder.
            name = cad::GetSysVarString("DWGPREFIX") + cad::GetSysVarString("DWGNAME");
        }
        fs::path path(name);
        const std::string ext = LowerExtension(path);
        // The extension is appended, not swapped, so "plan.v2" becomes "plan.v2.dwg".
        if (ext != ".dwg" && ext != ".dxf")
            path += ".dwg";
        // Kept in a member because Save may run in a later Feed call, after the replace question.
        m_path = path;
        std::error_code ec;
        // The error_code forms do not throw; a path that cannot be examined counts as neither a
        // folder nor an existing file, and the save itself then reports the trouble.
        if (fs::is_directory(m_path, ec)) {
            ctx.Print("\n\"" + m_path.string() + "\" is a folder.\n");
            return cad::Step::Fail;
        }
        if (fs::exists(m_path, ec)) {
            m_confirm = true;
            ctx.Ask("A drawing with this name already exists. Replace it? <N>: ");
            return cad::Step::Continue;
        }
        return Save(ctx);
    }

private:
    cad::Step Save(cad::CommandContext& ctx) {
        AcDbDatabase* db = acdbCurDwg();
        if (!db)
            return cad::Step::Fail;
        std::string error;
        const bool dxf = LowerExtension(m_path) == ".dxf";
        // The update time is set before the write, so that the file is made from a database that
        // already has it.
        if (!dxf) {
            AcDbDate now = AcDbDate::now();
            db->setTdupdate(now);
        }
        std::map<std::string, int> leftOut;
        DwgWriteOptions options;
        options.leftOut = &leftOut;
        const bool ok = dxf ? WriteDxfFile(*db, m_path.string(), &error, &leftOut)
                            : WriteDwgFile(*db, m_path.string(), options, &error);
        if (!ok) {
            ctx.Print("\nThe drawing could not be saved: " + error + "\n");
            return cad::Step::Fail;
        }
        // What is not written is said, never dropped in silence. The formats could often
        // hold it: it is this writer that has no form for it.
        if (!leftOut.empty())
            ctx.Print(std::string("\nNot saved, this program writes no ") +
                      (dxf ? "DXF" : "release 14") + " form of them: " +
                      LeftOutText(leftOut) + ".\n");
        // A DXF save leaves the drawing's name and DBMOD alone, so unsaved changes still count as
        // unsaved.
        if (!dxf) {
            // The drawing now has this name and nothing unsaved.
            std::error_code ec;
            const fs::path full = fs::absolute(m_path, ec);
            cad::SetSysVarString("DWGNAME", full.filename().string());
            // The closing slash is needed because Feed joins DWGPREFIX and DWGNAME directly.
            cad::SetSysVarString("DWGPREFIX", full.parent_path().string() + "/");
            cad::SetSysVarShort("DBMOD", 0);
            db->setOriginalFileName(full.string());
        }
        return cad::Step::End;
    }

    fs::path m_path;
    bool m_confirm = false;
};

// The factory makes a new object on each call, so m_confirm starts out false.
cad::CommandRegistrar s_saveAs("SAVEAS", [] { return std::make_unique<CSaveAsCommand>(); });

} // namespace
} // namespace dwg
