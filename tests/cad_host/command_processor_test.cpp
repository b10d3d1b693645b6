// The command processor: inputs from ads_cmd first, then the command line; the outcomes the
// editor reactors hear; ads_getstring's rules.
#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/cad/Lisp.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/aced.h"
#include "platform/cad/ads.h"
#include "tests/support/CommaLocale.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Two prompts; "bad" is refused at either.
class CTwoStepCommand : public cad::Command {
    // Counts accepted inputs only: a refused or failing input returns before the increment, so the
    // command stays at the same prompt until it gets a usable answer.
    int m_step = 0;

public:
    // Static because the processor makes the command object itself, through the registered
    // factory, so a test has no instance to ask. SetUp empties it to keep one test's inputs out of
    // the next.
    static std::vector<std::string> s_inputs;
    cad::Step Start(cad::CommandContext& ctx) override {
        ctx.Ask("First: ");
        return cad::Step::Continue;
    }
    cad::Step Feed(cad::CommandContext& ctx, const cad::Input& in) override {
        if (in.ToText() == "bad") {
            ctx.Print("Invalid input.\n");
            return cad::Step::Refuse;
        }
        // Fail ends the command outright, at either prompt, and the reactor hears "failed". Refuse
        // above leaves a typed command waiting at the same prompt.
        if (in.ToText() == "broken")
            return cad::Step::Fail;
        s_inputs.push_back(in.ToText());
        if (++m_step == 1) {
            // The second argument lets spaces into the answer, so "two words" arrives here as one
            // input; at the first prompt it would be split in two.
            ctx.Ask("Second (spaces allowed): ", true);
            return cad::Step::Continue;
        }
        return cad::Step::End;
    }
};
std::vector<std::string> CTwoStepCommand::s_inputs;

// Registered once in upper case; the tests also reach it as "twostep", "_TwoStep" and "._twostep",
// so lookup has to ignore case and the leading "." and "_".
cad::CommandRegistrar s_twoStep("TWOSTEP", [] { return std::make_unique<CTwoStepCommand>(); });

// Notes the callbacks as "verb NAME" in order of arrival, so comparing the vector checks which
// events came, their order and that no others came.
struct Recorder : AcEditorReactor {
    std::vector<std::string> events;
    void commandWillStart(const char* n) override { events.push_back(std::string("start ") + n); }
    void commandEnded(const char* n) override { events.push_back(std::string("ended ") + n); }
    void commandCancelled(const char* n) override {
        events.push_back(std::string("cancelled ") + n);
    }
    void commandFailed(const char* n) override { events.push_back(std::string("failed ") + n); }
};

class Processor : public ::testing::Test {
protected:
    void SetUp() override {
        // The static's initialiser runs InitHost once for the whole fixture; the comma expression
        // only supplies a value to store. The tests therefore share one host, and what they leave
        // in it carries over.
        static bool init = (cad::InitHost(cad::HostOptions{}), true);
        (void)init;
        // The lambda holds this fixture's address, so TearDown has to take the sink off before the
        // fixture goes away. The same holds for the reactor, which is a member.
        cad::SetOutputSink([this](const std::string& t) { output += t; });
        AcEditor* editor = AcEditor::cast(acrxClassDictionary->at("AcEditor"));
        ASSERT_NE(editor, nullptr);
        editor->addReactor(&recorder);
        CTwoStepCommand::s_inputs.clear();
    }
    void TearDown() override {
        // Cancels a command that a failed test left waiting, so that the next test starts at an
        // idle command line.
        ads_cancel();
        AcEditor::cast(acrxClassDictionary->at("AcEditor"))->removeReactor(&recorder);
        cad::SetOutputSink(nullptr);
    }
    // Builds the argument chain at run time, one RTSTR node for each string. The tail points at
    // the link to fill next, so the first node needs no special case, and an empty list gives just
    // the closing RTNONE. The strings are copied because ads_relrb frees them with the chain.
    int Cmd(std::vector<const char*> args) {
        resbuf* head = nullptr;
        resbuf** tail = &head;
        for (const char* a : args) {
            *tail = ads_newrb(RTSTR);
            (*tail)->resval.rstring = newString(a);
            tail = &(*tail)->rbnext;
        }
        *tail = ads_newrb(RTNONE);
        int rc = ads_cmd(head);
        // Freed even though the command may still be waiting for input, as in the first test; a
        // waiting command cannot go on reading from these nodes.
        ads_relrb(head);
        return rc;
    }
    Recorder recorder;
    std::string output;
};

