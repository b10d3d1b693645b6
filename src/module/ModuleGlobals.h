#pragma once
// All module globals, subsystem by subsystem, in dependency order (ModuleGlobals.cpp lists
// the calls; destruction runs the list backwards). Both are idempotent. This is the top of
// the module: only here are all subsystems known.
void ConstructModuleGlobals();
void DestroyModuleGlobals();
bool ModuleGlobalsConstructed();
