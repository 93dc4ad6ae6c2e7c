/*
 * Translates the routing and capture modes to text and back by way of the channel contract's own
 * enums and functions. The names are therefore spelled in one place, and a name written here is
 * read back by the matching parser.
 */
#include "ui/features/vpn/platform/mihomo_config.h"

#include "native/channel/vpn_channel_contract.h"

namespace ferrowyn::ui {
namespace {

vpn_channel::RoutingMode toChannel(MihomoRoutingMode mode) {
  return mode == MihomoRoutingMode::global ? vpn_channel::RoutingMode::kGlobal
                                           : vpn_channel::RoutingMode::kSmart;
}

vpn_channel::CaptureMode toChannel(WindowsCaptureMode mode) {
  return mode == WindowsCaptureMode::tun ? vpn_channel::CaptureMode::kTun
                                         : vpn_channel::CaptureMode::kSystemProxy;
}

QString fromView(std::string_view text) {
  // The size is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString routingModeName(MihomoRoutingMode mode) {
  return fromView(vpn_channel::RoutingModeName(toChannel(mode)));
}

QString captureModeName(WindowsCaptureMode mode) {
  return fromView(vpn_channel::CaptureModeName(toChannel(mode)));
}

MihomoRoutingMode storedRoutingMode(const QString& text) {
  // Any parse result other than kGlobal becomes smart, which makes smart the default for a stored
  // text.
  return vpn_channel::ParseRoutingMode(text.toStdString()) == vpn_channel::RoutingMode::kGlobal
             ? MihomoRoutingMode::global
             : MihomoRoutingMode::smart;
}

WindowsCaptureMode storedCaptureMode(const QString& text) {
  // Likewise, tun needs an explicit match and everything else becomes systemProxy.
  return vpn_channel::ParseCaptureMode(text.toStdString()) == vpn_channel::CaptureMode::kTun
             ? WindowsCaptureMode::tun
             : WindowsCaptureMode::systemProxy;
}

}  // namespace ferrowyn::ui
