#pragma once
// Running the project's programs (cadhost, ptdwg, tools) from a test and taking their output.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace ptest {

struct ProcessResult {
    int status = -1;    // the exit status; -1 when it did not exit normally (a signal)
    int rawStatus = -1; // as waitpid gives it
    std::string output; // standard output and standard error, interleaved
    bool Succeeded() const { return status == 0; }
};

// This process's resident size now (VmRSS), in KiB; 0 where it cannot be read.
long ResidentKiB();

// A word for the shell, whatever bytes it holds.
std::string ShellQuote(const std::string& text);
// Runs a command line with sh -c, standard error joined to standard output.
ProcessResult RunShell(const std::string& command);
// Runs a program with its arguments, each quoted; cwd empty: the test's own.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd = {});
// As RunProgram, with standard output alone: for tools whose answer is read from what they
// print, where a warning on standard error must not be taken for part of it.
ProcessResult RunProgramStdout(const std::string& program, const std::vector<std::string>& args);

// One run of the host program without its window on a script.
struct CadhostRun {
    std::filesystem::path profile;    // --profile
    std::filesystem::path cwd;        // started there (created); empty: the profile
    std::filesystem::path scriptFile; // where the script is written; empty: cwd/test.scr
    std::string script;               // the lines typed
    std::vector<std::string> load;    // --load MODULE, in order
    std::vector<std::string> args;    // more options, each one word
    std::string rawArgs;              // more options as typed on a shell line
    std::string env;                  // assignments put before the command, as typed
    bool window = false;              // without --no-window
};
// The host program's path in this build.
const std::string& CadhostProgram();
ProcessResult RunCadhost(const CadhostRun& run);

// How often text stands in output.
std::size_t CountOf(const std::string& output, const std::string& text);

} // namespace ptest
