// The system proxy's tests on the machine's own store (the registry on Windows). Each fixture
// starts from a key without the three values.
#include "native/engine/system_proxy.h"
#include "native/engine/tests/proxy_test_store.h"

namespace ferrowyn::testing_support {

UserSettingsStore* ProxyTestBackingStore() {
  UserSettingsStore& store = SystemUserSettingsStore();
  for (const char* name : {"ProxyEnable", "ProxyServer", "AutoConfigURL"}) {
    store.DeleteValue(SystemProxy::kInternetSettingsKey, name);
  }
  return &store;
}

}  // namespace ferrowyn::testing_support
