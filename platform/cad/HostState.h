#pragma once
// Host internals shared by the sources of this folder (not for modules).
#include "platform/cad/Lisp.h"
#include "platform/cad/acadstrc.h"
#include "platform/cad/aced.h"
#include "platform/cad/rxapp.h"
#include <memory>
#include <string>
#include <vector>

namespace cad {

AcEditor* Editor();
bool SetApplicationLocked(void* appId, bool locked);
bool IsApplicationLocked(const std::string& name);

// A registered function of the current drawing.
struct HostFunction {
    std::string name; // as given: "c:partorium", "partorium"
    short code = 0;
    int (*fn)() = nullptr;
};

// Finds a function by name without regard to case; false when none.
bool FindFunction(const std::string& name, void*& app, HostFunction& fn);
// Calls it as the host does (the module's handler, else kInvkSubrMsg). Returns RSRSLT or
// RSERR; result holds what the function returned with ads_ret*.
int InvokeFunction(void* app, const HostFunction& fn, LispValue& result);
std::vector<std::string> FunctionNames();

void Trace(const std::string& text);

// The reason a drawing could not be read, in the words DWGINFO uses for the same files.
const char* WhyNotRead(Acad::ErrorStatus es);
std::string Upper(std::string s);
std::string Lower(std::string s);
// Keyword match as the host does it: an optional "_" for the global name, then any
// abbreviation of the keyword of at least minimum characters.
bool IsKeyword(const std::string& typed, const std::string& keyword, size_t minimum = 1);
// A file name typed at a prompt may be quoted (names with spaces); the quotes are not part of it.
std::string Unquote(std::string s);
bool EndsWithDwg(const std::string& s);

// Provided by the command processor.
void AbortActiveCommand();

// SETVAR for one variable (a variable's name typed at "Command: ").
class Command;
std::unique_ptr<Command> MakeSetVarCommand(const std::string& name);

// Binds the current drawing database to the host (HostDrawing.cpp).
void WireHostDrawing();

// Provided by the LISP hooks.
int ColorDialog(int colour, bool allowMeta);
bool Entlast(long (&name)[2]);

} // namespace cad
