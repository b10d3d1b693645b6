#pragma once
// The background loader: one worker thread that keeps the library current while the
// browser is open.

// Raises the stop request and interrupts the worker; nothing to do when no worker runs.
void RequestLoaderStop();
// Returns once no worker thread runs (at once when none was started).
void WaitForLoaderEnd();
