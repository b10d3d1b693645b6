#pragma once
// One object of the file as the decoder walks it: the data stream up to the handle stream
// and the handle stream after it. Internal to the decoder.
#include "platform/dwg/DwgFile.h"

namespace dwg {

struct DwgFile::Object {
    ObjectType type = ObjectType::Unused;
    Handle handle = 0;
    bool entity = false;
    size_t bitsize = 0;
    BitReader data; // type-specific data; ends where the handle stream starts
    BitReader hs;   // handle stream
    uint32_t numReactors = 0;
    // Common entity data.
    uint8_t entmode = 0;
    bool isByLayerLt = true;
    bool noLinks = true;
    int16_t color = 256;
    double ltscale = 1;
    uint8_t ltFlags = 0, psFlags = 0;
    int16_t invisibility = 0;
    uint8_t lineWeight = 29;
    // Where the common entity data keeps what a writer of the object as it was may change
    // (bit positions from the object's start; release 13 and 14).
    size_t noLinksBit = 0;
    size_t layerAt = 0, layerEnd = 0, linksAt = 0, commonEnd = 0;

    Handle ReadHandle() { return hs.H(handle); }
    // The common handles of a non-entity: owner, reactors, extension dictionary.
    Handle ReadObjectHandles() {
        const Handle owner = ReadHandle();
        for (uint32_t i = 0; i < numReactors; ++i)
            ReadHandle();
        ReadHandle();
        return owner;
    }
};

} // namespace dwg
