// The command processor: input queue, splitting into inputs, command dispatch, ads_cmd and
// ads_getstring. One command runs at a time; registered functions run as commands too.
#include "platform/cad/CommandProcessor.h"
#include "platform/win/Numbers.h"
#include "platform/cad/Host.h"
#include "platform/cad/HostState.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/ads.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>

namespace cad {

// --- Input --------------------------------------------------------------------------------

Input Input::Text(std::string t) {
    Input in;
    in.text = std::move(t);
    return in;
}

Input Input::Point(double x, double y, double z) {
    Input in;
    in.kind = Kind::Point;
    in.point[0] = x;
    in.point[1] = y;
    in.point[2] = z;
    return in;
}

namespace {
// In no locale: a comma on this command line separates coordinates.
bool ParseNumber(const std::string& s, double& v) {
    return win::ParseNumber(s, v);
}
std::string Number(double v) {
    return win::FormatGeneral(v, 15);
}
} // namespace

bool Input::ToReal(double& value) const {
    switch (kind) {
    case Kind::Real:
        value = real;
        return true;
    case Kind::Integer:
        value = static_cast<double>(integer);
        return true;
    // Text typed by the user or sent by a program may hold a number; points and entity names are
    // refused.
    case Kind::Text:
        return ParseNumber(text, value);
    default:
        return false;
    }
}

bool Input::ToPoint(double (&value)[3]) const {
    if (kind == Kind::Point) {
        for (int i = 0; i < 3; ++i)
            value[i] = point[i];
        return true;
    }
    if (kind != Kind::Text)
        return false;
    // Parsed into v first, so a refused text leaves the caller's value untouched. Two coordinates
    // are enough: "5,7" gives 5, 7, 0, while "5" alone is refused.
    double v[3] = {0, 0, 0};
    size_t start = 0;
    int n = 0;
    while (n < 3) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!ParseNumber(part, v[n]))
            return false;
        ++n;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (n < 2 || (n == 3 && text.find(',', start) != std::string::npos))
        return false;
    for (int i = 0; i < 3; ++i)
        value[i] = v[i];
    return true;
}

std::string Input::ToText() const {
    switch (kind) {
    case Kind::Text:
        return text;
    case Kind::Real:
        return Number(real);
    case Kind::Integer:
        return std::to_string(integer);
    case Kind::Point:
        return Number(point[0]) + "," + Number(point[1]) + "," + Number(point[2]);
    case Kind::EName: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "<Entity name: %lx>", ename[0]);
        return buf;
    }
    }
    return text;
}

Command::~Command() = default;

// --- Registry of commands -----------------------------------------------------------------

namespace {

struct Registered {
    CommandFactory factory;
    // An empty function means the command is available without condition.
    std::function<bool()> available;
};

// Built on first use, so a CommandRegistrar that runs during static initialisation finds the map
// ready. It is not deleted, so it also outlasts the destruction of static objects.
std::map<std::string, Registered>& Commands() {
    static auto* commands = new std::map<std::string, Registered>;
    return *commands;
}

// A command whose availability test says no is treated like one that is not registered. The
// pointer leads into the map and holds until that entry is erased.
const Registered* FindCommand(const std::string& global) {
    auto it = Commands().find(global);
    if (it == Commands().end() || (it->second.available && !it->second.available()))
        return nullptr;
    return &it->second;
}

} // namespace

// Strips the leading prefix characters in any order and number, so "'_.line" becomes "LINE". A
// text made only of prefixes gives an empty name, which the callers refuse.
std::string GlobalCommandName(const std::string& typed) {
    size_t i = 0;
    while (i < typed.size() &&
           (typed[i] == '.' || typed[i] == '_' || typed[i] == '-' || typed[i] == '\''))
        ++i;
    return Upper(typed.substr(i));
}

void RegisterCommand(const std::string& globalName, CommandFactory factory,
                     std::function<bool()> available) {
    // Registering a name again replaces the earlier entry.
    Commands()[Upper(globalName)] = {std::move(factory), std::move(available)};
}

