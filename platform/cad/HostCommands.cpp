// The host's own commands: NEW and ARX (load and unload modules); QUIT is beside OPEN.
#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/cad/HostState.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/ads.h"
#include "platform/win/Numbers.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cad {
namespace {

// A new empty drawing replaces the current one (no save question: this host does not save
// the drawings it makes itself).
class CNewCommand : public Command {
public:
    // Finishes within Start without asking anything. The empty function tells SwitchDrawing to
    // keep the blank drawing it makes.
    Step Start(CommandContext&) override {
        SwitchDrawing({});
        return Step::End;
    }
    Step Feed(CommandContext&, const Input&) override { return Step::End; }
};

class CArxCommand : public Command {
    // Says which question the next input answers. It moves once, from Option to one of the file
    // states, and does not go back.
    enum class State { Option, LoadFile, UnloadFile } m_state = State::Option;

    void AskOption(CommandContext& ctx) { ctx.Ask("?/Load/Unload/Commands/Options: "); }

public:
    Step Start(CommandContext& ctx) override {
        AskOption(ctx);
        return Step::Continue;
    }

    // Each call handles one answer. The option may be shortened, and as the four keywords start
    // with different letters, no abbreviation fits two of them.
    Step Feed(CommandContext& ctx, const Input& in) override {
        std::string text = in.ToText();
        switch (m_state) {
        case State::Option:
            // Empty input ends the command normally here, but cancels it once a file name has been
            // asked for.
            if (in.IsEmpty())
                return Step::End;
            if (text == "?") {
                for (const std::string& m : LoadedModules())
                    ctx.Print(m + "\n");
                return Step::End;
            }
            if (IsKeyword(text, "Load")) {
                m_state = State::LoadFile;
                ctx.Ask("Runtime extension file: ", true);
                return Step::Continue;
            }
            if (IsKeyword(text, "Unload")) {
                m_state = State::UnloadFile;
                ctx.Ask("Unload ARX application: ", true);
                return Step::Continue;
            }
            // Lists every registered function, those of the modules first and the host's own last.
            if (IsKeyword(text, "Commands")) {
                for (const std::string& f : FunctionNames())
                    ctx.Print(f + "\n");
                return Step::End;
            }
            if (IsKeyword(text, "Options")) {
                ctx.Print("No options to set in this host.\n");
                return Step::End;
            }
            ctx.Print("Invalid option keyword.\n");
            return Step::Refuse;
        case State::LoadFile:
            if (in.IsEmpty())
                return Step::Cancel;
            // LoadModule prints the reason for a failure itself, so only the outcome is passed on.
            // Quotes around the path are removed first.
            return LoadModule(Unquote(text)) ? Step::End : Step::Fail;
        case State::UnloadFile:
            if (in.IsEmpty())
                return Step::Cancel;
            // The name may be a path, a file name or a name without extension, as FindApp accepts
            // them.
            return UnloadModule(Unquote(text)) ? Step::End : Step::Fail;
        }
        return Step::Fail;
    }
};

// A variable's value as the command line shows it.
std::string ShowValue(const resbuf& rb) {
    switch (rb.restype) {
    case RTSHORT:
        return std::to_string(rb.resval.rint);
    case RTREAL:
        return win::FormatFixed(rb.resval.rreal, 4);
    case RTSTR:
        // A null string is shown as an empty pair of quotes.
        return std::string("\"") + (rb.resval.rstring ? rb.resval.rstring : "") + "\"";
    case RTPOINT:
    case RT3DPOINT:
        return win::FormatFixed(rb.resval.rpoint[0], 4) + "," +
               win::FormatFixed(rb.resval.rpoint[1], 4) + "," +
               win::FormatFixed(rb.resval.rpoint[2], 4);
    default:
        return "";
    }
}

// SETVAR, also run by typing a variable's name at "Command: ".
class CSetVarCommand : public Command {
    // Empty while the name is still to be asked for; Feed uses this to tell a name from a value.
    std::string m_name;
    // Type of the variable's present value, noted by AskValue so that Feed knows how to read the
    // answer.
    short m_type = RTSHORT;

