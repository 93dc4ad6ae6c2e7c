#include "native/runner/large_blocks.h"

#include <malloc.h>

namespace ferrowyn {

void GiveLargeBlocksBackWhenFreed() {
  constexpr int kLargeBlock = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  // Fixing the bound also ends glibc's raising of the heap's trim bound with it: a frame's
  // short-lived buffers would go back to the system and fault in again on every frame.
  mallopt(M_TRIM_THRESHOLD, 2 * kLargeBlock);
}

}  // namespace ferrowyn
