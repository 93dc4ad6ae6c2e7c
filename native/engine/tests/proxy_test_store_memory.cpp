/*
 * Keeps the proxy tests on the fake's in-memory values.
 */
#include "native/engine/tests/proxy_test_store.h"

namespace ferrowyn::testing_support {

UserSettingsStore* ProxyTestBackingStore() { return nullptr; }

}  // namespace ferrowyn::testing_support
