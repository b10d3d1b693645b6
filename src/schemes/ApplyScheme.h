#pragma once
// Applying the folder's layer mapping scheme when a library drawing is inserted.
#include <string>

// True when the block definition of blockName now exists in the current drawing, made from
// the drawing file with the scheme applied; false for a scheme name not in the table (such
// as "<None>"), an unreadable file or a refused definition.
bool InsertWithScheme(std::string drawingPath, std::string blockName, std::string schemeName);
// For a scheme that maps block names to layers: remembers the current layer and makes the
// block's layer current for the coming reference. Any other scheme or none: nothing.
void SetLayerForBlockName(std::string blockName, std::string schemeName);
// Makes the remembered layer current again; nothing when none is remembered.
void RestoreCurrentLayer();
