#include "native/service/tun_service_identity.h"

namespace ferrowyn {

// Linux file names are case-sensitive: a path that differs only in case is another file.
bool SameImagePath(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

}  // namespace ferrowyn
