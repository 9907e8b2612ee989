// The seven ways to load a trace: each calls its reader and wraps the record in a PyTrace.
#include "classes.hpp"
#include "host/binding.hpp"
#include "readers/fsdb/fsdb.hpp"
#include "readers/fst/fst.hpp"
#include "readers/shm/shm.hpp"
#include "readers/vcd/vcd.hpp"
#include "readers/vpd/vpd.hpp"
#include "readers/wlf/wlf.hpp"

namespace pymod {
namespace {

using Reader = wavesift::Result<wavesift::TraceData> (*)(const std::string &);

// One template serves all seven loaders. Read is the reader, Function names the method for
// host::bind, and Param is both the keyword callers use and the name arg_str reports. The view is
// copied into a std::string because Reader takes const std::string &.
template <Reader Read, const char *Function, const char *Param>
PyObject *load(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{Function, {Param}};
  PyObject *a[1];
  std::string_view text;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], Param, text)) return nullptr;
  return trace_or_error(Read(std::string(text)));
}

// Reader has exactly one parameter. The faithful loaders call vcd::from_file with a second Reading
// argument, so it is wrapped here to get a function that fits Reader.
wavesift::Result<wavesift::TraceData> read_vcd_file(const std::string &path) {
  return wavesift::vcd::from_file(path);
}

wavesift::Result<wavesift::TraceData> read_fst_file(const std::string &path) {
  return wavesift::fst::from_file(path);
}

// vcd::parse is also called elsewhere with a Reading argument, so it gets the same one-parameter
// wrapper. The std::string built in load binds to its input.
wavesift::Result<wavesift::TraceData> parse_vcd_text(const std::string &text) {
  return wavesift::vcd::parse(text);
}

// These are named arrays so they can be passed as const char * template arguments.
constexpr char kPath[] = "path", kData[] = "data";
constexpr char kVcd[] = "PyTrace.from_vcd", kVcdString[] = "PyTrace.from_vcd_string",
               kFst[] = "PyTrace.from_fst", kFsdb[] = "PyTrace.from_fsdb",
               kShm[] = "PyTrace.from_shm", kVpd[] = "PyTrace.from_vpd",
               kWlf[] = "PyTrace.from_wlf";

} // namespace

// The faithful VCD loaders use this too. A failed Result raises ValueError with the reader's error
// text. A good one is moved into wavesift::share and wrapped as a PyTrace.
PyObject *trace_or_error(wavesift::Result<wavesift::TraceData> result) {
  if (!result.ok()) return host::raise_value_error(result.error());
  return wrap_trace(wavesift::share(std::move(result.value())));
}

// Every loader is METH_STATIC, which is why load ignores its first parameter. from_vcd and
// from_vcd_string share the VCD reader but differ in the keyword, path or data.
void add_loader_methods(std::vector<PyMethodDef> &m) {
  m.push_back(host::method<load<read_vcd_file, kVcd, kPath>>("from_vcd", "from_vcd(path)\n--\n\n",
                                                             METH_STATIC));
  m.push_back(host::method<load<parse_vcd_text, kVcdString, kData>>(
      "from_vcd_string", "from_vcd_string(data)\n--\n\n", METH_STATIC));
  m.push_back(host::method<load<read_fst_file, kFst, kPath>>("from_fst", "from_fst(path)\n--\n\n",
                                                             METH_STATIC));
  m.push_back(host::method<load<wavesift::fsdb::from_file, kFsdb, kPath>>(
      "from_fsdb", "from_fsdb(path)\n--\n\n", METH_STATIC));
  m.push_back(host::method<load<wavesift::shm::from_file, kShm, kPath>>(
      "from_shm", "from_shm(path)\n--\n\n", METH_STATIC));
  m.push_back(host::method<load<wavesift::vpd::from_file, kVpd, kPath>>(
      "from_vpd", "from_vpd(path)\n--\n\n", METH_STATIC));
  m.push_back(host::method<load<wavesift::wlf::from_file, kWlf, kPath>>(
      "from_wlf", "from_wlf(path)\n--\n\n", METH_STATIC));
}

} // namespace pymod
