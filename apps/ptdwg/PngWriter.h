#pragma once
#include "platform/win/Raster.h"

#include <string>

// Writes a raster bitmap as an 8-bit RGB PNG file; false with a message on failure.
bool WritePng(const win::Bitmap& bitmap, const std::string& path, std::string& error);