TEST_F(Processor, ArgumentsRunOutTheCommandWaitsAndTypingFinishesIt) {
    // Running out of arguments is no error: "one" answers the first prompt, the call returns
    // RTNORM and the command stays open at the second.
    EXPECT_EQ(Cmd({"._twostep", "one"}), RTNORM);
    EXPECT_FALSE(cad::IsCommandIdle());
    EXPECT_EQ(cad::CurrentPrompt(), "Second (spaces allowed): ");
    EXPECT_EQ(recorder.events, std::vector<std::string>{"start TWOSTEP"});
    // TypeText only queues the characters; the command sees them when ProcessInput runs.
    cad::TypeText("two words\n");
    cad::ProcessInput();
    EXPECT_TRUE(cad::IsCommandIdle());
    EXPECT_EQ(CTwoStepCommand::s_inputs, (std::vector<std::string>{"one", "two words"}));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start TWOSTEP", "ended TWOSTEP"}));
    EXPECT_EQ(cad::CurrentPrompt(), "Command: ");
}

TEST_F(Processor, EscapeCancelsAndARefusedArgumentFails) {
    EXPECT_EQ(Cmd({"twostep"}), RTNORM);
    cad::TypeText("\x1b");
    cad::ProcessInput();
    // A refused argument has nobody to type it again, so the refusal ends the command as failed
    // and the call gives RTERROR. Refused typing only repeats the prompt.
    EXPECT_EQ(Cmd({"_TwoStep", "bad"}), RTERROR);
    // "x" answers the first prompt and "broken" the second, where Feed returns Fail.
    EXPECT_EQ(Cmd({"twostep", "x", "broken"}), RTNORM) << "the command fails, the call did not";
    EXPECT_TRUE(cad::IsCommandIdle());
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"start TWOSTEP", "cancelled TWOSTEP", "start TWOSTEP",
                                        "failed TWOSTEP", "start TWOSTEP", "failed TWOSTEP"}));
}

TEST_F(Processor, TypedInputIsSplitAtSpacesAndRefusedTypingAsksAgain) {
    // Space ends an input at the first prompt and at "Command: ", not at the second prompt
    cad::TypeText("twostep bad one two words\n");
    // "twostep" starts the command, "bad" is refused, "one" answers the repeated prompt, and "two
    // words" is read whole at the second.
    cad::ProcessInput();
    EXPECT_EQ(CTwoStepCommand::s_inputs, (std::vector<std::string>{"one", "two words"}));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start TWOSTEP", "ended TWOSTEP"}));
    // The message is followed by the repeated prompt and the echoed answer with a line break,
    // although a space ended that answer.
    EXPECT_NE(output.find("Invalid input.\nFirst: one\n"), std::string::npos) << output;
    // Enter alone at "Command: " repeats the last command
    cad::TypeText("\nagain\nmore\n");
    cad::ProcessInput();
    // The empty line starts TWOSTEP again; "again" and "more" join the two earlier inputs.
    EXPECT_EQ(CTwoStepCommand::s_inputs.size(), 4u);
}

TEST_F(Processor, EscapeDropsUnfinishedTypingAndLispRunsWhereItCloses) {
    // The inner parenthesis is part of a string and does not count, but the outer one has no
    // partner yet, so the text stays queued.
    cad::TypeText("(setq a \"(\"");
    cad::ProcessInput();
    EXPECT_TRUE(cad::HasQueuedInput()) << "still open: waits for more";
    cad::TypeText("\x1btwostep");
    // After this nothing typed earlier may take part: neither the open expression nor the
    // "twostep" that no space or Enter has ended.
    cad::PressEscape();
    // The expression ends at its own parenthesis, not at the one inside "x)y", and the rest of the
    // line is ordinary input. "!b" answers the prompt with the variable's value, without the
    // quotes that the printed result has.
    cad::TypeText("(setq b \"x)y\") twostep !b last\n");
    cad::ProcessInput();
    EXPECT_FALSE(cad::HasQueuedInput());
    EXPECT_EQ(CTwoStepCommand::s_inputs, (std::vector<std::string>{"x)y", "last"}));
    EXPECT_NE(output.find("Command: (setq b \"x)y\")\n\"x)y\"\n"), std::string::npos) << output;
}

