#pragma once
// ptdwg's commands that live in files of their own; each takes main's arguments.

// ptdwg catalog FOLDER OUT.pdf [--paper A4|Letter] [--dpi N]
int RunCatalog(int argc, char** argv);
