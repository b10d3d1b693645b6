#pragma once
// The command processor: one command at a time, run as a sequence of prompts.
// Input comes from the arguments of ads_cmd first, then from the command line (typed text,
// text typed through the main window, script lines, picked points).
//
// A command is a registered object: a factory makes one instance per run, and the instance is
// a state machine over prompts. The processor asks it for nothing but Start and Feed, so new
// commands (INSERT, XREF, EXPLODE, OPEN, ...) register without touching the processor:
//
//   class CQuitCommand : public cad::Command { ... };
//   static cad::CommandRegistrar s_quit("QUIT", [] { return std::make_unique<CQuitCommand>(); });
#include "platform/cad/rxregistry.h"
#include <functional>
#include <memory>
#include <string>

namespace cad {

// One answer to a prompt. Typed input is always Text; ads_cmd may pass typed values.
struct PT_CAD_API Input {
    enum class Kind { Text, Real, Integer, Point, EName };
    Kind kind = Kind::Text;
    std::string text;
    double real = 0.0;
    long integer = 0;
    double point[3] = {0, 0, 0};
    long ename[2] = {0, 0};
    bool fromProgram = false; // given by ads_cmd (not typed by the user or a script)

    static Input Text(std::string t);
    static Input Point(double x, double y, double z);

    // Space or Enter alone.
    bool IsEmpty() const { return kind == Kind::Text && text.empty(); }
    // A number from a real, an integer or text that is a whole number.
    bool ToReal(double& value) const;
    // A point from a point or text "x,y" / "x,y,z".
    bool ToPoint(double (&value)[3]) const;
    // What the user would have typed for this value.
    std::string ToText() const;
};

struct Prompt {
    std::string text;           // printed before the input, e.g. "Insertion point: "
    bool acceptsSpaces = false; // only Enter ends the input
    bool evaluatesLisp = true;  // "(" and "!" start LISP (string prompts: only with TEXTEVAL 1)
};

// What a command says after each step.
enum class Step {
    Continue, // a new prompt was asked with Ask
    End,      // finished: commandEnded
    Cancel,   // gave up as Escape would: commandCancelled
    Fail,     // could not do its work: commandFailed
    Refuse    // the input does not fit the prompt: re-prompt when typed, fail when from ads_cmd
};

class PT_CAD_API CommandContext {
public:
    // Sets the prompt of the next input.
    void Ask(const Prompt& prompt);
    void Ask(const std::string& text, bool acceptsSpaces = false);
    // Text on the command line.
    void Print(const std::string& text);
};

class PT_CAD_API Command {
public:
    virtual ~Command();
    // Asks the first prompt (Continue) or finishes at once.
    virtual Step Start(CommandContext& ctx) = 0;
    // One input for the prompt last asked.
    virtual Step Feed(CommandContext& ctx, const Input& input) = 0;
    // The command stops before it ended (Escape, refusal, failure, a drawing closing).
    virtual void Abort() {}
};

using CommandFactory = std::function<std::unique_ptr<Command>()>;

// globalName is the upper-case English name ("INSERT"). available, when given, says whether
// the host knows the command right now (AMCATALOG only with --catalog).
PT_CAD_API void RegisterCommand(const std::string& globalName, CommandFactory factory,
                                std::function<bool()> available = {});
PT_CAD_API void UnregisterCommand(const std::string& globalName);
// By name without prefixes ("._insert", "-INSERT" and "insert" all find INSERT).
PT_CAD_API bool IsCommandKnown(const std::string& name);

struct PT_CAD_API CommandRegistrar {
    CommandRegistrar(const char* globalName, CommandFactory factory,
                     std::function<bool()> available = {});
};

// Strips the prefixes ".", "_", "-", "'" and returns the upper-case name.
PT_CAD_API std::string GlobalCommandName(const std::string& typed);

} // namespace cad
