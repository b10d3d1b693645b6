#pragma once
// The host's 256-colour palette (the colour index of layers and entities) as RGB, for the
// colour dialog and for anything that paints entities.
#include "platform/cad/rxregistry.h"
#include <cstdint>

namespace cad {

// 0x00RRGGBB of an index 1..255; 0 (BYBLOCK) and 256 (BYLAYER) and anything else give white.
PT_CAD_API uint32_t AciToRgb(int index);

} // namespace cad
