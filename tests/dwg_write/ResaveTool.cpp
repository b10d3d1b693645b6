// dwg_resave IN OUT: reads a drawing and saves it as the host's SAVEAS does (for the check
// with an independent reader, tests/dwg_write/independent-check.sh).
#include <cstdio>

#include "platform/cad/dbmain.h"
#include "platform/dwgdb/DwgReader.h"
#include "platform/dwgdb/DwgWriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dwg_resave IN OUT\n");
        return 2;
    }
    AcDbDatabase db(false);
    if (dwg::ReadDwgFile(argv[1], db) != Acad::eOk) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    std::string error;
    if (!dwg::WriteDwgFile(db, argv[2], {}, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
