#include "src/loader/Loader.h"

// No worker thread exists yet: the browser that starts it comes later, so stopping the
// loader has nothing to stop and nothing to wait for.
void RequestLoaderStop() {}

void WaitForLoaderEnd() {}