void UnregisterCommand(const std::string& globalName) {
    Commands().erase(Upper(globalName));
}

// Also finds functions registered as "c:NAME". The names of system variables are not counted,
// although StartCommand accepts them.
bool IsCommandKnown(const std::string& name) {
    std::string global = GlobalCommandName(name);
    if (global.empty())
        return false;
    if (FindCommand(global))
        return true;
    void* app = nullptr;
    HostFunction fn;
    return FindFunction("c:" + global, app, fn);
}

CommandRegistrar::CommandRegistrar(const char* globalName, CommandFactory factory,
                                   std::function<bool()> available) {
    RegisterCommand(globalName, std::move(factory), std::move(available));
}

// --- Processor state ----------------------------------------------------------------------

namespace {

// One element of the input queue. c has meaning only for Char and p only for Point.
struct Event {
    enum class Kind { Char, Point, Escape } kind = Kind::Char;
    char c = 0;
    double p[3] = {0, 0, 0};
};

// The arguments of one ads_cmd call.
struct ArgFeed {
    std::vector<Input> items;
    size_t next = 0;
    // Set by Apply when the command refuses one of these arguments; ads_cmd then stops and returns
    // RTERROR.
    bool failed = false;
    bool HasMore() const { return next < items.size(); }
};

// None means that no complete input is at hand; Cancel also covers quitting and a LISP expression
// that failed.
enum class Read { Got, Cancel, None };

const Prompt kIdlePrompt{"Command: ", false, true};

// The state shared by the whole command line. TypeText, PickPoint, PressEscape and the script fill
// the queue, and TakeOnce empties it. ProcessInput and ads_cmd hand each input either to the
// active command or to StartCommand, then let Apply or Finish act on the answer. There is one
// active command at most, and its prompt stays in force until the command asks anew or ends.
struct Processor {
    std::deque<Event> queue;
    std::function<bool(std::string&)> script;
    // Once the source has returned false it is not asked again until SetScriptSource installs
    // another.
    bool scriptEnded = false;
    std::function<void()> poster;
    std::function<bool()> waiter;
    std::function<void(const std::string&)> promptSink;
    // Points to objects on the stack of running ads_cmd calls, innermost last. Nothing here owns
    // them; each call pushes and pops its own.
    std::vector<ArgFeed*> feeds;
    std::unique_ptr<Command> active;
    std::string activeName;
    Prompt prompt = kIdlePrompt;
    // True once the current prompt is on the command line, so waiting repeatedly does not print it
    // again.
    bool promptShown = false;
    // Set while some reader is consuming input. ProcessInput then returns at once, and newly
    // queued input is left to that reader.
    bool busy = false;
    int functionDepth = 0;
    // Kept as typed, prefixes included, for the empty Enter that repeats it.
    std::string lastCommand;
    // Counts calls that queue input, not characters; script lines do not add to it.
    uint64_t arrivals = 0;
};

Processor& P() {
    static auto* p = new Processor;
    return *p;
}

CommandContext g_context;

void ShowPromptChange() {
    if (P().promptSink)
        P().promptSink(P().prompt.text);
}

// The sink hears of the new prompt at once, but the command line prints it only when an input is
// echoed or a reader starts to wait.
void SetPrompt(const Prompt& p) {
    P().prompt = p;
    P().promptShown = false;
    ShowPromptChange();
}

void PrintPromptOnce() {
    if (!P().promptShown) {
        P().promptShown = true;
        PrintText(P().prompt.text);
    }
}

// The input as the command line shows it after its prompt.
void Echo(const Input& in) {
    // Nothing is printed here, yet the prompt is marked as shown because it has already been
    // answered.
    if (in.fromProgram && GetSysVarShort("CMDECHO") == 0) {
        P().promptShown = true;
        return;
    }
    PrintPromptOnce();
    PrintText(in.ToText() + "\n");
}

Input FromLisp(const LispValue& v) {
    Input in;
    switch (v.kind) {
    case LispValue::Kind::Str:
        in.text = v.s;
        break;
    case LispValue::Kind::Int:
        in.kind = Input::Kind::Integer;
        in.integer = v.i;
        break;
    case LispValue::Kind::Real:
        in.kind = Input::Kind::Real;
        in.real = v.r;
        break;
    case LispValue::Kind::EName:
        in.kind = Input::Kind::EName;
        in.ename[0] = v.ename[0];
        in.ename[1] = v.ename[1];
        break;
    case LispValue::Kind::List: {
        // A list of two or three numbers, such as (1 2.5), becomes a point. Any other list is
        // passed on in its printed form.
        bool point = v.list.size() >= 2 && v.list.size() <= 3;
        for (const auto& e : v.list)
            point = point && (e.kind == LispValue::Kind::Int || e.kind == LispValue::Kind::Real);
        if (point) {
            in.kind = Input::Kind::Point;
            for (size_t i = 0; i < v.list.size(); ++i)
                in.point[i] = v.list[i].kind == LispValue::Kind::Int
                                  ? static_cast<double>(v.list[i].i)
                                  : v.list[i].r;
        } else {
            in.text = v.Print();
        }
        break;
    }
    // Nil leaves an empty text, which a command receives like a plain Enter.
    case LispValue::Kind::Nil:
        break;
    default:
        in.text = v.Print();
        break;
    }
    return in;
}

// Takes one complete input for prompt p from the front of the queue. Incomplete typing
// (no terminator yet) stays queued.
enum class Take { Got, Cancel, None, Again };

// How the last LISP input's value is shown when it was typed at "Command: ".
std::string g_lispShown;

Take TakeOnce(const Prompt& p, Input& out, bool& wasLisp) {
    auto& q = P().queue;
    wasLisp = false;
    // '\r' of text with Windows line ends is not part of any input
    while (!q.empty() && q.front().kind == Event::Kind::Char && q.front().c == '\r')
        q.pop_front();
    if (q.empty())
        return Take::None;
    if (q.front().kind == Event::Kind::Escape) {
        q.pop_front();
        return Take::Cancel;
    }
    if (q.front().kind == Event::Kind::Point) {
        out = Input::Point(q.front().p[0], q.front().p[1], q.front().p[2]);
        q.pop_front();
        return Take::Got;
    }
    std::string text;
    size_t i = 0;
    // Spaces and line ends inside an expression do not end it. The text is gathered again from the
    // front of the queue at each attempt, so an expression may arrive in several pieces.
    if (p.evaluatesLisp && q.front().c == '(') {
        // the expression ends where its parentheses close, outside strings
        for (; i < q.size() && q[i].kind == Event::Kind::Char; ++i)
            text.push_back(q[i].c);
        const size_t end = LispExpressionEnd(text);
        if (end != std::string::npos) {
            text.resize(end);
            i = end;
            // the Enter or Space that submitted the expression belongs to it
            if (i < q.size() && q[i].kind == Event::Kind::Char && (q[i].c == '\n' || q[i].c == ' '))
                ++i;
            // Removed before evaluation, so anything the expression runs that reads input finds
            // the queue already past it.
            q.erase(q.begin(), q.begin() + static_cast<long>(i));
            LispValue value;
            std::string error;
            wasLisp = true;
            // shown before it runs: what it prints comes after it
            PrintPromptOnce();
            PrintText(text + "\n");
            if (!LispEval(text, value, error)) {
                PrintText(error + "\n");
                // The error text has followed the prompt, so the prompt has to be printed anew.
                // The Cancel also ends an active command.
                P().promptShown = false;
                return Take::Cancel;
            }
            out = FromLisp(value);
            g_lispShown = value.Print();
            return Take::Got;
        }
    } else {
        for (; i < q.size() && q[i].kind == Event::Kind::Char; ++i) {
            char c = q[i].c;
            if (c == '\r')
                continue;
            // Where spaces are accepted only Enter ends the input; elsewhere a space or tab does
            // so too.
            if (c == '\n' || (!p.acceptsSpaces && (c == ' ' || c == '\t'))) {
                q.erase(q.begin(), q.begin() + static_cast<long>(i) + 1);
                // "!x" stands for the value of the symbol x, while a lone "!" stays ordinary text.
                if (p.evaluatesLisp && text.size() > 1 && text[0] == '!') {
                    LispValue value;
                    LispGetSymbol(text.substr(1), value);
                    g_lispShown = value.Print();
                    wasLisp = true;
                    PrintPromptOnce();
                    PrintText(text + "\n");
                    out = FromLisp(value);
                    return Take::Got;
                }
                out = Input::Text(text);
                return Take::Got;
            }
            text.push_back(c);
        }
    }
    if (i < q.size()) {
        // a point or Escape came before the typing was ended: the typing is dropped
        q.erase(q.begin(), q.begin() + static_cast<long>(i));
        // The point or Escape is now at the front, and the next pass takes it.
        return Take::Again;
    }
    return Take::None;
}

// Takes one complete input for prompt p from the front of the queue. Incomplete typing
// (no terminator yet) stays queued.
Read TakeQueued(const Prompt& p, Input& out, bool& wasLisp) {
    for (;;) {
        switch (TakeOnce(p, out, wasLisp)) {
        case Take::Got:
            return Read::Got;
        case Take::Cancel:
            return Read::Cancel;
        case Take::None:
            return Read::None;
        // At least one character was dropped before Again came back, so the queue shrinks with
        // each round and the loop ends.
        case Take::Again:
            break;
        }
    }
}

bool PullScriptLine() {
    Processor& pr = P();
    if (!pr.script || pr.scriptEnded)
        return false;
    std::string line;
    if (!pr.script(line)) {
        pr.scriptEnded = true;
        return false;
    }
    // Goes straight into the queue without Queued(), so the poster is not called; the reader that
    // pulled the line consumes it.
    for (char c : line) {
        if (c == '\x1b')
            pr.queue.push_back({Event::Kind::Escape, 0, {0, 0, 0}});
        else
            pr.queue.push_back({Event::Kind::Char, c, {0, 0, 0}});
    }
    // a line that only cancels is not followed by an Enter
    if (line.find_first_not_of('\x1b') != std::string::npos || line.empty())
        pr.queue.push_back({Event::Kind::Char, '\n', {0, 0, 0}});
    return true;
}

// One input from the command line: queued typing first, then the script. With wait, runs
// the host's event loop until something comes.
Read ReadCommandLine(const Prompt& p, Input& out, bool wait, bool* lispOut = nullptr) {
    for (;;) {
        // Quitting reads as a cancel, so commands and functions that wait for input can unwind.
        if (QuitDone())
            return Read::Cancel;
        bool wasLisp = false;
        Read r = TakeQueued(p, out, wasLisp);
        if (lispOut)
            *lispOut = wasLisp;
        if (r == Read::Got) {
            // LISP input was already echoed by TakeOnce before it ran.
            if (!wasLisp) {
                PrintPromptOnce();
                PrintText(out.ToText() + "\n");
            }
            return r;
        }
        if (r == Read::Cancel)
            return r;
        // The script is asked only when the queue holds no complete input. Unfinished typing stays
        // in front, so the script line continues it.
        if (PullScriptLine())
            continue;
        if (!wait)
            return Read::None;
        PrintPromptOnce();
        // With no waiter, or one that gives up, the read has to end here. Unfinished typing gives
        // None and an empty queue gives Cancel.
        if (!P().waiter || !P().waiter())
            return HasQueuedInput() ? Read::None : Read::Cancel;
    }
}

// The next input for the prompt: the innermost ads_cmd's arguments, then the command line.
Read ReadAny(const Prompt& p, Input& out, bool wait) {
    // Only the innermost call's arguments are looked at. When they run out, input comes from the
    // command line and not from an outer ads_cmd.
    if (!P().feeds.empty() && P().feeds.back()->HasMore()) {
        ArgFeed* f = P().feeds.back();
        Input in = f->items[f->next++];
        // a single backslash pauses for one input of the user
        if (!(in.kind == Input::Kind::Text && in.text == "\\")) {
            Echo(in);
            out = in;
            return Read::Got;
        }
        // Waits even if the caller did not ask to. The answer comes from the user and lacks the
        // fromProgram mark, so when a command refuses it, it is asked for again instead of failing
        // the call.
        return ReadCommandLine(p, out, true);
    }
    return ReadCommandLine(p, out, wait);
}

// A command that throws has failed; the exception stops here.
template <typename F> Step Guarded(F f) {
    // An exception that went further would skip the lines in ProcessInput and ads_cmd that restore
    // busy and remove the feed.
    try {
        return f();
    } catch (const std::exception& e) {
        PrintText(std::string("; error: ") + e.what() + "\n");
    } catch (...) {
        PrintText("; error: the command stopped\n");
    }
    return Step::Fail;
}

void Finish(Step step) {
    Processor& pr = P();
    // The command leaves pr.active before Abort and the notifications run, so code called from
    // them finds no active command and may start another. The local pointer keeps the object alive
    // until this function returns.
    std::unique_ptr<Command> cmd = std::move(pr.active);
    std::string name = pr.activeName;
    pr.activeName.clear();
    SetPrompt(kIdlePrompt);
    SetSysVarShort("CMDACTIVE", 0);
    // A command that reached its own end gets no Abort; cancelled and failed ones do.
    if (step != Step::End && cmd)
        cmd->Abort();
    if (step == Step::Cancel)
        PrintText("*Cancel*\n");
    AcEditor* editor = Editor();
    switch (step) {
    case Step::End:
        editor->notifyEnded(name.c_str());
        break;
    case Step::Cancel:
        editor->notifyCancelled(name.c_str());
        break;
    default:
        editor->notifyFailed(name.c_str());
        break;
    }
}

// Applies what the command said about an input. Refused program input fails the command
// and the ads_cmd call; refused typing asks again.
void Apply(Step step, bool fromProgram) {
    Processor& pr = P();
    switch (step) {
    case Step::Continue:
        return;
    case Step::Refuse:
        if (fromProgram) {
            if (!pr.feeds.empty())
                pr.feeds.back()->failed = true;
            Finish(Step::Fail);
        } else {
            // Makes the unchanged prompt appear again for the next try.
            pr.promptShown = false;
            ShowPromptChange();
        }
        return;
    default:
        Finish(step);
        return;
    }
}

void RunFunctionAsCommand(void* app, const HostFunction& fn) {
    Processor& pr = P();
    // commands the function starts show their own "Command: " line
    SetPrompt(kIdlePrompt);
    // While the depth is above zero IsCommandIdle answers false, although no command object is
    // active.
    ++pr.functionDepth;
    LispValue result;
    int rc = InvokeFunction(app, fn, result);
    --pr.functionDepth;
    if (rc != RSRSLT)
        PrintText("; error: function cancelled\n");
    // The function may have left a command open through ads_cmd; that command's prompt must stay.
    if (!pr.active)
        SetPrompt(kIdlePrompt);
}

// Starts the command the input names. Returns false when no command has that name.
bool StartCommand(const std::string& typed, bool fromProgram) {
    // Names are looked up in a fixed order: registered command, "c:" function, then system
    // variable. A registered and available command therefore hides a function or variable of the
    // same name.
    Processor& pr = P();
    std::string global = GlobalCommandName(typed);
    if (global.empty())
        return false;
    if (const Registered* reg = FindCommand(global)) {
        std::unique_ptr<Command> cmd = reg->factory();
        if (!cmd)
            return false;
        pr.lastCommand = typed;
        pr.active = std::move(cmd);
        pr.activeName = global;
        SetSysVarShort("CMDACTIVE", 1);
        Editor()->notifyWillStart(global.c_str());
        // Start may run nested input that ends or replaces this command. The raw pointer is kept
        // only for comparison, so that the step is not applied to another command.
        Command* c = pr.active.get();
        Step s = Guarded([&] { return c->Start(g_context); });
        // Start was given no input that could be asked for again, so a refusal counts as a
        // failure.
        if (pr.active.get() == c)
            Apply(s == Step::Refuse ? Step::Fail : s, fromProgram);
        return true;
    }
    void* app = nullptr;
    HostFunction fn;
    if (FindFunction("c:" + global, app, fn)) {
        pr.lastCommand = typed;
        RunFunctionAsCommand(app, fn);
        return true;
    }
    // a system variable's name runs SETVAR for it
    if (SysVarExists(global)) {
        pr.lastCommand = typed;
        pr.active = MakeSetVarCommand(global);
        pr.activeName = "SETVAR";
        SetSysVarShort("CMDACTIVE", 1);
        Editor()->notifyWillStart("SETVAR");
        Command* c = pr.active.get();
        Step s = Guarded([&] { return c->Start(g_context); });
        if (pr.active.get() == c)
            Apply(s == Step::Refuse ? Step::Fail : s, fromProgram);
        return true;
    }
    return false;
}

void UnknownCommand(const std::string& typed) {
    // The message keeps the prefixes while the editor gets the bare name: "_.foo" prints "_.FOO"
    // and reports "FOO".
    PrintText("Unknown command \"" + Upper(typed) + "\".  Press F1 for help.\n");
    Editor()->notifyUnknown(GlobalCommandName(typed).c_str());
}

// One input given at "Command: ".
void DispatchIdle(const Input& in, bool wasLisp) {
    Processor& pr = P();
    if (wasLisp)
        return; // its value was what the user asked to see; it is printed by the caller
    if (in.kind != Input::Kind::Text)
        return; // a picked point with no command: nothing to do
    std::string text = in.text;
    if (text.empty()) {
        // Only the user's empty Enter repeats the last command; an empty input from a program does
        // nothing.
        if (in.fromProgram || pr.lastCommand.empty())
            return;
        text = pr.lastCommand;
    }
    if (!StartCommand(text, in.fromProgram))
        UnknownCommand(text);
}

} // namespace

