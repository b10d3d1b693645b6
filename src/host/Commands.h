#pragma once
// The three host functions registered for every drawing, and the by-name insert of PTIns.
#include <string>

// PARTORIUM and (PARTORIUM): the browser.
int MainCommand();
// PTIns: asks for a block name and inserts it, or opens the browser on the best match.
int PTInsCommand();
// Non-zero only when a block was inserted. Otherwise the first block whose lower-case name
// matches "*key*" (if any) becomes the browser's selection and its folder the current one.
int InsertByName(const std::string& text);

// The browser that PARTORIUM opens, registered by the interface (which stands above the host
// and so cannot be named here); null registers none, and the commands then open nothing.
using BrowserOpener = void (*)();
void SetBrowserOpener(BrowserOpener pfnOpen);
