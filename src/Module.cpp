// The module is assembled from its subsystem libraries; the entry points live in src/module.
