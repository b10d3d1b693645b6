// The scheme table comes with the layer mapping schemes; until then there is none to read
// and nothing of it is written, so the settings load and save already call these in place.
#include "src/schemes/Schemes.h"

void ReadSchemes() {}

void WriteSchemes(bool /*bFinal*/, const char* /*pszIniPath*/) {}
