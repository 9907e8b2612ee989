// The PyExpr class: one immutable expression tree, built bottom-up by its 24 methods, and by
// the builders of the exact four-state nodes, whose names start with "_": the package's own
// expression layer uses them; they are not part of the public interface.
#include <new>

#include "classes.hpp"
#include "eval/digit_constant.hpp"
#include "host/binding.hpp"
#include "host/once.hpp"
#include "host/owned.hpp"

namespace pymod {
namespace {

using wavesift::Expr;
using wavesift::ExprKind;
using wavesift::SignalValue;
using wavesift::Words;

// The Expr destructor runs by hand because wrap_expr placement-constructed the tree in tp_alloc
// memory. The type reference each heap-type instance holds is dropped last, after the memory is
// freed.
void expr_dealloc(PyObject *self) {
  PyTypeObject *type = Py_TYPE(self);
  reinterpret_cast<ExprObject *>(self)->expr.~Expr();
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject *signal(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyExpr.signal", {"id"}};
  PyObject *a[1];
  uint64_t id;
  // A static method. The id is any unsigned 64-bit int; a negative or larger one raises
  // OverflowError.
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_u64(a[0], "id", id)) return nullptr;
  return wrap_expr(wavesift::make_signal(id));
}

PyObject *const_int(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyExpr.const_int", {"val"}};
  PyObject *a[1];
  uint64_t val;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_u64(a[0], "val", val)) return nullptr;
  return wrap_expr(wavesift::make_const(SignalValue::of_int(val)));
}

PyObject *const_float(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyExpr.const_float", {"val"}};
  PyObject *a[1];
  double val;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_f64(a[0], "val", val)) return nullptr;
  return wrap_expr(wavesift::make_const(SignalValue::of_real(val)));
}

PyObject *const_str(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyExpr.const_str", {"val"}};
  PyObject *a[1];
  std::string_view val;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "val", val)) return nullptr;
  // The text is copied out of the str's UTF-8 buffer, which the view only borrows.
  return wrap_expr(wavesift::make_const(SignalValue::of_text(std::string(val))));
}

PyObject *always_true(PyObject *) {
  return wrap_expr(wavesift::make_always_true());
}

PyObject *rel_eval(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyExpr.rel_eval", {"offset"}};
  PyObject *a[1];
  int64_t offset;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_i64(a[0], "offset", offset)) return nullptr;
  // Builds a new node over the receiver's tree. Every builder here returns a new PyExpr and leaves
  // self unchanged.
  return wrap_expr(wavesift::make_rel_eval(expr_of(self), offset));
}

PyObject *slice(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyExpr.slice", {"high", "low"}};
  PyObject *a[2];
  uint32_t high, low;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_u32(a[0], "high", high) ||
      !host::arg_u32(a[1], "low", low))
    return nullptr;
  // Each bound must fit in an unsigned 32-bit int; otherwise arg_u32 raises OverflowError.
  return wrap_expr(wavesift::make_slice(expr_of(self), high, low));
}

// One instance per kind, registered below as a no-argument method, so not_, signed, is_x, is_z and
// _not4 share this body.
template <ExprKind Kind> PyObject *unary(PyObject *self) {
  return wrap_expr(wavesift::make_unary(Kind, expr_of(self)));
}

// Function points to one of the constexpr arrays below, because a pointer template argument must
// name an object, not a string literal. It supplies the name shown in binding errors.
template <ExprKind Kind, const char *Function>
PyObject *binary(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{Function, {"other"}};
  PyObject *a[1];
  if (!host::bind(p, args, nargs, kw, a) || !arg_expr(a[0], "other")) return nullptr;
  return wrap_expr(wavesift::make_binary(Kind, expr_of(self), expr_of(a[0])));
}

PyObject *const_bits(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyExpr._const_bits", {"digits"}};
  PyObject *a[1];
  std::string_view digits;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "digits", digits)) return nullptr;
  std::optional<SignalValue> value = wavesift::value_from_digits(digits);
  if (!value) {
    // The error text states the accepted form: at least one digit, each of them 0, 1, x or z.
    PyErr_SetString(PyExc_ValueError,
                    "argument 'digits': expected one or more of the digits 0, 1, x, z");
    return nullptr;
  }
  return wrap_expr(wavesift::make_const(std::move(*value)));
}