TEST_F(Processor, AVariablesNameRunsSetvarWhichRefusesValuesOfTheWrongKind) {
    cad::ResetSysVars();
    // Five SETVAR runs on one line. FILEDIA refuses five answers before it takes 2, the double
    // space after cmdecho is an empty answer that keeps its value, and dbmod is shown without
    // asking for one.
    cad::TypeText("cmddia 0 filedia x 99999 1e17 -1e300 2.5 2 setvar cmdecho  dbmod dimscale 48\n");
    cad::ProcessInput();
    EXPECT_TRUE(cad::IsCommandIdle());
    EXPECT_EQ(cad::GetSysVarShort("CMDDIA"), 0);
    EXPECT_EQ(cad::GetSysVarShort("FILEDIA"), 2) << "x, numbers a short cannot hold and 2.5 "
                                                     "were refused, 2 taken";
    EXPECT_EQ(cad::GetSysVarShort("CMDECHO"), 1) << "Enter keeps the value";
    resbuf rb{};
    ASSERT_EQ(ads_getvar("DIMSCALE", &rb), RTNORM);
    EXPECT_DOUBLE_EQ(rb.resval.rreal, 48.0);
    EXPECT_NE(output.find("DBMOD = 0 (read only)"), std::string::npos) << output;
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{
                  "start SETVAR", "ended SETVAR", "start SETVAR", "ended SETVAR", "start SETVAR",
                  "ended SETVAR", "start SETVAR", "ended SETVAR", "start SETVAR", "ended SETVAR"}));
    cad::ResetSysVars();
}

// The user's locale may write "1,5"; on this command line a comma separates coordinates,
// so numbers are read and shown with a point whatever the locale.
TEST_F(Processor, NumbersKeepTheirPointAndCommasSeparateCoordinatesInACommaLocale) {
    ptest::CommaLocale comma;
    // Without the locale the checks below would pass and prove nothing, so the test stops here.
    ASSERT_TRUE(comma.Active()) << "localedef is needed to make a comma locale";
    cad::ResetSysVars();
    // "1,5" is refused and 2.5 taken; the second dimscale shows the current value in its prompt,
    // and the empty line keeps it.
    cad::TypeText("dimscale 1,5 2.5 dimscale\n\n");
    cad::ProcessInput();
    EXPECT_TRUE(cad::IsCommandIdle());
    resbuf rb{};
    ASSERT_EQ(ads_getvar("DIMSCALE", &rb), RTNORM);
    EXPECT_DOUBLE_EQ(rb.resval.rreal, 2.5);
    EXPECT_NE(output.find("Requires a number."), std::string::npos) << output;
    EXPECT_NE(output.find("<2.5000>"), std::string::npos) << output;

    double v = 7;
    EXPECT_FALSE(cad::Input::Text("1,5").ToReal(v));
    EXPECT_TRUE(cad::Input::Text("-0.25").ToReal(v));
    EXPECT_EQ(v, -0.25);
    double p[3] = {};
    // The text that failed as a number reads as the point 1, 5, with z at 0 because no third
    // coordinate is given.
    ASSERT_TRUE(cad::Input::Text("1,5").ToPoint(p));
    EXPECT_EQ((std::vector<double>{p[0], p[1], p[2]}), (std::vector<double>{1, 5, 0}));
    ASSERT_TRUE(cad::Input::Text("1.5,2.25,3").ToPoint(p));
    EXPECT_EQ((std::vector<double>{p[0], p[1], p[2]}), (std::vector<double>{1.5, 2.25, 3}));

    cad::LispValue value;
    std::string error;
    ASSERT_TRUE(cad::LispEval("(setvar \"DIMSCALE\" 1.25)", value, error)) << error;
    ASSERT_TRUE(cad::LispEval("(getvar \"DIMSCALE\")", value, error)) << error;
    EXPECT_EQ(value.Print(), "1.25");
    cad::ResetSysVars();
}

TEST_F(Processor, UnknownCommandsChangeNothing) {
    EXPECT_EQ(Cmd({"nosuchcommand"}), RTERROR);
    cad::TypeText("frobnicate\n");
    cad::ProcessInput();
    EXPECT_NE(output.find("Unknown command \"FROBNICATE\".  Press F1 for help.\n"),
              std::string::npos);
    EXPECT_TRUE(cad::IsCommandIdle());
    // An unknown name is turned away before any command starts, so the reactor hears neither a
    // start nor a failure.
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(acedCmdLookup("TWOSTEP", 1));
    EXPECT_TRUE(acedCmdLookup("._twostep", 0));
    EXPECT_FALSE(acedCmdLookup("AMCATALOG", 1));
}

