#pragma once
// Bringing a library drawing into the current drawing.
#include <string>
#include <vector>

#include "src/host/Globals.h"

class Block;

// Block names already asked about in the current drawing; emptied when a drawing opens.
extern ModuleGlobal<std::vector<std::string>> g_askedBlocks;

// Inserts the block as a block reference; 1 when the host accepted the command, else 0.
int InsertBlock(Block& block, bool bFromDialog);

void ConstructInsertGlobals();
void DestroyInsertGlobals();