    // Shows the present value and asks for a new one. A read-only variable is only displayed, and
    // the command ends there.
    Step AskValue(CommandContext& ctx) {
        resbuf rb{};
        if (ads_getvar(m_name.c_str(), &rb) != RTNORM) {
            ctx.Print("Unknown variable name.\n");
            return Step::Fail;
        }
        m_type = rb.restype;
        std::string shown = ShowValue(rb);
        // The string from ads_getvar belongs to the caller; shown already holds a copy of its
        // text.
        if (rb.restype == RTSTR)
            std::free(rb.resval.rstring);
        if (SysVarReadOnly(m_name)) {
            ctx.Print(m_name + " = " + shown + " (read only)\n");
            return Step::End;
        }
        ctx.Ask(Prompt{"New value for " + m_name + " <" + shown + ">: ", m_type == RTSTR, true});
        return Step::Continue;
    }

public:
    explicit CSetVarCommand(std::string name = {}) : m_name(Upper(std::move(name))) {}

    Step Start(CommandContext& ctx) override {
        if (!m_name.empty())
            return AskValue(ctx);
        ctx.Ask("Variable name: ");
        return Step::Continue;
    }

    Step Feed(CommandContext& ctx, const Input& in) override {
        if (m_name.empty()) {
            if (in.IsEmpty())
                return Step::End;
            m_name = Upper(in.ToText());
            if (!SysVarExists(m_name)) {
                ctx.Print("Unknown variable name.\n");
                // Without this the next input would be taken as a value for the unknown name.
                m_name.clear();
                return Step::Refuse;
            }
            return AskValue(ctx);
        }
        if (in.IsEmpty())
            return Step::End; // keeps the value
        resbuf rb{};
        rb.restype = m_type;
        // Must live until ads_setvar returns, since a string value points straight into it.
        std::string text = in.ToText();
        double number = 0;
        if (m_type == RTSTR) {
            rb.resval.rstring = text.data();
        } else if (!in.ToReal(number)) {
            ctx.Print("Requires a number.\n");
            return Step::Refuse;
        } else if (m_type == RTSHORT) {
            // Range first: converting a number a short cannot hold is undefined.
            if (!(number >= -32768 && number <= 32767) || number != std::trunc(number)) {
                ctx.Print("Requires an integer between -32768 and 32767.\n");
                return Step::Refuse;
            }
            // The number is whole and in range by now: 40000 and 2.5 were refused above, and so
            // was a NaN, because the range test is written as a negation.
            rb.resval.rint = static_cast<short>(number);
        } else if (m_type == RTREAL) {
            rb.resval.rreal = number;
        } else {
            // Points end up here: ShowValue can display them, but Feed has no way to read one.
            ctx.Print("This variable cannot be set here.\n");
            return Step::Fail;
        }
        // A value the variable rejects leaves the name and type in place, so the next input is
        // read as another value.
        if (ads_setvar(m_name.c_str(), &rb) != RTNORM) {
            ctx.Print("Invalid value for " + m_name + ".\n");
            return Step::Refuse;
        }
        return Step::End;
    }
};

// These objects register the commands while statics are constructed. Each factory call makes a new
// object, so no state carries over from an earlier run.
CommandRegistrar s_new("NEW", [] { return std::make_unique<CNewCommand>(); });
CommandRegistrar s_arx("ARX", [] { return std::make_unique<CArxCommand>(); });
CommandRegistrar s_setvar("SETVAR", [] { return std::make_unique<CSetVarCommand>(); });

} // namespace

// With a name given, Start skips the question for it and goes straight to the value.
std::unique_ptr<Command> MakeSetVarCommand(const std::string& name) {
    return std::make_unique<CSetVarCommand>(name);
}

} // namespace cad