// --- Context ------------------------------------------------------------------------------

void CommandContext::Ask(const Prompt& prompt) {
    SetPrompt(prompt);
}
void CommandContext::Ask(const std::string& text, bool acceptsSpaces) {
    SetPrompt(Prompt{text, acceptsSpaces, true});
}
void CommandContext::Print(const std::string& text) {
    PrintText(text);
}

// --- Host side ----------------------------------------------------------------------------

void SetPromptSink(std::function<void(const std::string&)> sink) {
    P().promptSink = std::move(sink);
}
std::string CurrentPrompt() {
    return P().prompt.text;
}
bool CurrentPromptAcceptsSpaces() {
    return P().prompt.acceptsSpaces;
}

namespace {
void Queued() {
    ++P().arrivals;
    // While a reader is busy it picks up the new input itself. Otherwise the poster is the host's
    // cue to have the queue processed.
    if (!P().busy && P().poster)
        P().poster();
}
} // namespace

void TypeText(const std::string& text) {
    for (char c : text) {
        // An Escape inside the text becomes its own event and drops any unfinished typing before
        // it. Text without a closing Enter or space stays queued until more arrives.
        if (c == '\x1b')
            P().queue.push_back({Event::Kind::Escape, 0, {0, 0, 0}});
        else
            P().queue.push_back({Event::Kind::Char, c, {0, 0, 0}});
    }
    Queued();
}

