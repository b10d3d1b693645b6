// DWGINFO: prints what the reader understood of a drawing file.
#include "platform/cad/CommandProcessor.h"
#include "platform/dwg/DwgInfo.h"

namespace dwg {
namespace {

class CDwgInfoCommand : public cad::Command {
public:
    cad::Step Start(cad::CommandContext& ctx) override {
        ctx.Ask("Drawing file: ", true);
        return cad::Step::Continue;
    }
    cad::Step Feed(cad::CommandContext& ctx, const cad::Input& in) override {
        std::string path = in.ToText();
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        // A quoted empty path becomes empty here and cancels below.
        if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
            path = path.substr(1, path.size() - 2);
        if (path.empty())
            return cad::Step::Cancel;
        bool readable = false;
        ctx.Print(DwgInfoText(path, &readable));
        // The text is printed either way; the flag only decides whether the command ends as done
        // or as failed.
        return readable ? cad::Step::End : cad::Step::Fail;
    }
};

cad::CommandRegistrar s_dwgInfo("DWGINFO", [] { return std::make_unique<CDwgInfoCommand>(); });

} // namespace
} // namespace dwg