// A non-negative int of any size as Int or Wide. Failures are those of a 64-bit argument (a
// negative int raises its OverflowError), except that size is no limit.
bool arg_unsigned_value(PyObject *obj, const char *name, SignalValue &out) {
  uint64_t small;
  // Anything that fits in 64 bits becomes an Int. Only an OverflowError moves on to the wide path;
  // a TypeError has already been reworded and is returned as is.
  if (host::arg_u64(obj, name, small)) {
    out = SignalValue::of_int(small);
    return true;
  }
  if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
  PyErr_Clear();
  const host::Owned number(PyNumber_Index(obj));
  const host::Owned zero(PyLong_FromLong(0)), word_bits(PyLong_FromLong(64));
  if (!number || !zero || !word_bits) return false;
  // The OverflowError came either from a value above 2**64-1 or from a negative one, and this
  // comparison tells them apart. For a negative value arg_u64 runs again, so the caller gets its
  // reworded error and never a Wide.
  const int negative = PyObject_RichCompareBool(number.get(), zero.get(), Py_LT);
  if (negative > 0) host::arg_u64(number.get(), name, small); // raises the error cleared above
  // negative is -1 when the comparison itself failed; that case also ends here with the error set.
  if (negative != 0) return false;
  Words words;
  host::Owned rest(Py_NewRef(number.get()));
  // Takes 64 bits at a time: the mask call reads the low word and the shift drops it. For example,
  // 2**64 + 5 gives words {5, 1}, least significant first, and the loop stops once the remainder
  // is 0.
  for (;;) {
    const int more = PyObject_IsTrue(rest.get());
    if (more < 0) return false;
    if (!more) break;
    words.push_back(PyLong_AsUnsignedLongLongMask(rest.get()));
    rest = host::Owned(PyNumber_Rshift(rest.get(), word_bits.get()));
    if (!rest) return false;
  }
  out = SignalValue::of_wide(std::move(words));
  return true;
}

PyObject *const_wide(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyExpr._const_wide", {"value"}};
  PyObject *a[1];
  SignalValue value;
  if (!host::bind(p, args, nargs, kw, a) || !arg_unsigned_value(a[0], "value", value))
    return nullptr;
  return wrap_expr(wavesift::make_const(std::move(value)));
}

PyObject *slice4(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyExpr._slice4", {"high", "low"}};
  PyObject *a[2];
  uint32_t high, low;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_u32(a[0], "high", high) ||
      !host::arg_u32(a[1], "low", low))
    return nullptr;
  // Both bounds are inclusive, so the width is high - low + 1: high 7 and low 0 give 8 bits, while
  // high 3 and low 5 are refused.
  if (high < low) {
    PyErr_Format(PyExc_ValueError, "PyExpr._slice4(): high %u is below low %u", high, low);
    return nullptr;
  }
  // This is the only pair with high >= low whose width high - low + 1 reaches 2**32. Every other
  // accepted pair gives a smaller width.
  if (high == UINT32_MAX && low == 0) {
    PyErr_SetString(PyExc_ValueError,
                    "PyExpr._slice4(): 4294967296 bits are more than a value can hold");
    return nullptr;
  }
  return wrap_expr(wavesift::make_logic_slice(expr_of(self), high, low));
}

// These are names shown in binding errors, such as "PyExpr.and_()". Each is a separate array so it
// can serve as a template argument of binary.
constexpr char kAnd[] = "PyExpr.and_", kOr[] = "PyExpr.or_", kEq[] = "PyExpr.eq_",
               kNeq[] = "PyExpr.neq", kGt[] = "PyExpr.gt_", kLt[] = "PyExpr.lt_",
               kGte[] = "PyExpr.gte", kLte[] = "PyExpr.lte", kAdd[] = "PyExpr.add",
               kSub[] = "PyExpr.sub", kBitAnd[] = "PyExpr.bit_and", kBitOr[] = "PyExpr.bit_or",
               kBitXor[] = "PyExpr.bit_xor";
constexpr char kAnd4[] = "PyExpr._and4", kOr4[] = "PyExpr._or4", kEq4[] = "PyExpr._eq4",
               kNeq4[] = "PyExpr._neq4", kCaseEq[] = "PyExpr._case_eq",
               kCaseNeq[] = "PyExpr._case_neq", kGt4[] = "PyExpr._gt4", kLt4[] = "PyExpr._lt4",
               kGte4[] = "PyExpr._gte4", kLte4[] = "PyExpr._lte4";

