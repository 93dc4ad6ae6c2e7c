/*
 * Supplies the Windows separator that JoinPath and DirectoryPart work with.
 */
#include "native/engine/path_join.h"

namespace ferrowyn {

char PathSeparator() { return '\\'; }

}  // namespace ferrowyn
