/*
 * Turns a captured exception into a code and a message for the connection failure notice, and
 * picks the region name shown for a country. Both lookups rethrow the stored exception and let the
 * first matching catch clause answer, so the general handlers have to stay below the specific
 * ones. A null pointer is answered before the rethrow, because rethrowing null is undefined.
 */
#include "ui/app/home_flow/home_flow_errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "ui/core/errors/app_exception.h"
#include "ui/core/errors/state_error.h"
#include "ui/core/localization/translate.h"
#include "ui/features/vpn/platform/channel_error.h"

namespace ferrowyn::ui {
namespace {

const QString kBadState = QStringLiteral("Bad state: ");

// The type's own name without its namespaces ("runtime_error", "FormatError").
QString typeName(const std::type_info* type) {
  if (type == nullptr) return QStringLiteral("unknown");
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free as the deleter. If it fails,
  // the raw type name is used instead.
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
  QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type->name());
  // Template arguments may hold "::" as well; only the qualification before them goes.
  const qsizetype templateStart = name.indexOf(u'<');
  // For "a::Box<b::C>" the "<" is at 6, so the backward search starts there, finds "::" at 1 and
  // leaves "Box<b::C>". Without a template the -1 searches from the end.
  const qsizetype lastScope =
      name.lastIndexOf(QStringLiteral("::"), templateStart < 0 ? -1 : templateStart);
  return lastScope < 0 ? name : name.mid(lastScope + 2);
}

// Looks one level deep only. A missing cause or one of another type gives nullopt, and the caller
// moves on to the status code.
std::optional<QString> causeChannelCode(const AppException& error) {
  if (!error.cause()) return std::nullopt;
  try {
    std::rethrow_exception(error.cause());
  } catch (const ChannelError& cause) {
    return cause.code();
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

QString _displayRegionName(const CountrySummary& country) {
  const QString code = country.code().toUpper();
  if (code == QStringLiteral("HK")) return i18n::tr(QStringLiteral("香港"));
  if (code == QStringLiteral("SG")) return i18n::tr(QStringLiteral("新加坡"));
  if (code == QStringLiteral("US")) return i18n::tr(QStringLiteral("美国"));
  return country.name();
}

QString _errorCode(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("unknown");
  try {
    std::rethrow_exception(error);
  } catch (const AppException& e) {
    if (std::optional<QString> code = causeChannelCode(e)) return *code;
    if (e.statusCode()) return QString::number(*e.statusCode());
    return appExceptionTypeName(e.type());
  } catch (const ChannelError& e) {
    return e.code();
  } catch (const StateError&) {
    return QStringLiteral("state_error");
  } catch (const std::exception& e) {
    // The reference is polymorphic, so typeid names the thrown type: a std::runtime_error gives
    // "runtime_error", not "exception".
    return typeName(&typeid(e));
  } catch (...) {
    return typeName(abi::__cxa_current_exception_type());
  }
}

QString _errorMessage(const std::exception_ptr& error) {
  if (!error) return QString();
  try {
    std::rethrow_exception(error);
  } catch (const AppException& e) {
    return e.message();
  } catch (const ChannelError& e) {
    // Without a message the code stands in, so the notice then shows it twice.
    return e.message().value_or(e.code());
  } catch (const StateError& e) {
    return kBadState + QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return typeName(abi::__cxa_current_exception_type());
  }
}

QString connectionFailureText(const std::exception_ptr& error) {
  return i18n::tr(QStringLiteral("连接失败（错误码：{0}）{1}"),
                  {_errorCode(error), _errorMessage(error)});
}

}  // namespace ferrowyn::ui
