# What `cmake --graphviz=FILE` draws: the libraries of the product and how they link (the
# layers; see docs/architecture.md). Programs, tests' helpers and outside libraries are left out.
set(GRAPHVIZ_GRAPH_NAME "Partorium")
set(GRAPHVIZ_EXECUTABLES FALSE)
set(GRAPHVIZ_MODULE_LIBS FALSE)
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "^pt_test_" "^vorndll$")
