/*
 * Works out the UI language from a saved choice and the system's locale list, then publishes it.
 * The choice comes from the store in initialize() and later from select(); the system's side is
 * read in initialize() and again at each locale change the event filter sees. languageCode()
 * combines the two, and _notify() hands its result to the rest of the UI.
 */
#include "ui/core/localization/app_language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRegularExpression>
#include <optional>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/localization/active_language.h"

namespace ferrowyn::ui {
namespace {

// Compares against languageChoiceName(), so reading and writing share one set of names. A new
// choice must be added to this list too, or its stored name is read as unknown.
std::optional<LanguageChoice> choiceFromName(const QString& name) {
  for (LanguageChoice choice : {LanguageChoice::system, LanguageChoice::zh, LanguageChoice::en}) {
    if (languageChoiceName(choice) == name) return choice;
  }
  return std::nullopt;
}

}  // namespace

QString languageChoiceName(LanguageChoice choice) {
  switch (choice) {
    case LanguageChoice::system:
      return QStringLiteral("system");
    case LanguageChoice::zh:
      return QStringLiteral("zh");
    case LanguageChoice::en:
      return QStringLiteral("en");
  }
  return QStringLiteral("system");
}

AppLanguage::AppLanguage(SecureStore& store, PreferredLocales preferredLocales, QObject* parent)
    : QObject(parent), _store(store), _preferredLocales(std::move(preferredLocales)) {}

QStringList AppLanguage::systemPreferredLocales() { return QLocale::system().uiLanguages(); }

bool AppLanguage::prefersChinese(const QStringList& locales) {
  // The first Chinese or English entry decides and other languages are skipped: for "fr-FR",
  // "zh-Hans-CN", "en-US" the "fr" is passed over and "zh" gives true. A list with neither, or an
  // empty one, gives false and so English.
  for (const QString& tag : locales) {
    const QString language =
        tag.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    if (language == QLatin1String("zh")) return true;
    if (language == QLatin1String("en")) return false;
  }
  return false;
}

QCoro::Task<void> AppLanguage::initialize() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    app->removeEventFilter(this);
    app->installEventFilter(this);
  }
  // The store may answer after this object is gone, so the pointer is checked after the await,
  // before a member is touched.
  QPointer<AppLanguage> self(this);
  _systemIsChinese = prefersChinese(_preferredLocales());
  LanguageChoice stored = LanguageChoice::system;
  try {
    if (const std::optional<QString> text = co_await _store.read(kStoreKey)) {
      stored = choiceFromName(*text).value_or(LanguageChoice::system);
    }
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    // An unreadable store means following the system; nothing is shown.
  }
  if (!self) co_return;
  _choice = stored;
  _notify();
}

QCoro::Task<void> AppLanguage::select(LanguageChoice choice) {
  // Writes run one at a time in call order, so two quick selections cannot finish swapped.
  return _writes.run<void>([this, choice] { return _write(choice); });
}

QCoro::Task<void> AppLanguage::_write(LanguageChoice choice) {
  QPointer<AppLanguage> self(this);
  co_await _store.write(kStoreKey, languageChoiceName(choice));
  if (!self) co_return;
  // Reached only when the write succeeded; a store error goes to the caller and leaves the
  // language as it was.
  _choice = choice;
  _notify();
}

void AppLanguage::didChangeLocales(const QStringList& locales) {
  _systemIsChinese = prefersChinese(locales);
  // With a fixed choice the new value is just kept, ready for a return to the system's language.
  if (_choice == LanguageChoice::system) _notify();
}

bool AppLanguage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()) {
    didChangeLocales(_preferredLocales());
  }
  return QObject::eventFilter(watched, event);
}

QLocale AppLanguage::locale() const {
  return languageCode() == QLatin1String("en") ? QLocale(QLocale::English)
                                               : QLocale(QLocale::Chinese, QLocale::China);
}

QString AppLanguage::languageCode() const {
  switch (_choice) {
    case LanguageChoice::en:
      return QStringLiteral("en");
    case LanguageChoice::zh:
      return QStringLiteral("zh");
    case LanguageChoice::system:
      break;
  }
  return _systemIsChinese ? QStringLiteral("zh") : QStringLiteral("en");
}

void AppLanguage::_notify() {
  // The active code is set before the signal, so listeners that fetch their texts again already
  // get the new language.
  i18n::setActiveLanguageCode(languageCode());
  emit changed();
}

}  // namespace ferrowyn::ui
