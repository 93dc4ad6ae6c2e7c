/*
 * Keeps plug-in names in the order added and runs a registrar at most once per name.
 */
#include "native/embedding/ui_plugin_registry.h"

#include <algorithm>

namespace ferrowyn {

bool UiPluginRegistry::AddPlugin(const std::string& name, const Registrar& registrar) {
  if (HasPlugin(name)) return false;
  // Taken before the registrar runs, so a nested call with the same name returns false.
  names_.push_back(name);
  if (registrar) registrar(messenger_);
  return true;
}

bool UiPluginRegistry::HasPlugin(const std::string& name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

}  // namespace ferrowyn
