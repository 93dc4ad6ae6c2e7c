#pragma once

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "ui/core/async/serial_queue.h"
#include "ui/core/storage/secure_store.h"

namespace ferrowyn::ui {

enum class LanguageChoice { system, zh, en };

// "system", "zh" or "en", the form kept in the store.
QString languageChoiceName(LanguageChoice choice);

// The user's language choice and the effective language of the interface. Notifies `changed`
// when the effective language may have changed; tr() follows it.
class AppLanguage : public QObject {
  Q_OBJECT

 public:
  static inline const QString kStoreKey = QStringLiteral("app_language");
  using PreferredLocales = std::function<QStringList()>;

  // preferredLocales gives the system's preferred languages in order ("fr-FR", "zh-Hant-TW").
  explicit AppLanguage(SecureStore& store,
                       PreferredLocales preferredLocales = systemPreferredLocales,
                       QObject* parent = nullptr);

  // Reads the system languages and the stored choice, then notifies once. Never fails.
  QCoro::Task<void> initialize();
  // Stores and applies the choice; writes run one after another in call order. Throws the
  // store's error, leaving the choice as it was.
  QCoro::Task<void> select(LanguageChoice choice);
  // The system's preferred languages changed.
  void didChangeLocales(const QStringList& locales);

  LanguageChoice choice() const { return _choice; }
  // English for en, Chinese for zh, and the resolved system language for system.
  QLocale locale() const;
  // "en" or "zh".
  QString languageCode() const;

  // Chinese when a "zh" language comes before any "en" one; English otherwise.
  static bool prefersChinese(const QStringList& locales);
  static QStringList systemPreferredLocales();

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<void> _write(LanguageChoice choice);
  void _notify();

  SecureStore& _store;
  PreferredLocales _preferredLocales;
  LanguageChoice _choice = LanguageChoice::system;
  bool _systemIsChinese = true;
  SerialQueue _writes;
};

}  // namespace ferrowyn::ui
