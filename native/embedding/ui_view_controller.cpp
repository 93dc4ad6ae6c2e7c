#include "native/embedding/ui_view_controller.h"

#include <dlfcn.h>

#include "native/embedding/ui_app_entry.h"

namespace ferrowyn {
namespace {

std::string LastDlError(const std::string& fallback) {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : fallback;
}

}  // namespace

UiViewController::UiViewController(int width, int height, const UiProject& project) {
  const std::string library_path = project.AppLibraryPath();
  // Never unloaded: Qt may keep references to the library's meta-objects and statics.
  void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) {
    error_ = "cannot load " + library_path + ": " + LastDlError("unknown error");
    return;
  }
  auto entry =
      reinterpret_cast<FerrowynUiAppCreateRootWidgetFunction>(dlsym(library, kUiAppEntrySymbol));
  if (entry == nullptr) {
    error_ = library_path + " has no " + kUiAppEntrySymbol;
    dlclose(library);
    return;
  }

  auto engine = std::make_unique<UiEngine>();
  std::vector<const char*> arguments;
  for (const std::string& argument : project.entry_arguments())
    arguments.push_back(argument.c_str());
  const std::string assets = project.AssetsFolder();
  const UiAppStartInfo info{kUiAppApiVersion, &engine->app_messenger(), arguments.data(),
                            arguments.size(), assets.c_str()};
  QWidget* root = entry(&info);
  dlclose(library);  // stays mapped (RTLD_NODELETE); this only drops our reference
  if (root == nullptr) {
    error_ = "the UI application did not start";
    return;
  }
  root->resize(width, height);
  engine->AttachRootWidget(root);
  engine_ = std::move(engine);
  view_ = std::make_unique<UiView>(root);
}

UiViewController::~UiViewController() {
  view_.reset();
  engine_.reset();
}

}  // namespace ferrowyn