void PickPoint(double x, double y, double z) {
    P().queue.push_back({Event::Kind::Point, 0, {x, y, z}});
    Queued();
}

void PressEscape() {
    P().queue.push_back({Event::Kind::Escape, 0, {0, 0, 0}});
    Queued();
}

// Installing a source queues nothing; its first line is pulled by the next read that finds no
// complete input.
void SetScriptSource(std::function<bool(std::string&)> next) {
    P().script = std::move(next);
    P().scriptEnded = false;
}
void SetInputPoster(std::function<void()> post) {
    P().poster = std::move(post);
}
void SetInputWaiter(std::function<bool()> wait) {
    P().waiter = std::move(wait);
}
bool HasQueuedInput() {
    // Also true for typing that has not been ended yet.
    return !P().queue.empty();
}
uint64_t InputArrivals() {
    return P().arrivals;
}
bool IsCommandIdle() {
    return !P().active && P().functionDepth == 0;
}
bool CommandProcessorBusy() {
    return P().busy;
}

// Runs until no complete input is left and does not wait. Given "name 1,2" and Enter, the space
// ends "name", which DispatchIdle starts as a command; if that stays active, "1,2" goes to its
// Feed.
void ProcessInput() {
    Processor& pr = P();
    if (pr.busy)
        return; // the reader that waits takes it
    pr.busy = true;
    while (!QuitDone()) {
        // A copy, because evaluating LISP during the read may replace pr.prompt.
        Prompt p = pr.active ? pr.prompt : kIdlePrompt;
        Input in;
        bool wasLisp = false;
        Read r = ReadCommandLine(p, in, false, &wasLisp);
        if (r == Read::None)
            break;
        if (r == Read::Cancel) {
            if (pr.active) {
                Finish(Step::Cancel);
            } else {
                PrintText("*Cancel*\n");
                pr.promptShown = false;
            }
            continue;
        }
        if (pr.active) {
            Command* c = pr.active.get();
            Step s = Guarded([&] { return c->Feed(g_context, in); });
            // Feed can end this command through nested calls; its step must then not reach
            // whatever is active now.
            if (pr.active.get() == c)
                Apply(s, false);
        } else if (wasLisp) {
            // LISP typed at "Command: " shows its value
            PrintText(g_lispShown + "\n");
            pr.promptShown = false;
        } else {
            DispatchIdle(in, false);
            if (!pr.active)
                pr.promptShown = false;
        }
    }
    // Everything available is used up, so the prompt for the next input goes out now.
    PrintPromptOnce();
    pr.busy = false;
}

