#include "native/runner/large_blocks.h"

#include <malloc.h>

namespace ferrowyn {

void GiveLargeBlocksBackWhenFreed() { mallopt(M_MMAP_THRESHOLD, 1 << 20); }

}  // namespace ferrowyn
