// Writing Blocks' descriptions into their drawings, one or all pending ones of a folder.
#include "src/drawing/BlockFile.h"

#include "src/library/Block.h"
#include "src/library/Directory.h"

bool WriteBlockDescription(Directory& directory, Block& block) {
    return WriteDrawingDescription(GetBlockPath(directory, block), block.m_strDescription);
}

int SavePendingDescriptions(Directory& directory) {
    int nFailed = 0;
    for (const std::unique_ptr<Block>& block : directory.m_blocks) {
        if (!block->m_bDescPending)
            continue;
        nFailed += !WriteBlockDescription(directory, *block);
        block->m_bDescPending = 0; // whatever the result: the caller reports failures
    }
    directory.m_bDescPending = 0;
    return nFailed;
}
