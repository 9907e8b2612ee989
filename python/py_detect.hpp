#pragma once
// wavesift._core._detect_format: which reader a trace file needs, for the package's `load`.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace pymod {

// The module function's table entry.
PyMethodDef detect_format_function();

} // namespace pymod