PyObject *create_expr_type() {
  // The table is static because the created type keeps a pointer to it rather than a copy.
  static PyMethodDef methods[] = {
      host::method<signal>("signal", "signal(id)\n--\n\n", METH_STATIC),
      host::method<const_int>("const_int", "const_int(val)\n--\n\n", METH_STATIC),
      host::method<const_float>("const_float", "const_float(val)\n--\n\n", METH_STATIC),
      host::method<const_str>("const_str", "const_str(val)\n--\n\n", METH_STATIC),
      host::method_noargs<always_true>("always_true", "always_true()\n--\n\n", METH_STATIC),
      host::method<rel_eval>("rel_eval", "rel_eval($self, offset)\n--\n\n"),
      host::method_noargs<unary<ExprKind::Not>>("not_", "not_($self)\n--\n\n"),
      host::method<binary<ExprKind::And, kAnd>>("and_", "and_($self, other)\n--\n\n"),
      host::method<binary<ExprKind::Or, kOr>>("or_", "or_($self, other)\n--\n\n"),
      host::method<binary<ExprKind::Eq, kEq>>("eq_", "eq_($self, other)\n--\n\n"),
      host::method<binary<ExprKind::Neq, kNeq>>("neq", "neq($self, other)\n--\n\n"),
      host::method<binary<ExprKind::Gt, kGt>>("gt_", "gt_($self, other)\n--\n\n"),
      host::method<binary<ExprKind::Lt, kLt>>("lt_", "lt_($self, other)\n--\n\n"),
      host::method<binary<ExprKind::Gte, kGte>>("gte", "gte($self, other)\n--\n\n"),
      host::method<binary<ExprKind::Lte, kLte>>("lte", "lte($self, other)\n--\n\n"),
      host::method<binary<ExprKind::Add, kAdd>>("add", "add($self, other)\n--\n\n"),
      host::method<binary<ExprKind::Sub, kSub>>("sub", "sub($self, other)\n--\n\n"),
      host::method<binary<ExprKind::BitAnd, kBitAnd>>("bit_and", "bit_and($self, other)\n--\n\n"),
      host::method<binary<ExprKind::BitOr, kBitOr>>("bit_or", "bit_or($self, other)\n--\n\n"),
      host::method<binary<ExprKind::BitXor, kBitXor>>("bit_xor", "bit_xor($self, other)\n--\n\n"),
      host::method<slice>("slice", "slice($self, high, low)\n--\n\n"),
      host::method_noargs<unary<ExprKind::Signed>>("signed", "signed($self)\n--\n\n"),
      host::method_noargs<unary<ExprKind::IsX>>("is_x", "is_x($self)\n--\n\n"),
      host::method_noargs<unary<ExprKind::IsZ>>("is_z", "is_z($self)\n--\n\n"),
      host::method<const_bits>("_const_bits", "_const_bits(digits)\n--\n\n", METH_STATIC),
      host::method<const_wide>("_const_wide", "_const_wide(value)\n--\n\n", METH_STATIC),
      host::method_noargs<unary<ExprKind::LogicNot>>("_not4", "_not4($self)\n--\n\n"),
      host::method<binary<ExprKind::LogicAnd, kAnd4>>("_and4", "_and4($self, other)\n--\n\n"),
      host::method<binary<ExprKind::LogicOr, kOr4>>("_or4", "_or4($self, other)\n--\n\n"),
      host::method<binary<ExprKind::LogicEq, kEq4>>("_eq4", "_eq4($self, other)\n--\n\n"),
      host::method<binary<ExprKind::LogicNeq, kNeq4>>("_neq4", "_neq4($self, other)\n--\n\n"),
      host::method<binary<ExprKind::CaseEq, kCaseEq>>("_case_eq", "_case_eq($self, other)\n--\n\n"),
      host::method<binary<ExprKind::CaseNeq, kCaseNeq>>("_case_neq",
                                                        "_case_neq($self, other)\n--\n\n"),
      host::method<binary<ExprKind::LogicGt, kGt4>>("_gt4", "_gt4($self, other)\n--\n\n"),
      host::method<binary<ExprKind::LogicLt, kLt4>>("_lt4", "_lt4($self, other)\n--\n\n"),
      host::method<binary<ExprKind::LogicGte, kGte4>>("_gte4", "_gte4($self, other)\n--\n\n"),
      host::method<binary<ExprKind::LogicLte, kLte4>>("_lte4", "_lte4($self, other)\n--\n\n"),
      host::method<slice4>("_slice4", "_slice4($self, high, low)\n--\n\n"),
      {nullptr, nullptr, 0, nullptr},
  };
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void *>(expr_dealloc)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  // With instantiation disallowed there is no Python constructor, so instances come only from the
  // builders through wrap_expr. The builtins prefix is what Python shows as the class's module.
  static PyType_Spec type_spec = {"builtins.PyExpr", sizeof(ExprObject), 0,
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
  // Runs once per process through process_object. On failure it returns null with the error set,
  // as expr_type's callers expect.
  return PyType_FromSpec(&type_spec);
}

} // namespace

PyTypeObject *expr_type() {
  return reinterpret_cast<PyTypeObject *>(host::process_object<create_expr_type>());
}

PyObject *wrap_expr(Expr expr) {
  PyTypeObject *type = expr_type();
  if (!type) return nullptr;
  // tp_alloc zeroes the memory but runs no C++ constructor, so the Expr is placement-constructed
  // here and destroyed in expr_dealloc.
  PyObject *obj = type->tp_alloc(type, 0);
  if (!obj) return nullptr;
  new (&reinterpret_cast<ExprObject *>(obj)->expr) Expr(std::move(expr));
  return obj;
}

bool arg_expr(PyObject *obj, const char *name) {
  PyTypeObject *type = expr_type();
  // A failed type creation leaves its error set and also makes this false.
  return type && host::arg_instance(obj, type, "PyExpr", name);
}

} // namespace pymod
