// A stand-in UI application for the runner's tests (never shipped). It draws a frame so that the
// next-frame callback fires, and drives the method channel "vpn_client/windows_vpn" as its entry
// arguments say:
//   --invoke=METHOD   call METHOD after the first frame; repeatable, in order
//   --connect-arg=KEY=VALUE
//                     an entry of the map passed to connectReality (digits only: a number);
//                     without any, every call carries a null argument
//   --sequential      make each call only once the previous one has been answered
//   --repeat=N        go through the calls N times (with --sequential)
//   --pause-ms=N      wait N ms after each answer before the next call (with --sequential)
//   --log=PATH        append one line per reply and per incoming call to PATH
//   --fail-start      return no widget
// Log lines: "invoke METHOD" (with --sequential), "reply METHOD success VALUE",
// "reply METHOD error CODE MESSAGE", "reply METHOD not_implemented", "call METHOD".
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native/channel/method_channel.h"
#include "native/channel/method_result_functions.h"
#include "ferrowyn_ui_app_export.h"
#include "native/embedding/ui_app_entry.h"

namespace {

using ferrowyn::EncodableValue;

constexpr char kChannelName[] = "vpn_client/windows_vpn";

std::string Describe(const EncodableValue& value) {
  if (value.IsNull()) return "null";
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (std::holds_alternative<int32_t>(value) || std::holds_alternative<int64_t>(value)) {
    return std::to_string(value.LongValue());
  }
  if (const auto* d = std::get_if<double>(&value)) return std::to_string(*d);
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* map = std::get_if<ferrowyn::EncodableMap>(&value)) {
    std::string text = "{";
    for (size_t i = 0; i < map->size(); ++i) {
      if (i > 0) text += ", ";
      text += Describe(map->key(i)) + ": " + Describe(map->value(i));
    }
    return text + "}";
  }
  return "<value>";
}

class TestAppWidget final : public QWidget {
 public:
  struct Script {
    std::vector<std::string> invocations;
    EncodableValue connect_argument;
    bool sequential = false;
    int repeat = 1;
    int pause_ms = 0;
    std::string log_path;
  };

  TestAppWidget(ferrowyn::BinaryMessenger* messenger, Script script)
      : channel_(messenger, kChannelName), script_(std::move(script)) {
    channel_.SetMethodCallHandler(
        [this](const ferrowyn::MethodCall& call, std::unique_ptr<ferrowyn::MethodResult> result) {
          Log("call " + call.method_name);
          result->Success();
        });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xF4, 0xF1, 0xEA));
    painter.setPen(QPen(QColor(0x22, 0x44, 0x66), 4));
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
    painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString(shown_));
    if (!started_) {
      started_ = true;
      QTimer::singleShot(0, this, [this] { InvokeAll(); });
    }
  }

 private:
  void InvokeAll() {
    if (script_.sequential) {
      InvokeNext();
      return;
    }
    for (const std::string& method : script_.invocations) Invoke(method, [] {});
  }

  void InvokeNext() {
    const size_t count = script_.invocations.size();
    if (count == 0 || next_ >= count * static_cast<size_t>(script_.repeat)) return;
    const std::string method = script_.invocations[next_ % count];
    ++next_;
    Invoke(method,
           [this] { QTimer::singleShot(script_.pause_ms, this, [this] { InvokeNext(); }); });
  }

  void Invoke(const std::string& method, std::function<void()> then) {
    if (script_.sequential) Log("invoke " + method);
    const EncodableValue argument =
        method == "connectReality" ? script_.connect_argument : EncodableValue();
    channel_.InvokeMethod(
        method, argument,
        std::make_unique<ferrowyn::MethodResultFunctions>(
            [this, method, then](const EncodableValue& value) {
              Log("reply " + method + " success " + Describe(value));
              then();
            },
            [this, method, then](const std::string& code, const std::string& message,
                                 const EncodableValue&) {
              Log("reply " + method + " error " + code + " " + message);
              then();
            },
            [this, method, then] {
              Log("reply " + method + " not_implemented");
              then();
            }));
  }

  void Log(const std::string& line) {
    shown_ += line + "\n";
    update();
    if (script_.log_path.empty()) return;
    std::ofstream out(script_.log_path, std::ios::app);
    out << line << "\n";
  }

  ferrowyn::MethodChannel channel_;
  Script script_;
  size_t next_ = 0;
  std::string shown_;
  bool started_ = false;
};

}  // namespace

extern "C" FERROWYN_UI_APP_EXPORT QWidget* FerrowynUiAppCreateRootWidget(const ferrowyn::UiAppStartInfo* info) {
  if (info == nullptr || info->api_version != ferrowyn::kUiAppApiVersion) return nullptr;
  TestAppWidget::Script script;
  ferrowyn::EncodableMap connect_map;
  for (size_t i = 0; i < info->argument_count; ++i) {
    const std::string argument = info->arguments[i];
    if (argument == "--fail-start") return nullptr;
    if (argument == "--sequential") script.sequential = true;
    if (argument.rfind("--invoke=", 0) == 0) script.invocations.push_back(argument.substr(9));
    if (argument.rfind("--log=", 0) == 0) script.log_path = argument.substr(6);
    if (argument.rfind("--repeat=", 0) == 0) script.repeat = std::atoi(argument.c_str() + 9);
    if (argument.rfind("--pause-ms=", 0) == 0) script.pause_ms = std::atoi(argument.c_str() + 11);
    if (argument.rfind("--connect-arg=", 0) == 0) {
      const std::string entry = argument.substr(14);
      const size_t equals = entry.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = entry.substr(0, equals);
      const std::string value = entry.substr(equals + 1);
      const bool number =
          !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
      connect_map.Set(EncodableValue(key),
                      number ? EncodableValue(static_cast<int32_t>(std::atoi(value.c_str())))
                             : EncodableValue(value));
    }
  }
  if (!connect_map.empty()) script.connect_argument = EncodableValue(connect_map);
  auto* root = new TestAppWidget(info->messenger, std::move(script));
  // What the runner said the root's size would be, for the tests to read back.
  root->setProperty("expected_size", QSize(info->width, info->height));
  return root;
}
