/*
 * Starts the application library in fixed steps: load it, look up the entry point, build an
 * engine, call the entry point, then wrap the returned widget in a view. A failing step sets
 * error_ and returns early. The engine is built before the call because the application receives
 * its messenger there.
 */
#include "native/embedding/ui_view_controller.h"

#include "native/embedding/ui_app_entry.h"
#include "native/platform/shared_library.h"

namespace ferrowyn {

UiViewController::UiViewController(int width, int height, const UiProject& project) {
  const std::string library_path = project.AppLibraryPath();
  // Never unloaded (whatever becomes of the object): Qt may keep references to the library's
  // meta-objects and statics.
  std::string why;
  auto library = LoadSharedLibrary(library_path, &why);
  if (!library) {
    error_ = "cannot load " + library_path + ": " + why;
    return;
  }
  auto entry = reinterpret_cast<FerrowynUiAppCreateRootWidgetFunction>(
      (*library)->Symbol(kUiAppEntrySymbol));
  if (entry == nullptr) {
    error_ = library_path + " has no " + kUiAppEntrySymbol;
    return;
  }

  auto engine = std::make_unique<UiEngine>();
  std::vector<const char*> arguments;
  // These pointers refer to the project's own strings, hence the loop by reference.
  for (const std::string& argument : project.entry_arguments())
    arguments.push_back(argument.c_str());
  const std::string assets = project.AssetsFolder();
  const UiAppStartInfo info{kUiAppApiVersion, &engine->app_messenger(), arguments.data(),
                            arguments.size(), assets.c_str(), width, height};
  QWidget* root = entry(&info);
  if (root == nullptr) {
    error_ = "the UI application did not start";
    return;
  }
  root->resize(width, height);
  engine->AttachRootWidget(root);
  // Both members are set only here, so callers see either both or neither.
  engine_ = std::move(engine);
  view_ = std::make_unique<UiView>(root);
}

UiViewController::~UiViewController() {
  view_.reset();
  engine_.reset();
}

}  // namespace ferrowyn
