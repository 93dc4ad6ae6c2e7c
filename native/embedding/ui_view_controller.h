#pragma once

#include <memory>
#include <string>
#include <vector>

#include "native/embedding/ui_engine.h"
#include "native/embedding/ui_project.h"
#include "native/embedding/ui_view.h"

namespace ferrowyn {

// Starts the UI application: loads the project's app.so, calls its entry point with the engine's
// application messenger and the entry arguments, and wraps the root widget it returns (sized
// width x height) in the view. When any step fails there is neither engine nor view, and
// error() says why. GUI thread only; needs the QApplication.
class UiViewController {
 public:
  UiViewController(int width, int height, const UiProject& project);
  ~UiViewController();
  UiViewController(const UiViewController&) = delete;
  UiViewController& operator=(const UiViewController&) = delete;

  UiEngine* engine() const { return engine_.get(); }
  UiView* view() const { return view_.get(); }
  const std::string& error() const { return error_; }

 private:
  std::unique_ptr<UiEngine> engine_;
  // Declared after the engine: the application's widget goes before its messenger.
  std::unique_ptr<UiView> view_;
  std::string error_;
};

}  // namespace ferrowyn