TEST_F(Processor, GetStringTakesSpacesOnlyWithCrOnlyAndTruncatesToTheBuffer) {
    char buf[133];
    cad::TypeText("John Smith\n");
    EXPECT_EQ(ads_getstring(1, "Name: ", buf, sizeof buf), RTNORM);
    EXPECT_STREQ(buf, "John Smith");
    cad::TypeText("John Smith\n");
    // With 0 a space ends the answer too, and "Smith" stays queued for the next call.
    EXPECT_EQ(ads_getstring(0, "Name: ", buf, sizeof buf), RTNORM);
    EXPECT_STREQ(buf, "John");
    EXPECT_EQ(ads_getstring(0, "Name: ", buf, sizeof buf), RTNORM) << "the rest of the line";
    EXPECT_STREQ(buf, "Smith");
    char small[5];
    cad::TypeText("abcdefgh\n");
    // Five bytes hold four characters and the closing zero. The result is still RTNORM, so a
    // caller is not told that text was cut off.
    EXPECT_EQ(ads_getstring(1, "Name: ", small, sizeof small), RTNORM);
    EXPECT_STREQ(small, "abcd");
    cad::TypeText("\x1b");
    EXPECT_EQ(ads_getstring(1, "Name: ", buf, sizeof buf), RTCAN);
    // nothing typed and nothing more can come: cancelled, never a hang
    EXPECT_EQ(ads_getstring(1, "Name: ", buf, sizeof buf), RTCAN);

    // unfinished typing waits for the rest, which the event loop brings
    int waits = 0;
    // Called when the typing runs out; the result says whether anything arrived. Only the first
    // call types, so a further call would return false and the read would end in a cancel, not a
    // hang. The lambda refers to a local, so it is taken off before the test returns.
    cad::SetInputWaiter([&] {
        uint64_t before = cad::InputArrivals();
        if (++waits == 1)
            cad::TypeText("Smith\n");
        return cad::InputArrivals() != before;
    });
    cad::TypeText("John ");
    // The space after "John" does not end the answer here, so the call has to wait for Enter.
    EXPECT_EQ(ads_getstring(1, "Name: ", buf, sizeof buf), RTNORM);
    EXPECT_STREQ(buf, "John Smith");
    EXPECT_EQ(waits, 1);
    cad::SetInputWaiter(nullptr);
}

TEST_F(Processor, FunctionsAreCommandsAndLispFunctionsAndTheirGetStringReadsAdsCmdArguments) {
    // Static because ads_regfunc takes plain function pointers: the unary plus converts the
    // lambdas, which may then capture nothing.
    static std::string got;
    static int calls = 0;
    // The "c:" prefix makes the function a command named ASKNAME as well; "counter" is called from
    // LISP only. The number ties each definition to its handler.
    ASSERT_EQ(ads_defun("c:ASKNAME", 1), RTNORM);
    ASSERT_EQ(ads_regfunc(
                  +[]() {
                      char buf[133];
                      got = ads_getstring(1, "Block: ", buf, sizeof buf) == RTNORM ? buf : "-";
                      ads_retvoid();
                      return RSRSLT;
                  },
                  1),
              RTNORM);
    ASSERT_EQ(ads_defun("counter", 2), RTNORM);
    ASSERT_EQ(ads_regfunc(
                  +[]() {
                      ++calls;
                      ads_retvoid();
                      return RSRSLT;
                  },
                  2),
              RTNORM);
    // The argument answers the function's own ads_getstring, whole and with its space.
    EXPECT_EQ(Cmd({"askname", "Door Frame"}), RTNORM);
    EXPECT_EQ(got, "Door Frame");
    EXPECT_TRUE(acedCmdLookup("ASKNAME", 1));
    cad::TypeText("(COUNTER)\n");
    cad::ProcessInput();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ads_regfunc(nullptr, 1), RTNORM);
    EXPECT_EQ(ads_undef("c:askname", 1), RTNORM);
    EXPECT_EQ(ads_undef("counter", 2), RTNORM);
    // The first ads_undef removed the name, so the second finds nothing.
    EXPECT_EQ(ads_undef("counter", 2), RTERROR);
    EXPECT_FALSE(acedCmdLookup("ASKNAME", 1));
}

TEST_F(Processor, TextSentToTheMainWindowIsTyped) {
    const char text[] = "twostep one\nlast\n";
    win::COPYDATASTRUCT cds;
    cds.dwData = 1;
    // The size of the array includes the closing zero, which must not turn up in the typed text.
    cds.cbData = sizeof text;
    cds.lpData = text;
    win::HWND main = adsw_acadMainWnd();
    ASSERT_TRUE(win::IsWindow(main));
    // Sending only queues the text, as typing does; ProcessInput then runs it.
    win::SendCopyData(main, main, &cds);
    cad::ProcessInput();
    EXPECT_EQ(CTwoStepCommand::s_inputs, (std::vector<std::string>{"one", "last"}));
    cds.dwData = 2; // other kinds are not typing
    win::SendCopyData(main, main, &cds);
    EXPECT_FALSE(cad::HasQueuedInput());
}

} // namespace
