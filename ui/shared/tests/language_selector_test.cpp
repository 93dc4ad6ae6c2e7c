/*
 * Drives a language selector through a save that works and one that fails, against a fake store.
 * Each test emits the drop-down's activated signal as a user's pick would, pumps events until the
 * selector stops saving, then checks the index and the texts or message shown.
 */
#include "ui/shared/widgets/language_selector.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "ui/core/localization/app_language.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/overlay/snack_bar_host.h"

namespace ferrowyn::ui {
namespace {

using testing::FakeClock;
using testing::FakeSecureStore;
using testing::pumpUntil;
using testing::runTask;

// Members are built in declaration order and destroyed in reverse, so the store outlives the
// language and the language outlives the selector. The selector already exists when SetUp
// initializes the language.
class LanguageSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override { runTask(language.initialize()); }
  QComboBox* dropDown() { return selector.findChild<QComboBox*>(); }
  QStringList labels() {
    QStringList texts;
    for (QLabel* label : selector.findChildren<QLabel*>()) texts << label->text();
    return texts;
  }

  FakeSecureStore store;
  AppLanguage language{store, [] { return QStringList{"zh-CN"}; }};
  LanguageSelector selector{language};
};

TEST_F(LanguageSelectorTest, ChoosingEnglishSavesAndRetranslates) {
  ASSERT_TRUE(dropDown());
  EXPECT_EQ(dropDown()->currentIndex(), 0);
  EXPECT_EQ(dropDown()->itemText(0), QStringLiteral("跟随系统"));
  EXPECT_TRUE(labels().contains(QStringLiteral("语言")));

  // Emitting the signal does not move the box's index, so the 2 expected after the save has to
  // come from the code under test.
  emit dropDown()->activated(2);
  EXPECT_TRUE(selector.isSaving());
  // Busy, not disabled: it keeps the keyboard while the choice is saved.
  EXPECT_TRUE(isBusy(dropDown()));
  EXPECT_TRUE(dropDown()->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return !selector.isSaving(); }));
  EXPECT_FALSE(isBusy(dropDown()));
  EXPECT_EQ(store.value(AppLanguage::kStoreKey), QStringLiteral("en"));
  EXPECT_EQ(dropDown()->currentIndex(), 2);
  EXPECT_EQ(dropDown()->itemText(0), QStringLiteral("System default"));
  EXPECT_EQ(dropDown()->itemText(1), QStringLiteral("简体中文"));
  EXPECT_EQ(dropDown()->itemText(2), QStringLiteral("English"));
  EXPECT_TRUE(labels().contains(QStringLiteral("Language")));
}

TEST_F(LanguageSelectorTest, AFailedSaveShowsASnackBarAndKeepsTheChoice) {
  store.failWrites(AppLanguage::kStoreKey);
  QWidget window;
  FakeClock clock;
  auto* host = new SnackBarHost(&window, &clock);
  selector.setParent(&window);
  emit dropDown()->activated(1);
  ASSERT_TRUE(pumpUntil([&] { return !selector.isSaving(); }));
  EXPECT_EQ(host->currentMessage(), QStringLiteral("无法保存语言设置，请重试。"));
  EXPECT_EQ(dropDown()->currentIndex(), 0);
  EXPECT_TRUE(dropDown()->isEnabled());
  // A widget deletes its children, and the selector is a member of the fixture, so it has to leave
  // the window before the window goes out of scope.
  selector.setParent(nullptr);
}

}  // namespace
}  // namespace ferrowyn::ui
