#pragma once
// Bringing one Directory up to date with its folder, on the loader's worker thread.
class Directory;

// Synchronises the Directory's Blocks with the "*.dwg" files of its folder, fills the block
// pane when the Directory is the current one, and reads every Block whose data are missing
// or stale (size, modification or creation time changed). Throws the loader's interrupts out
// of its interruption points; work done before stays done. Returns 1 when the Directory was
// completed, 0 when the scan ended early (no files, or the browser closed). *pnRead, when
// given, counts the drawings the scan opened (as it goes, so an interrupted scan counts too).
int ScanDirectory(Directory& directory, int* pnRead = nullptr);
