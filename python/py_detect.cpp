#include "py_detect.hpp"

#include <cerrno>
#include <string>
#include <string_view>

#include "host/binding.hpp"
#include "host/owned.hpp"
#include "readers/detect.hpp"

namespace pymod {
namespace {

// Lets other threads run while this one waits on the file system (a FIFO may block for good).
class GilReleased {
public:
  GilReleased() = default;
  GilReleased(const GilReleased &) = delete;
  GilReleased &operator=(const GilReleased &) = delete;
  ~GilReleased() { PyEval_RestoreThread(state_); }

private:
  PyThreadState *state_ = PyEval_SaveThread();
};

// _detect_format(path): the format's name, or None when nothing fits. The path is anything
// open() takes, and fails as open() would (FileNotFoundError, ...).
PyObject *detect_format(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"_detect_format", {"path"}};
  PyObject *a[1];
  if (!host::bind(p, args, nargs, kw, a)) return nullptr;
  host::Owned fspath(PyOS_FSPath(a[0]));
  if (!fspath) return nullptr;
  PyObject *raw = nullptr;
  if (!PyUnicode_FSConverter(fspath.get(), &raw)) return nullptr; // also refuses NUL bytes
  const host::Owned encoded(raw);
  const std::string path(PyBytes_AS_STRING(raw), static_cast<size_t>(PyBytes_GET_SIZE(raw)));

  wavesift::DetectedFormat detected;
  {
    const GilReleased released;
    detected = wavesift::detect_file_format(path);
  }
  if (detected.os_error != 0) {
    errno = detected.os_error;
    return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, fspath.get());
  }
  if (!detected.format) Py_RETURN_NONE;
  const std::string_view name = wavesift::format_name(*detected.format);
  return PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
}

} // namespace

PyMethodDef detect_format_function() {
  return host::method<detect_format>("_detect_format", "_detect_format(path)\n--\n\n");
}

} // namespace pymod
