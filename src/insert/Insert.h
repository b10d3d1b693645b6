#pragma once
// Bringing a library drawing into the current drawing: insert as a block reference, attach as
// an external reference, open, and hand to the host's catalog command. Each action starts a
// host command; the editor reactor (CommandCompletion.h) finishes what it leaves pending.
#include <string>
#include <vector>

#include "src/base/ModuleGlobal.h"

class Block;

// --- Pending state, read and cleared by the command completion -----------------------------
// Block name of the last insert: the definition that a cancelled insert erases.
extern ModuleGlobal<std::string> g_strInsertBlockName;
// Command-line text that repeats the last insert.
extern ModuleGlobal<std::string> g_strLastInsert;
// Block names already asked about in the current drawing; emptied when a drawing opens.
extern ModuleGlobal<std::vector<std::string>> g_askedBlocks;
extern bool g_bBlockExisted;    // the block was defined before the insert began
extern bool g_bExplodePending;  // explode the new reference when the insert ends
extern bool g_bMultiplePending; // insert again each time the insert ends
extern bool g_bReopenPending;   // open the browser again when the command ends
extern bool g_bCommandPending;  // a command of this program runs; else notifications are ignored
extern bool g_bCatalogPending;  // the catalog command was started by this program
extern int g_nSavedCmdDia;      // CMDDIA and FILEDIA before the catalog command
extern int g_nSavedFileDia;

// --- Actions (all on the host's thread, with g_pCurrentDirectory the block's folder) --------
// Inserts the block as a block reference; 1 when the host accepted the command, else 0.
// bFromDialog: the browser's Repeat option applies.
int InsertBlock(Block& block, bool bFromDialog);
// Attaches the block's drawing as an external reference; returns 1.
int XrefBlock(Block& block);
// Opens the block's drawing in place of the current one; returns 1.
int OpenBlock(Block& block);
// Hands the block's drawing to the host's catalog command AMCATALOG; returns 1.
int CatalogBlock(Block& block);

// Whether the current drawing defines a block of that name (letter case ignored).
bool BlockDefined(const std::string& name);
// Erases that block definition from the current drawing; nothing when it is not defined.
void EraseBlockDefinition(const std::string& name);
// Whether an existing definition may be replaced from the library, by the settings'
// ExistingBlockResolution (0 ask, 1 ask once per block per drawing, 2 always).
bool ConfirmRedefine(const std::string& name);

// Texts formed from the block and its folder.
// The block name: every space replaced by "_" (bHadSpaces tells whether one was).
std::string InsertBlockName(const std::string& fileName, bool* bHadSpaces = nullptr);
// folder + separator (unless it ends with one) + name + ".dwg".
std::string InsertDrawingPath(const std::string& folder, const std::string& fileName);
// Whether text may be typed on the command line as one input: no line end or other control
// character, and no leading "(" or "!" that the command line would evaluate.
bool SafeToType(const std::string& text);

void ConstructInsertGlobals();
void DestroyInsertGlobals();
