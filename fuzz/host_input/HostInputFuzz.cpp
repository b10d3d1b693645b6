// Typed text into the command processor, the host's LISP reader and the wild-card matcher:
// whatever a user or a script types must never crash, hang or leak.
#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/cad/Lisp.h"
#include "platform/cad/ads.h"
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        cad::InitHost(cad::HostOptions{});
        cad::SetOutputSink([](const std::string&) {});
        // these would end the process or open arbitrary files
        cad::UnregisterCommand("QUIT");
        cad::UnregisterCommand("ARX");
        cad::UnregisterCommand("DWGINFO"); // reads files: fuzzed by its own target
        cad::UnregisterCommand("OPEN");    // answered Yes, it writes the drawing to a file
        cad::UnregisterCommand("SAVEAS");  // writes files named by the input
        cad::StartFirstDrawing();
        return true;
    }();
    (void)init;
    std::string text(reinterpret_cast<const char*>(data), size);

    cad::LispValue value;
    std::string error;
    cad::LispEval(text, value, error);
    (void)value.Print();

    size_t split = text.find('\0');
    std::string subject = split == std::string::npos ? text : text.substr(0, split);
    std::string pattern = split == std::string::npos ? text : text.substr(split + 1);
    ads_wcmatch(subject.c_str(), pattern.c_str());

    cad::TypeText(text);
    cad::ProcessInput();
    ads_cancel();
    // what is left is incomplete typing: an Escape drops it before the next input
    cad::PressEscape();
    cad::ProcessInput();
    return 0;
}
