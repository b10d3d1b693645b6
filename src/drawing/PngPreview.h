#pragma once
// The PNG previews of later releases, turned into the device-independent bitmap that the
// thumbnails and the enlarged preview draw, so that they are recoloured like any bitmap.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// True when the bytes start with the PNG signature.
bool LooksLikePng(const uint8_t* data, std::size_t size);

// Decodes a PNG held in memory into a bottom-up DIB (BITMAPINFOHEADER first). A palette
// picture keeps its palette as the colour table (8 bits per pixel), so entry 0 is still the
// background; any other kind becomes an 8-bit picture whose entry 0 is its most frequent
// colour when it has at most 256 colours, else a 24-bit one. Transparent pixels are laid
// on white. None for anything that is not a whole, undamaged PNG (truncated, a wrong CRC
// or checksum, a size its bytes cannot hold), never reading or allocating past that.
std::optional<std::vector<uint8_t>> DibFromPng(const uint8_t* data, std::size_t size);
