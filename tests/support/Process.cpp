/*
 * Runs programs for the tests through the shell and collects their output and exit status.
 * Arguments are quoted into one command line, and every runner ends in RunShell, which blocks
 * until the command is done. RunCadhost also writes the script file that it passes on.
 */
#include "tests/support/Process.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace ptest {

long ResidentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    // From "VmRSS:   5120 kB" stol skips the blanks and stops at the unit, giving 5120.
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}


namespace fs = std::filesystem;

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so it closes them, adds \' and
    // reopens them: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ProcessResult RunShell(const std::string& command) {
    ProcessResult result;
    // Redirecting the shell itself covers each part of a compound command, such as a failing cd; a
    // trailing 2>&1 would cover the last part only.
    FILE* pipe = ::popen(("exec 2>&1; " + command).c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    result.rawStatus = ::pclose(pipe);
    // -1 stands for a shell that did not exit normally; rawStatus keeps the details.
    result.status = WIFEXITED(result.rawStatus) ? WEXITSTATUS(result.rawStatus) : -1;
    return result;
}

namespace {
std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::string command = ShellQuote(program);
    for (const std::string& arg : args)
        command += " " + ShellQuote(arg);
    return command;
}
} // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const fs::path& cwd) {
    const std::string cd = cwd.empty() ? "" : "cd " + ShellQuote(cwd.string()) + " && ";
    return RunShell(cd + CommandLine(program, args));
}

ProcessResult RunProgramStdout(const std::string& program, const std::vector<std::string>& args) {
    return RunShell(CommandLine(program, args) + " 2>/dev/null");
}

const std::string& CadhostProgram() {
    static const std::string path = PT_SUPPORT_CADHOST;
    return path;
}

ProcessResult RunCadhost(const CadhostRun& run) {
    const fs::path cwd = run.cwd.empty() ? run.profile : run.cwd;
    fs::create_directories(cwd);
    // Relative paths are resolved here against the test's own folder but by the program after the
    // cd, so callers should give absolute ones.
    const fs::path scriptFile = run.scriptFile.empty() ? cwd / "test.scr" : run.scriptFile;
    std::ofstream(scriptFile, std::ios::binary) << run.script;
    // Started in a scratch folder, so that nothing it writes lands in the build tree.
    std::string command =
        "cd " + ShellQuote(cwd.string()) + " && " + run.env + " " + ShellQuote(CadhostProgram());
    if (!run.window)
        command += " --no-window";
    if (!run.profile.empty())
        command += " --profile " + ShellQuote(run.profile.string());
    for (const std::string& module : run.load)
        command += " --load " + ShellQuote(module);
    for (const std::string& arg : run.args)
        command += " " + ShellQuote(arg);
    // Unquoted, unlike args, so the shell still expands and splits it.
    if (!run.rawArgs.empty())
        command += " " + run.rawArgs;
    command += " --script " + ShellQuote(scriptFile.string());
    return RunShell(command);
}

std::size_t CountOf(const std::string& output, const std::string& text) {
    std::size_t n = 0;
    // Steps on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (std::size_t at = output.find(text); at != std::string::npos;
         at = output.find(text, at + 1))
        ++n;
    return n;
}

} // namespace ptest
