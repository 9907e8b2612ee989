#include "eval/run_kernels.hpp"

#include "eval/four_state.hpp"

namespace wavesift {
namespace {

struct Element {
  uint64_t number;
  uint8_t known;
};

// out[s] = f(a[s], b[s]) for every element; f sees (number, known) of each operand.
template <class F> void each(size_t n, const Lanes &a, const Lanes &b, const Lanes &out, F f) {
  const uint64_t *__restrict xa = a.number;
  const uint8_t *__restrict ka = a.known;
  const uint64_t *__restrict xb = b.number;
  const uint8_t *__restrict kb = b.known;
  uint64_t *__restrict xo = out.number;
  uint8_t *__restrict ko = out.known;
  for (size_t s = 0; s < n; ++s) {
    const Element e = f(xa[s], ka[s], xb[s], kb[s]);
    xo[s] = e.number;
    ko[s] = e.known;
  }
}

void fill(size_t n, const Lanes &out, Element e) {
  for (size_t s = 0; s < n; ++s) {
    out.number[s] = e.number;
    out.known[s] = e.known;
  }
}

// The slice rule as a shift and a mask: bit_slice(x, high, low) == (x >> shift) & mask.
struct SliceMask {
  uint64_t shift, mask;
};
SliceMask slice_mask(uint32_t high, uint32_t low) {
  return {low < 64 ? low : 0, bit_slice(UINT64_MAX, high, low)};
}

// An exact slice of an Int: the same bits as Slice when it has 1 to 64 of them; no result
// when high < low or when it would be wider than any value.
bool logic_slice_has_result(uint32_t high, uint32_t low) {
  return slice_scratch_bytes(high, low) != 0;
}

uint8_t truth(uint64_t x, uint8_t k) {
  return k & (x != 0);
}
// Int or NoValue on each side: equal when both are NoValue or both the same number.
uint8_t same(uint64_t xa, uint8_t ka, uint64_t xb, uint8_t kb) {
  return (ka == kb) & (!ka | (xa == xb));
}

template <class Op>
void numeric(size_t n, const Lanes &a, const Lanes &b, const Lanes &out, Op op) {
  each(n, a, b, out, [op](uint64_t xa, uint8_t ka, uint64_t xb, uint8_t kb) {
    return Element{op(xa, xb), static_cast<uint8_t>(ka & kb)};
  });
}

} // namespace

bool lanes_cover(const Instruction &in) {
  switch (in.kind) {
  case ExprKind::Const:
    return in.constant.tag == Tag::Int || in.constant.tag == Tag::NoValue;
  case ExprKind::LogicSlice:
    return !logic_slice_has_result(in.high, in.low) || uint64_t{in.high} - in.low < 64;
  default:
    return true;
  }
}

// The loops vectorise well only from AVX2 on (64-bit compares); machines without it run the
// portable build of the same code. ThreadSanitizer instruments the resolver that picks the
// build, which runs at load time, before the sanitizer's runtime is ready: its builds keep the
// portable code alone.
#if defined(__SANITIZE_THREAD__)
#define WAVESIFT_AVX2_CLONES
#else
#define WAVESIFT_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
WAVESIFT_AVX2_CLONES void apply_lanes(const Instruction &in, size_t n, Lanes a, Lanes b,
                                      Lanes out) {
  using K = ExprKind;
  switch (in.kind) {
  case K::Const:
    return fill(n, out, {in.constant.num, static_cast<uint8_t>(in.constant.tag == Tag::Int)});
  case K::AlwaysTrue:
    return fill(n, out, {1, 1});
  case K::IsZ:
    return fill(n, out, {0, 1});
  case K::IsX:
    return each(n, a, b, out, [](uint64_t, uint8_t ka, uint64_t, uint8_t) {
      return Element{static_cast<uint64_t>(!ka), 1};
    });
  case K::Signal:
  case K::RelEval:
    return; // filled by the caller
  case K::Signed:
    return each(n, a, b, out, [](uint64_t xa, uint8_t ka, uint64_t, uint8_t) {
      return Element{xa, ka};
    });
  case K::Slice:
  case K::LogicSlice: {
    const SliceMask m = slice_mask(in.high, in.low);
    const uint8_t any = in.kind == K::Slice || logic_slice_has_result(in.high, in.low);
    return each(n, a, b, out, [m, any](uint64_t xa, uint8_t ka, uint64_t, uint8_t) {
      return Element{(xa >> m.shift) & m.mask, static_cast<uint8_t>(ka & any)};
    });
  }
  case K::Not:
    return each(n, a, b, out, [](uint64_t xa, uint8_t ka, uint64_t, uint8_t) {
      return Element{static_cast<uint64_t>(!truth(xa, ka)), 1};
    });
  case K::And:
    return each(n, a, b, out, [](uint64_t xa, uint8_t ka, uint64_t xb, uint8_t kb) {
      return Element{static_cast<uint64_t>(truth(xa, ka) & truth(xb, kb)), 1};
    });
  case K::Or:
    return each(n, a, b, out, [](uint64_t xa, uint8_t ka, uint64_t xb, uint8_t kb) {
      return Element{static_cast<uint64_t>(truth(xa, ka) | truth(xb, kb)), 1};
    });
  case K::Eq:
  case K::CaseEq:
    return each(n, a, b, out, [](uint64_t xa, uint8_t ka, uint64_t xb, uint8_t kb) {
      return Element{same(xa, ka, xb, kb), 1};
    });
  case K::Neq:
  case K::CaseNeq:
    return each(n, a, b, out, [](uint64_t xa, uint8_t ka, uint64_t xb, uint8_t kb) {
      return Element{static_cast<uint64_t>(!same(xa, ka, xb, kb)), 1};
    });
  case K::LogicNot:
    return each(n, a, b, out, [](uint64_t xa, uint8_t ka, uint64_t, uint8_t) {
      return Element{xa == 0, ka};
    });
  case K::LogicAnd:
  case K::LogicOr: {
    // Three-valued: a false (or true) operand decides And (or Or) even when the other is
    // unknown.
    const bool is_and = in.kind == K::LogicAnd;
    return each(n, a, b, out, [is_and](uint64_t xa, uint8_t ka, uint64_t xb, uint8_t kb) {
      const uint8_t ta = truth(xa, ka), tb = truth(xb, kb);
      const uint8_t fa = ka & !ta, fb = kb & !tb;
      const uint8_t t = is_and ? ta & tb : ta | tb;
      const uint8_t f = is_and ? fa | fb : fa & fb;
      return Element{t, static_cast<uint8_t>(t | f)};
    });
  }
  case K::Gt:
  case K::LogicGt:
    return numeric(n, a, b, out, [](uint64_t x, uint64_t y) -> uint64_t { return x > y; });
  case K::Lt:
  case K::LogicLt:
    return numeric(n, a, b, out, [](uint64_t x, uint64_t y) -> uint64_t { return x < y; });
  case K::Gte:
  case K::LogicGte:
    return numeric(n, a, b, out, [](uint64_t x, uint64_t y) -> uint64_t { return x >= y; });
  case K::Lte:
  case K::LogicLte:
    return numeric(n, a, b, out, [](uint64_t x, uint64_t y) -> uint64_t { return x <= y; });
  case K::LogicEq:
    return numeric(n, a, b, out, [](uint64_t x, uint64_t y) -> uint64_t { return x == y; });
  case K::LogicNeq:
    return numeric(n, a, b, out, [](uint64_t x, uint64_t y) -> uint64_t { return x != y; });
  case K::Add:
    return numeric(n, a, b, out, [](uint64_t x, uint64_t y) { return x + y; });
  case K::Sub:
    return numeric(n, a, b, out, [](uint64_t x, uint64_t y) { return x - y; });
  case K::BitAnd:
    return numeric(n, a, b, out, [](uint64_t x, uint64_t y) { return x & y; });
  case K::BitOr:
    return numeric(n, a, b, out, [](uint64_t x, uint64_t y) { return x | y; });
  case K::BitXor:
    return numeric(n, a, b, out, [](uint64_t x, uint64_t y) { return x ^ y; });
  }
}

} // namespace wavesift
