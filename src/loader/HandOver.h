#pragma once
// The loader's one way to the interface thread. The worker and the loader's own threads do the
// file system work; whatever the browser also reads (Blocks, Directories, the panes) is changed
// through these, on the UI thread, while that thread's loop runs.
#include <functional>
#include <memory>

class Block;
struct BlockFileRead;
class Directory;
class ILibraryPanes;

// Runs fn on the UI thread and waits until it has run. False (fn not run) once the interface
// loop has ended.
bool TryHandOver(const std::function<void()>& fn);
// The same for the worker: when the interface loop has ended it throws kLoaderStop, which ends
// the worker.
void HandOver(const std::function<void()>& fn);
// Queues fn for the UI thread without waiting (dropped once the loop has ended).
void PostToUi(std::function<void()> fn);

// Runs fn with the panes on the UI thread while the browser is open. The open flag is looked at
// first on this thread, so that a closed browser costs no hand-over at all.
void WithPanes(const std::function<void(ILibraryPanes&)>& fn);
// Whether directory is the current one; when it is, fn runs with the panes in the same
// hand-over.
bool IfCurrent(Directory& directory, const std::function<void(ILibraryPanes&)>& fn);

// Puts a read of the Block's drawing into the Block and refreshes its row when its folder is
// shown (UI thread). Returns 1 when a picture was read.
int ApplyBlockRead(Directory& directory, Block& block, const BlockFileRead& read);
// Reads the Block's drawing on this thread, then, in one hand-over, puts what was found into
// the Block and refreshes its row when its folder is shown. Returns 1 when a picture was read.
int ReadBlockIntoLibrary(Directory& directory, Block& block);

// The Directory of directory pane row nIndex, or null (UI thread).
Directory* DirectoryOfRow(int nIndex);
// The UI half of a deletion: the row, the block pane and the record itself (UI thread).
void FinishDeletion(Directory* pDirectory);
// The UI half of a replaced record's discard: the block pane, then the record (UI thread).
void FinishDiscard(std::unique_ptr<Directory> pDirectory);
