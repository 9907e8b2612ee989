// Tells ThreadSanitizer how oneTBB orders its threads, for a library that it did not instrument
// (the system's libtbb): without it, every task handed to a worker looks like a data race.
//
// - oneTBB marks its own hand-overs (a task put into a pool and taken out of it) for race
//   detectors through the ITT interface: loaded as the ITT collector (INTEL_LIBITTNOTIFY64
//   names this library, INTEL_ITTNOTIFY_GROUPS=sync), this library turns each "releasing" into
//   __tsan_release and each "acquired" into __tsan_acquire.
// - Task objects come from oneTBB's per-thread pools and go back to them, so one thread reuses
//   memory that another freed: the pools' entry points, linked before libtbb, mark the free as
//   a release and the reuse as an acquire of that memory.
// - A waiting thread learns inside libtbb that the last worker has dropped the wait's count
//   (an atomic add, which oneTBB marks only before it happens): the wait's entry points end
//   with an acquire of that count, so the waiter's later use of its stack follows the add.
//
// The code compiled against oneTBB's headers must define TBB_USE_PROFILING_TOOLS=2, so that the
// inline parts of oneTBB (spawning a task, waiting for a group) make their ITT calls too.
#include <cstddef>
#include <dlfcn.h>
#include <oneapi/tbb/task_group.h>

extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);

// The ITT loader takes a collector that names its interface version from its own functions.
__attribute__((visibility("default"))) int __itt_api_version = 1;
__attribute__((visibility("default"))) void __itt_sync_releasing(void *addr) {
  __tsan_release(addr);
}
__attribute__((visibility("default"))) void __itt_sync_acquired(void *addr) {
  __tsan_acquire(addr);
}
}

namespace tbb::detail::r1 {
namespace {

// oneTBB's own entry point of that name, found past this library.
template <class F> F next(const char *mangled) {
  static F f = reinterpret_cast<F>(::dlsym(RTLD_NEXT, mangled));
  return f;
}

// The count of a wait_context: its second word (after its version and traits).
static_assert(sizeof(d1::wait_context) == 16);
void *count_of(d1::wait_context &w) {
  return reinterpret_cast<char *>(&w) + 8;
}

} // namespace

__attribute__((visibility("default"))) void *allocate(d1::small_object_pool *&pool, size_t bytes,
                                                      const d1::execution_data &ed) {
  using F = void *(*)(d1::small_object_pool *&, size_t, const d1::execution_data &);
  void *p = next<F>("_ZN3tbb6detail2r18allocateERPNS0_2d117small_object_poolEmRKNS2_"
                    "14execution_dataE")(pool, bytes, ed);
  __tsan_acquire(p);
  return p;
}

__attribute__((visibility("default"))) void *allocate(d1::small_object_pool *&pool, size_t bytes) {
  using F = void *(*)(d1::small_object_pool *&, size_t);
  void *p = next<F>("_ZN3tbb6detail2r18allocateERPNS0_2d117small_object_poolEm")(pool, bytes);
  __tsan_acquire(p);
  return p;
}

__attribute__((visibility("default"))) void deallocate(d1::small_object_pool &pool, void *p,
                                                       size_t bytes, const d1::execution_data &ed) {
  using F = void (*)(d1::small_object_pool &, void *, size_t, const d1::execution_data &);
  __tsan_release(p);
  next<F>("_ZN3tbb6detail2r110deallocateERNS0_2d117small_object_poolEPvmRKNS2_14execution_"
          "dataE")(pool, p, bytes, ed);
}

__attribute__((visibility("default"))) void deallocate(d1::small_object_pool &pool, void *p,
                                                       size_t bytes) {
  using F = void (*)(d1::small_object_pool &, void *, size_t);
  __tsan_release(p);
  next<F>("_ZN3tbb6detail2r110deallocateERNS0_2d117small_object_poolEPvm")(pool, p, bytes);
}

__attribute__((visibility("default"))) void wait(d1::wait_context &w, d1::task_group_context &c) {
  using F = void (*)(d1::wait_context &, d1::task_group_context &);
  next<F>("_ZN3tbb6detail2r14waitERNS0_2d112wait_contextERNS2_18task_group_contextE")(w, c);
  __tsan_acquire(count_of(w));
}

__attribute__((visibility("default"))) void execute_and_wait(d1::task &t,
                                                             d1::task_group_context &t_ctx,
                                                             d1::wait_context &w,
                                                             d1::task_group_context &w_ctx) {
  using F =
      void (*)(d1::task &, d1::task_group_context &, d1::wait_context &, d1::task_group_context &);
  next<F>("_ZN3tbb6detail2r116execute_and_waitERNS0_2d14taskERNS2_18task_group_contextERNS2_12"
          "wait_contextES6_")(t, t_ctx, w, w_ctx);
  __tsan_acquire(count_of(w));
}

} // namespace tbb::detail::r1
