#include "src/insert/Insert.h"

#include "platform/cad/ads.h"

ModuleGlobal<std::vector<std::string>> g_askedBlocks;

int InsertBlock(Block& /*block*/, bool /*bFromDialog*/) {
    // The insert command chain comes with its own work; refuse honestly until then.
    ads_printf("Partorium: inserting blocks is not built yet.\n");
    return 0;
}

void ConstructInsertGlobals() {
    g_askedBlocks.Construct();
}

void DestroyInsertGlobals() {
    g_askedBlocks.Destroy();
}
