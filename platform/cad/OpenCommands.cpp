// OPEN (a drawing file replaces the current drawing) and QUIT, both after the question
// whether to save a changed drawing, and AMCATALOG (the catalog command of hosts started
// with it).
#include "platform/cad/CommandProcessor.h"
#include "platform/cad/DwgIo.h"
#include "platform/cad/Host.h"
#include "platform/cad/HostState.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/ads.h"
#include "platform/cad/dbmain.h"

#include <memory>
#include <string>
#include <sys/stat.h>

namespace cad {

const char* WhyNotRead(Acad::ErrorStatus es) {
    switch (es) {
    case Acad::eFileNotFound:
        return "the file does not exist";
    case Acad::eFileLockedByOtherProgram:
        return "the drawing is in use by another program";
    case Acad::eFileAccessErr:
        return "the file cannot be read";
    case Acad::eDwgNotRecognized:
        return "not a drawing file";
    case Acad::eInvalidDwgVersion:
        return "drawing of a release this reader does not read";
    default:
        return "damaged drawing file";
    }
}

namespace {

bool IsYes(const std::string& t) {
    std::string u = Upper(t[0] == '_' ? t.substr(1) : t);
    return !u.empty() && std::string("YES").compare(0, u.size(), u) == 0;
}
bool IsNo(const std::string& t) {
    std::string u = Upper(t[0] == '_' ? t.substr(1) : t);
    return !u.empty() && std::string("NO").compare(0, u.size(), u) == 0;
}

// Asks whether to save a changed drawing and saves it when told to (as the file it was read
// from, else under a name asked for), then goes on with what the command is for.
class CSaveFirstCommand : public Command {
    enum class State { Save, SaveAs, Next } m_state = State::Next;

public:
    Step Start(CommandContext& ctx) override {
        if (GetSysVarShort("DBMOD") != 0) {
            m_state = State::Save;
            // The release's own wording is not known; this is the host's.
            ctx.Ask("Save changes to " + GetSysVarString("DWGNAME") + "? <Y>: ");
            return Step::Continue;
        }
        return Proceed(ctx);
    }

    Step Feed(CommandContext& ctx, const Input& in) override {
        const std::string text = Unquote(in.ToText());
        switch (m_state) {
        case State::Save:
            if (in.IsEmpty() || IsYes(text)) {
                AcDbDatabase* db = acdbCurDwg();
                if (db && !db->originalFileName().empty())
                    return Save(ctx, db->originalFileName());
                m_state = State::SaveAs;
                ctx.Ask(Prompt{"Save drawing as: ", true, false});
                return Step::Continue;
            }
            if (IsNo(text)) {
                m_state = State::Next;
                return Proceed(ctx);
            }
            ctx.Print("Please answer Yes or No.\n");
            return Step::Refuse;
        case State::SaveAs:
            if (text.empty())
                return Step::Cancel;
            return Save(ctx, EndsWithDwg(text) ? text : text + ".dwg");
        case State::Next:
            return FeedNext(ctx, text);
        }
        return Step::Fail;
    }

protected:
    // After the question (or without one): the command's own work.
    virtual Step Proceed(CommandContext& ctx) = 0;
    // An input to a prompt that Proceed asked.
    virtual Step FeedNext(CommandContext& ctx, const std::string& text) = 0;

private:
    Step Save(CommandContext& ctx, const std::string& path) {
        std::string error;
        AcDbDatabase* db = acdbCurDwg();
        const auto write = GetDwgIo().write;
        if (!db || !write || !write(*db, path, &error)) {
            ctx.Print("The drawing could not be saved to \"" + path + "\": " + error + "\n");
            return Step::Fail;
        }
        ctx.Print("Saved \"" + path + "\".\n");
        m_state = State::Next;
        return Proceed(ctx);
    }
};

class COpenCommand : public CSaveFirstCommand {
protected:
    Step Proceed(CommandContext& ctx) override {
        ctx.Ask(Prompt{"Enter name of drawing to open: ", true, false});
        return Step::Continue;
    }
    Step FeedNext(CommandContext& ctx, const std::string& text) override {
        return OpenFile(ctx, text);
    }

private:
    Step OpenFile(CommandContext& ctx, std::string path) {
        if (path.empty())
            return Step::Cancel;
        if (!EndsWithDwg(path)) {
            struct stat st {};
            if (stat(path.c_str(), &st) != 0)
                path += ".dwg";
        }
        // Read before anything closes, so that a bad file leaves the current drawing open.
        auto db = std::make_unique<AcDbDatabase>(false);
        if (const Acad::ErrorStatus es = db->readDwgFile(path.c_str()); es != Acad::eOk) {
            ctx.Print("Cannot open the drawing \"" + path + "\": " + WhyNotRead(es) + ".\n");
            return Step::Fail;
        }
        const size_t slash = path.find_last_of('/');
        const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        SwitchDrawing([&] {
            db->setOriginalFileName(path);
            db->setDbmod(0);
            acdbHostSetCurDwg(std::move(db));
            SetSysVarString("DWGNAME", name);
            SetSysVarString("DWGPREFIX", prefix);
            SetSysVarShort("DBMOD", 0);
            return true;
        });
        return Step::End;
    }
};

// A changed drawing is saved or given up first; failing to save it keeps the host running.
class CQuitCommand : public CSaveFirstCommand {
protected:
    Step Proceed(CommandContext&) override {
        Quit();
        return Step::End;
    }
    Step FeedNext(CommandContext&, const std::string&) override { return Step::End; }
};

// What this host's catalog does with a drawing: it names the file it would catalog.
class CCatalogCommand : public Command {
public:
    Step Start(CommandContext& ctx) override {
        ctx.Ask(Prompt{"Drawing to catalog: ", true, false});
        return Step::Continue;
    }

    Step Feed(CommandContext& ctx, const Input& in) override {
        const std::string path = Unquote(in.ToText());
        if (path.empty())
            return Step::Cancel;
        const std::string file = EndsWithDwg(path) ? path : path + ".dwg";
        struct stat st {};
        if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            ctx.Print("AMCATALOG: no drawing \"" + file + "\".\n");
            return Step::Fail;
        }
        ctx.Print("AMCATALOG: would catalog \"" + file + "\".\n");
        return Step::End;
    }
};

CommandRegistrar s_open("OPEN", [] { return std::make_unique<COpenCommand>(); });
CommandRegistrar s_quit("QUIT", [] { return std::make_unique<CQuitCommand>(); });
CommandRegistrar s_catalog(
    "AMCATALOG", [] { return std::make_unique<CCatalogCommand>(); },
    [] { return GetHostOptions().catalog; });

} // namespace
} // namespace cad
