#pragma once

#include "native/platform/user_settings_store.h"

namespace ferrowyn::testing_support {

// Where the system proxy's tests keep the registry values: nullptr for the fake's own memory,
// or a real store whose three proxy values have just been deleted. Chosen by the source file a
// test program is linked with.
UserSettingsStore* ProxyTestBackingStore();

}  // namespace ferrowyn::testing_support
