// The host's own commands: QUIT, NEW and ARX (load and unload modules).
#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/cad/HostState.h"

namespace cad {
namespace {

class CQuitCommand : public Command {
public:
    Step Start(CommandContext&) override {
        Quit();
        return Step::End;
    }
    Step Feed(CommandContext&, const Input&) override { return Step::End; }
};

// A new empty drawing replaces the current one (no save question: this host does not save
// the drawings it makes itself).
class CNewCommand : public Command {
public:
    Step Start(CommandContext&) override {
        SwitchDrawing({});
        return Step::End;
    }
    Step Feed(CommandContext&, const Input&) override { return Step::End; }
};

// Keyword match as the host does it: an optional "_" for the global name, then any
// abbreviation down to the capital letters of the keyword.
bool IsKeyword(const std::string& typed, const std::string& keyword, size_t minimum = 1) {
    std::string t = typed;
    if (!t.empty() && t[0] == '_')
        t.erase(0, 1);
    t = Upper(t);
    std::string k = Upper(keyword);
    return t.size() >= minimum && t.size() <= k.size() && k.compare(0, t.size(), t) == 0;
}

std::string Unquote(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

class CArxCommand : public Command {
    enum class State { Option, LoadFile, UnloadFile } m_state = State::Option;

    void AskOption(CommandContext& ctx) { ctx.Ask("?/Load/Unload/Commands/Options: "); }

public:
    Step Start(CommandContext& ctx) override {
        AskOption(ctx);
        return Step::Continue;
    }

    Step Feed(CommandContext& ctx, const Input& in) override {
        std::string text = in.ToText();
        switch (m_state) {
        case State::Option:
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
            return LoadModule(Unquote(text)) ? Step::End : Step::Fail;
        case State::UnloadFile:
            if (in.IsEmpty())
                return Step::Cancel;
            return UnloadModule(Unquote(text)) ? Step::End : Step::Fail;
        }
        return Step::Fail;
    }
};

CommandRegistrar s_quit("QUIT", [] { return std::make_unique<CQuitCommand>(); });
CommandRegistrar s_new("NEW", [] { return std::make_unique<CNewCommand>(); });
CommandRegistrar s_arx("ARX", [] { return std::make_unique<CArxCommand>(); });

} // namespace
} // namespace cad