void AbortActiveCommand() {
    if (P().active)
        Finish(Step::Cancel);
}

} // namespace cad

using cad::P;

namespace {

// The chain as inputs; false for a value the command line has no form for.
bool ChainToInputs(const resbuf* rb, std::vector<cad::Input>& out) {
    for (; rb && rb->restype != RTNONE; rb = rb->rbnext) {
        cad::Input in;
        // This mark makes a refusal fail the command and lets CMDECHO silence the echo.
        in.fromProgram = true;
        switch (rb->restype) {
        case RTSTR:
            in.text = rb->resval.rstring ? rb->resval.rstring : "";
            break;
        case RTREAL:
        case RTANG:
            in.kind = cad::Input::Kind::Real;
            in.real = rb->resval.rreal;
            break;
        case RTSHORT:
            in.kind = cad::Input::Kind::Integer;
            in.integer = rb->resval.rint;
            break;
        case RTLONG:
            in.kind = cad::Input::Kind::Integer;
            in.integer = rb->resval.rlong;
            break;
        case RTPOINT:
        case RT3DPOINT:
            in.kind = cad::Input::Kind::Point;
            for (int i = 0; i < 3; ++i)
                in.point[i] = rb->resval.rpoint[i];
            // A 2D point has no height of its own, so whatever the third slot holds is discarded.
            if (rb->restype == RTPOINT)
                in.point[2] = 0;
            break;
        case RTENAME:
            in.kind = cad::Input::Kind::EName;
            in.ename[0] = rb->resval.rlname[0];
            in.ename[1] = rb->resval.rlname[1];
            break;
        default:
            // One unsupported value rejects the chain, and ads_cmd returns before using any
            // argument.
            return false;
        }
        out.push_back(std::move(in));
    }
    return true;
}

} // namespace

