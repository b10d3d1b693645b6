// The scheme table is still empty (the schemes are read with their own work), so every name
// is absent: no scheme prepares a definition, none changes the current layer, and nothing is
// remembered to restore. These are exactly the no-scheme paths of the full behaviour.
#include "src/schemes/ApplyScheme.h"

bool InsertWithScheme(std::string /*drawingPath*/, std::string /*blockName*/,
                      std::string /*schemeName*/) {
    return false;
}

void SetLayerForBlockName(std::string /*blockName*/, std::string /*schemeName*/) {}

void RestoreCurrentLayer() {}
