#pragma once
// The browser as the host's commands open it (no toolkit types, for callers without wx).

// Runs the browser dialog modally over the host's main window; returns when it is gone and
// the chosen action, if any, has run.
void RunLibraryBrowser();