extern "C" {

// Feeds the chain to the active command, or starts the command that the next argument names. If
// the arguments run out while a command still wants input, it stays active, and the next call or
// the user's typing carries on with it.
int ads_cmd(const resbuf* rbp) {
    cad::Processor& pr = P();
    if (cad::QuitDone())
        return RTERROR;
    if (!rbp || rbp->restype == RTNONE) {
        // no arguments: cancel what waits, as Escape would
        cad::AbortActiveCommand();
        return RTNORM;
    }
    cad::ArgFeed feed;
    if (!ChainToInputs(rbp, feed.items))
        return RTERROR;
    // feed is a local object, so each path from here has to reach pop_back; the loop therefore
    // leaves with break and not with return.
    pr.feeds.push_back(&feed);
    // The caller may itself be running inside ProcessInput or another ads_cmd, so the old value is
    // restored instead of false.
    bool savedBusy = pr.busy;
    pr.busy = true;
    int status = RTNORM;
    while (feed.HasMore() && !feed.failed && !cad::QuitDone()) {
        if (pr.active) {
            cad::Prompt p = pr.prompt;
            cad::Input in;
            cad::Read r = cad::ReadAny(p, in, true);
            if (r == cad::Read::Cancel) {
                cad::Finish(cad::Step::Cancel);
                status = RTCAN;
                break;
            }
            // The wait ended with the typing unfinished. The command stays active and the status
            // is still RTNORM.
            if (r != cad::Read::Got)
                break;
            cad::Command* c = pr.active.get();
            cad::Step s = cad::Guarded([&] { return c->Feed(cad::g_context, in); });
            if (pr.active.get() == c)
                cad::Apply(s, in.fromProgram);
            continue;
        }
        // With no active command the argument must name one, so a number, point or entity name
        // ends the call with RTERROR.
        cad::Input in = feed.items[feed.next++];
        if (in.kind != cad::Input::Kind::Text) {
            status = RTERROR;
            break;
        }
        if (in.text.empty())
            continue; // an extra Enter after a command that ended: harmless
        cad::Echo(in);
        if (!cad::StartCommand(in.text, true)) {
            cad::UnknownCommand(in.text);
            status = RTERROR;
            break;
        }
    }
    if (feed.failed)
        status = RTERROR;
    pr.feeds.pop_back();
    pr.busy = savedBusy;
    // Input that arrived during the call was not announced because busy was set, so it is
    // announced now.
    if (!pr.busy && cad::HasQueuedInput() && pr.poster)
        pr.poster();
    return status;
}

int acedCmdLookup(const char* cmdStr, int) {
    return cmdStr && cad::IsCommandKnown(cmdStr);
}

int ads_cancel() {
    cad::AbortActiveCommand();
    return RTNORM;
}

int ads_getstring(int cronly, const char* prompt, char* result, size_t bufLen) {
    if (!result || bufLen == 0)
        return RTERROR;
    // The result is an empty string on the failing returns that follow.
    result[0] = '\0';
    cad::Processor& pr = P();
    if (cad::QuitDone())
        return RTCAN;
    // The call may come from inside a command, whose prompt has to return afterwards. It is
    // restored field by field, since SetPrompt would clear promptShown and have the prompt printed
    // again.
    cad::Prompt saved = pr.prompt;
    bool savedShown = pr.promptShown;
    cad::SetPrompt(
        cad::Prompt{prompt ? prompt : "", cronly != 0, cad::GetSysVarShort("TEXTEVAL") != 0});
    bool savedBusy = pr.busy;
    pr.busy = true; // input typed while this waits is its answer
    cad::Input in;
    // An argument left over in the innermost ads_cmd answers the question before the user is
    // asked.
    cad::Read r = cad::ReadAny(pr.prompt, in, true);
    pr.busy = savedBusy;
    pr.prompt = saved;
    pr.promptShown = savedShown;
    cad::ShowPromptChange();
    if (r != cad::Read::Got)
        return RTCAN;
    std::string text = in.ToText();
    // Longer input is cut without an error: with bufLen 5, "ABCDEFG" is returned as "ABCD" plus
    // the terminator.
    size_t n = std::min(text.size(), bufLen - 1);
    std::memcpy(result, text.data(), n);
    result[n] = '\0';
    return RTNORM;
}

} // extern "C"
