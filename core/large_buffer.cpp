#include "core/large_buffer.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kr {

void reserveLarge(std::string& s, size_t n) {
  s.reserve(n);
#ifdef __linux__
  // Only whole huge pages inside the buffer; the advice is a hint and its failure harmless.
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (n < 2 * kHuge) return;
  uintptr_t start = reinterpret_cast<uintptr_t>(s.data());
  uintptr_t from = (start + kHuge - 1) & ~(kHuge - 1);
  uintptr_t to = (start + s.capacity()) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

}  // namespace kr
