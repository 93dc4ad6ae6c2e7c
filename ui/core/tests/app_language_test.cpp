/*
 * Checks how the app's language follows from a stored choice and the system's preferred languages,
 * and when a change is announced. Each test builds the language object from a fake store and a
 * function that supplies the system list, then runs initialize before relying on the result.
 * Translation through i18n::tr takes no language object, so it has to be switched along with the
 * choice. Later tests cover system changes, selections made in quick succession and a failing
 * store.
 */
#include "ui/core/localization/app_language.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/core/localization/translate.h"
#include "ui/core/storage/secure_store_error.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_secure_store.h"

namespace ferrowyn::ui {
namespace {

using testing::FakeSecureStore;
using testing::runTask;

TEST(AppLanguage, ThePreferredListDecidesTheSystemLanguage) {
  struct Case {
    QStringList locales;
    bool chinese;
  };
  // The first Chinese or English entry decides and other languages are skipped: de, zh-Hant-HK, en
  // gives Chinese, while fr-FR, en-US, zh-CN gives English. With neither in the list, or an empty
  // list, the answer is not Chinese.
  const Case cases[] = {
      {{"fr-FR", "en-US", "zh-CN"}, false},
      {{"zh-TW"}, true},
      {{"de", "zh-Hant-HK", "en"}, true},
      {{"fr", "de"}, false},
      {{}, false},
      {{"zh_CN"}, true},
      {{"eng", "zho"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locales.join(',').toStdString());
    EXPECT_EQ(AppLanguage::prefersChinese(c.locales), c.chinese);
  }
}

TEST(AppLanguage, InitializeReadsTheStoredChoice) {
  struct Case {
    std::optional<QString> stored;
    bool storeFails;
    LanguageChoice choice;
    QString code;  // with the system preferring French, then English
  };
  // An unknown stored value and a failing read both fall back to the system choice; the last row
  // fails although zh is stored.
  const Case cases[] = {
      {std::nullopt, false, LanguageChoice::system, QStringLiteral("en")},
      {QStringLiteral("zh"), false, LanguageChoice::zh, QStringLiteral("zh")},
      {QStringLiteral("en"), false, LanguageChoice::en, QStringLiteral("en")},
      {QStringLiteral("klingon"), false, LanguageChoice::system, QStringLiteral("en")},
      {QStringLiteral("zh"), true, LanguageChoice::system, QStringLiteral("en")},
  };
  for (const auto& c : cases) {
    FakeSecureStore store;
    if (c.stored) store.values().insert(AppLanguage::kStoreKey, *c.stored);
    if (c.storeFails) store.failReads(AppLanguage::kStoreKey);
    // French is skipped in this list, so following the system gives English.
    AppLanguage language(store, [] { return QStringList{"fr-FR", "en-GB"}; });
    EXPECT_EQ(language.languageCode(), QStringLiteral("zh")) << "Chinese before initialize";
    QSignalSpy notices(&language, &AppLanguage::changed);
    runTask(language.initialize());
    // One notice comes in each case, even when the stored choice is zh and the code stays as it
    // was before.
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(language.choice(), c.choice);
    EXPECT_EQ(language.languageCode(), c.code);
    // The Chinese text is itself the lookup key, so it comes back unchanged when the language is
    // Chinese.
    EXPECT_EQ(i18n::tr(QStringLiteral("澜帆 VPN")),
              c.code == "en" ? QStringLiteral("Ferrowyn VPN") : QStringLiteral("澜帆 VPN"));
  }
}

TEST(AppLanguage, SystemChangesMatterOnlyWhileFollowingTheSystem) {
  FakeSecureStore store;
  AppLanguage language(store, [] { return QStringList{"zh-CN"}; });
  runTask(language.initialize());
  QSignalSpy notices(&language, &AppLanguage::changed);
  // The new list is passed in directly; the function given to the constructor would still answer
  // zh-CN.
  language.didChangeLocales({"en-US"});
  EXPECT_EQ(notices.count(), 1);
  EXPECT_EQ(language.locale().language(), QLocale::English);

  runTask(language.select(LanguageChoice::zh));
  // The selection sends a notice of its own, which must not count towards the check below.
  notices.clear();
  language.didChangeLocales({"fr"});
  EXPECT_EQ(notices.count(), 0);
  EXPECT_EQ(language.locale().language(), QLocale::Chinese);
}

TEST(AppLanguage, TheApplicationsLocaleChangeEventRereadsTheSystemLanguages) {
  FakeSecureStore store;
  QStringList system{"zh-CN"};
  int reads = 0;
  // Captured by reference, so the test can change the system list later and count how often it is
  // read.
  AppLanguage language(store, [&] {
    ++reads;
    return system;
  });
  runTask(language.initialize());
  // A second start must not observe the platform twice.
  runTask(language.initialize());
  QSignalSpy notices(&language, &AppLanguage::changed);
  const int readsBefore = reads;

  // The event of another object is not the system's.
  QObject other;
  QEvent elsewhere(QEvent::LocaleChange);
  QCoreApplication::sendEvent(&other, &elsewhere);
  EXPECT_EQ(reads, readsBefore);

  // The platform posts the change to the application object.
  system = {"en-US", "zh-CN"};
  // A posted event is deleted by Qt after delivery, so it must come from new; the event sent
  // directly above can live on the stack.
  QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::LocaleChange));
  ASSERT_TRUE(testing::pumpUntil([&] { return notices.count() > 0; }));
  // Runs whatever is still queued, so that a second notice from a doubled observer would be
  // counted below.
  testing::drainEvents();
  EXPECT_EQ(notices.count(), 1);
  EXPECT_EQ(reads, readsBefore + 1);
  EXPECT_EQ(language.languageCode(), QStringLiteral("en"));
  EXPECT_EQ(i18n::tr(QStringLiteral("澜帆 VPN")), QStringLiteral("Ferrowyn VPN"));
}

TEST(AppLanguage, QuickSelectionsApplyInCallOrder) {
  FakeSecureStore store;
  AppLanguage language(store, [] { return QStringList{"zh-CN"}; });
  runTask(language.initialize());
  QSignalSpy notices(&language, &AppLanguage::changed);
  // Both selections are made before either is awaited. The second must be applied after the first,
  // so that the stored value and the choice both end as zh.
  auto first = language.select(LanguageChoice::en);
  auto second = language.select(LanguageChoice::zh);
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_EQ(notices.count(), 2);
  EXPECT_EQ(language.choice(), LanguageChoice::zh);
  EXPECT_EQ(store.value(AppLanguage::kStoreKey), QStringLiteral("zh"));
}

TEST(AppLanguage, AFailedWriteKeepsTheChoiceAndReachesTheCaller) {
  FakeSecureStore store;
  AppLanguage language(store, [] { return QStringList{"zh-CN"}; });
  runTask(language.initialize());
  store.failWrites(AppLanguage::kStoreKey);
  QSignalSpy notices(&language, &AppLanguage::changed);
  // The choice changes only after a successful write; otherwise the app would show a language that
  // is gone at the next start.
  EXPECT_THROW(runTask(language.select(LanguageChoice::en)), SecureStoreError);
  EXPECT_EQ(language.choice(), LanguageChoice::system);
  EXPECT_EQ(notices.count(), 0);
  store.heal();
  // The same object accepts a selection again, so an earlier failure does not block later ones.
  runTask(language.select(LanguageChoice::en));
  EXPECT_EQ(language.choice(), LanguageChoice::en);
}

}  // namespace
}  // namespace ferrowyn::ui
