#pragma once

#include <functional>
#include <string>
#include <vector>

#include "native/channel/binary_messenger.h"

namespace ferrowyn {

// The toolkit's plug-ins (the secure key-value store, the URL launcher): each registers under
// its name and sets up its channels on the engine's messenger at once.
class UiPluginRegistry {
 public:
  using Registrar = std::function<void(BinaryMessenger& messenger)>;

  // The messenger must outlive the registry.
  explicit UiPluginRegistry(BinaryMessenger& messenger) : messenger_(messenger) {}

  // Runs registrar with the messenger. False (and nothing run) when the name is taken.
  bool AddPlugin(const std::string& name, const Registrar& registrar);
  bool HasPlugin(const std::string& name) const;
  const std::vector<std::string>& plugin_names() const { return names_; }

 private:
  BinaryMessenger& messenger_;
  std::vector<std::string> names_;
};

}  // namespace ferrowyn
