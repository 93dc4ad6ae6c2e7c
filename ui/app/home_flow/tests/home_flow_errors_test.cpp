/*
 * Checks how a failure of the home flow becomes a code and a text for the user, and how a country
 * gets its shown name. Failures are built as exception pointers, so the helpers must find the
 * concrete type themselves. The texts depend on the global active language, which the tests switch
 * and the test class sets back to Chinese after each one.
 */
#include "ui/app/home_flow/home_flow_errors.h"

#include <gtest/gtest.h>

#include "ui/core/errors/app_exception.h"
#include "ui/core/errors/format_error.h"
#include "ui/core/errors/state_error.h"
#include "ui/core/localization/active_language.h"
#include "ui/features/vpn/platform/channel_error.h"

namespace ferrowyn::ui {
namespace {

// E has to be the concrete type, because make_exception_ptr stores the object by its static type;
// passing a base type would slice it.
template <typename E>
std::exception_ptr thrown(E error) {
  return std::make_exception_ptr(std::move(error));
}

class HomeFlowErrorsTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a test that stops in English doesn't affect the next
  // one.
  void TearDown() override { i18n::setActiveLanguageCode(QStringLiteral("zh")); }
};

TEST_F(HomeFlowErrorsTest, CodeAndMessageOfEveryKindOfFailure) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString code;
    QString message;
  };
  // The code comes from a channel error in the cause, then the HTTP status, then the type. The
  // message stays that of the outer exception: "vpn_busy" goes with "Unable to connect to the VPN
  // tunnel."
  const Case cases[] = {
      {"the runner's error inside the controller's",
       thrown(AppException(AppExceptionType::unexpected, "Unable to connect to the VPN tunnel.",
                           std::nullopt, std::nullopt,
                           thrown(ChannelError("vpn_busy", QStringLiteral("Engine is busy"))))),
       "vpn_busy", "Unable to connect to the VPN tunnel."},
      {"the status wins over the type",
       thrown(AppException(AppExceptionType::unauthorized, "device limit reached", 403)),
       "403", "device limit reached"},
      {"the API's 402 without a status of its own",
       thrown(AppException(AppExceptionType::unexpected, "membership expired")), "unexpected",
       "membership expired"},
      {"a cause that is no channel error",
       thrown(AppException(AppExceptionType::network, "Failed to load countries.", std::nullopt,
                           std::nullopt, thrown(std::runtime_error("socket")))),
       "network", "Failed to load countries."},
      {"a bare channel error", thrown(ChannelError("invalid_tunnel_state", QStringLiteral("odd"))),
       "invalid_tunnel_state", "odd"},
      {"a channel error without a message",
       thrown(ChannelError("disconnect_required", std::nullopt)), "disconnect_required",
       "disconnect_required"},
      {"a state error", thrown(StateError("VPN tunnel did not report connected.")), "state_error",
       "Bad state: VPN tunnel did not report connected."},
      {"any other exception", thrown(FormatError("Invalid country summary payload.")),
       "FormatError", "Invalid country summary payload."},
      {"a standard one", thrown(std::out_of_range("index 3")), "out_of_range", "index 3"},
      {"not an exception at all", thrown(42), "int", "int"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_errorCode(c.error), c.code) << c.name;
    EXPECT_EQ(_errorMessage(c.error), c.message) << c.name;
  }
}

// The runner's message is Chinese and holds a "{1}". It must come out unchanged in both languages,
// neither translated nor taken for a placeholder of the template.
TEST_F(HomeFlowErrorsTest, OnlyTheTemplateIsTranslated) {
  const auto error = thrown(ChannelError("vpn_failed", QStringLiteral("请先断开 {1} 连接")));
  EXPECT_EQ(connectionFailureText(error),
            QStringLiteral("连接失败（错误码：vpn_failed）请先断开 {1} 连接"));
  i18n::setActiveLanguageCode(QStringLiteral("en"));
  EXPECT_EQ(connectionFailureText(error),
            QStringLiteral("Connection failed (code: vpn_failed)请先断开 {1} 连接"));
}

TEST_F(HomeFlowErrorsTest, ThreeCountriesGetTheirOwnNameAnyOtherTheServers) {
  // The codes "hk", "Sg" and "US" show that letter case doesn't matter. JP and TW have no name of
  // their own and keep the server's in both languages.
  struct Case {
    const char* code;
    const char* zh;
    const char* en;
  };
  const Case cases[] = {
      {"hk", "香港", "Hong Kong"},     {"Sg", "新加坡", "Singapore"},
      {"US", "美国", "United States"}, {"JP", "Server JP", "Server JP"},
      {"TW", "Server TW", "Server TW"},
  };
  for (const Case& c : cases) {
    const CountrySummary country(QString::fromLatin1(c.code),
                                 QStringLiteral("Server ") + QString::fromLatin1(c.code));
    i18n::setActiveLanguageCode(QStringLiteral("zh"));
    EXPECT_EQ(_displayRegionName(country), QString::fromUtf8(c.zh)) << c.code;
    i18n::setActiveLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(_displayRegionName(country), QString::fromUtf8(c.en)) << c.code;
  }
}

}  // namespace
}  // namespace ferrowyn::ui
