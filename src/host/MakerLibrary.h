#pragma once
// The maker's optional shared library "vorndll": told about the program at start-up and at
// every drawing. Everything it does is its own business; nothing it returns is used.

// Loads it from beside this module, else from the library path, and calls AddProgram.
// Without the library or an entry point, nothing happens.
void LoadMakerLibrary();
// InitDone with the product title, when the library has it.
void NotifyMakerInitDone();
// Forgets the library (at unload; DeleteProgram is looked up but never called).
void ReleaseMakerLibrary();
