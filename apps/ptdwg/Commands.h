#pragma once
// ptdwg's commands that live in files of their own; each takes main's arguments.

// ptdwg catalog FOLDER OUT.pdf [--paper A4|Letter] [--dpi N]
int RunCatalog(int argc, char** argv);

// ptdwg thumbnail INPUT OUTPUT.png SIZE (INPUT a path or a file:// URI): the drawing's
// preview on white, at most SIZE pixels on its longer side; exit status 1 without one.
int RunThumbnail(int argc, char** argv);
