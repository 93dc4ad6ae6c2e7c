#pragma once

#include <string>

#include "native/platform/secure_random.h"

namespace ferrowyn {

// A fresh controller secret for one connect: 16 random bytes as 32 lower-case hexadecimal
// characters. The secret is set only on success. It belongs in mihomo.yaml and nowhere else.
bool CreateControllerSecret(std::string& secret, SecureRandom& random = SystemSecureRandom());

}  // namespace ferrowyn
