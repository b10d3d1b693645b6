// Hands the host library its .dwg reader and writer when the library is loaded.
#include "platform/cad/DwgIo.h"
#include "platform/dwgdb/DwgReader.h"
#include "platform/dwgdb/DwgWriter.h"

namespace dwg {
namespace {

bool WriteWithDefaults(AcDbDatabase& db, const std::string& path, std::string* error) {
    return WriteDwgFile(db, path, {}, error);
}

struct Registration {
    Registration() {
        cad::SetDwgIo({&ReadDwgData, &ReadDwgSource, &WriteWithDefaults, &ReadDwgViewportsSource});
    }
} s_registration;

} // namespace
} // namespace dwg
