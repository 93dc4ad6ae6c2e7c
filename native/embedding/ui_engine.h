#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "native/channel/binary_messenger.h"
#include "native/channel/in_process_messenger_pair.h"
#include "native/embedding/ui_plugin_registry.h"

namespace ferrowyn {

// The UI application's engine as the runner sees it: the messenger of the method channels,
// the plug-in registry, a one-shot callback for the next drawn frame and a reload of the system
// fonts. Both ends of the messenger run on the GUI thread: every delivery and every reply is a
// separate task on the Qt event loop, never run inside the call that sent it.
// GUI thread only.
class UiEngine : public QObject {
 public:
  UiEngine();
  ~UiEngine() override;

  // The runner's end (handlers such as the VPN channel register here).
  BinaryMessenger& messenger() { return pair_->platform_end(); }
  // The application's end, handed to its entry point.
  BinaryMessenger& app_messenger() { return pair_->app_end(); }
  UiPluginRegistry& plugin_registry() { return *plugins_; }

  // callback runs once, on a later turn of the event loop, after the application's root widget
  // has next been painted. A callback set earlier and not yet run is replaced.
  void SetNextFrameCallback(std::function<void()> callback);
  // Has the application's widgets take up the system's current fonts again (they receive an
  // ApplicationFontChange and repaint). Qt itself reads fonts through fontconfig on demand.
  void ReloadSystemFonts();

  // The widget whose paints count as frames (set by the view controller).
  void AttachRootWidget(QWidget* root);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<InProcessMessengerPair> pair_;
  std::unique_ptr<UiPluginRegistry> plugins_;
  QPointer<QWidget> root_;
  std::function<void()> next_frame_callback_;
};

}  // namespace ferrowyn
