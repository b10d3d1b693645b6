#pragma once
// The browser as the host's commands open it (no toolkit types, for callers without wx).

// Runs the browser dialog modally over the host's main window; returns when it is gone and
// the chosen action, if any, has run.
void RunLibraryBrowser();

// The interface's part of the module globals: registers RunLibraryBrowser as the browser the
// host's commands open, and withdraws it.
void ConstructUiGlobals();
void DestroyUiGlobals();
