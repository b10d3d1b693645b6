// A shared library that is not an application of the host: it has none of the entry points.
extern "C" __attribute__((visibility("default"))) int some_function() {
    return 42;
}
