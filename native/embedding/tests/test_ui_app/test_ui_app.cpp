// A stand-in UI application for the runner's tests (never shipped). It draws a frame so that the
// next-frame callback fires, and drives the method channel "vpn_client/windows_vpn" as its entry
// arguments say:
//   --invoke=METHOD   call METHOD (null argument) after the first frame; repeatable, in order
//   --log=PATH        append one line per reply and per incoming call to PATH
//   --fail-start      return no widget
// Log lines: "reply METHOD success VALUE", "reply METHOD error CODE MESSAGE",
// "reply METHOD not_implemented", "call METHOD".
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "native/channel/method_channel.h"
#include "native/channel/method_result_functions.h"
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
  TestAppWidget(ferrowyn::BinaryMessenger* messenger, std::vector<std::string> invocations,
                std::string log_path)
      : channel_(messenger, kChannelName),
        invocations_(std::move(invocations)),
        log_path_(std::move(log_path)) {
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
    for (const std::string& method : invocations_) {
      channel_.InvokeMethod(method, EncodableValue(),
                            std::make_unique<ferrowyn::MethodResultFunctions>(
                                [this, method](const EncodableValue& value) {
                                  Log("reply " + method + " success " + Describe(value));
                                },
                                [this, method](const std::string& code, const std::string& message,
                                               const EncodableValue&) {
                                  Log("reply " + method + " error " + code + " " + message);
                                },
                                [this, method] { Log("reply " + method + " not_implemented"); }));
    }
  }

  void Log(const std::string& line) {
    shown_ += line + "\n";
    update();
    if (log_path_.empty()) return;
    std::ofstream out(log_path_, std::ios::app);
    out << line << "\n";
  }

  ferrowyn::MethodChannel channel_;
  std::vector<std::string> invocations_;
  std::string log_path_;
  std::string shown_;
  bool started_ = false;
};

}  // namespace

extern "C" QWidget* FerrowynUiAppCreateRootWidget(const ferrowyn::UiAppStartInfo* info) {
  if (info == nullptr || info->api_version != ferrowyn::kUiAppApiVersion) return nullptr;
  std::vector<std::string> invocations;
  std::string log_path;
  for (size_t i = 0; i < info->argument_count; ++i) {
    const std::string argument = info->arguments[i];
    if (argument == "--fail-start") return nullptr;
    if (argument.rfind("--invoke=", 0) == 0) invocations.push_back(argument.substr(9));
    if (argument.rfind("--log=", 0) == 0) log_path = argument.substr(6);
  }
  return new TestAppWidget(info->messenger, std::move(invocations), std::move(log_path));
}
