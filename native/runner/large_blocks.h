#pragma once

namespace ferrowyn {

// Blocks of a megabyte and more (the window's cached pictures) get mappings of their own, so
// that one let go is given back to the system at once, as the Windows heap does with its large
// blocks. Left to itself, glibc raises that bound as large blocks come and go, and a picture
// freed later stays in its heap.
void GiveLargeBlocksBackWhenFreed();

}  // namespace ferrowyn
