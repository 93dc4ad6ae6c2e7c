// What assistive technology is told about the kit's dialogs and icon glyphs.
#include "ui/shared/accessibility/kit_accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <optional>

#include "ui/core/testing/event_loop.h"
#include "ui/shared/accessibility/announce.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/show_dialog.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/testing/announcement_watch.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/widgets/form_fields.h"

namespace ferrowyn::ui {
namespace {

// QAccessible caches one interface per object and owns it, so asking again returns the same one
// and a test never deletes it.
QAccessibleInterface* accessibleOf(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// Gives each test a shown window of its own with an empty page filling it.
class KitAccessibilityTest : public ::testing::Test {
 protected:
  KitAccessibilityTest() {
    // Has to come before the first query, since an interface already cached for a widget is not
    // replaced by a later factory. Repeating it for each test is harmless: the installation sits
    // behind a function-local static.
    installKitAccessibility();
    window.resize(800, 600);
    page = new QWidget(&window);
    page->setGeometry(window.rect());
    // The page is already a child here and shows with the window. A widget added to it later stays
    // hidden until its own show().
    window.show();
  }

  QWidget window;
  QWidget* page = nullptr;
};

// One interface pointer serves the whole test, across new texts and the answer, which checks that
// name, description and modal state are worked out on each call and not kept from creation.
TEST_F(KitAccessibilityTest, AnOpenDialogIsAModalDialogNamedByItsTitleAndDescribedByItsText) {
  auto* dialog = new AlertDialog(QStringLiteral("确认退出当前账号？"),
                                 QStringLiteral("退出后会隐藏用户名和订阅信息。"));
  // The last argument is the answer the button gives: clicking this one makes the task yield false
  // at the end.
  QPushButton* cancel = dialog->addButton(QStringLiteral("取消"), ButtonVariant::text, false);
  dialog->addButton(QStringLiteral("确认退出"), ButtonVariant::filled, true);
  auto answer = showDialog<bool>(page, dialog);
  ASSERT_TRUE(dialog->isVisible());

  QAccessibleInterface* accessible = accessibleOf(dialog);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Dialog);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("确认退出当前账号？"));
  EXPECT_EQ(accessible->text(QAccessible::Description),
            QStringLiteral("退出后会隐藏用户名和订阅信息。"));
  EXPECT_TRUE(accessible->state().modal);
  EXPECT_FALSE(accessible->state().invisible);

  // A dialog that follows the language keeps its name and description with its texts.
  dialog->setTitle(QStringLiteral("Sign out of this account?"));
  dialog->setMessage(QStringLiteral("Your name and plan are hidden until you sign in again."));
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Sign out of this account?"));
  EXPECT_EQ(accessible->text(QAccessible::Description),
            QStringLiteral("Your name and plan are hidden until you sign in again."));

  // Once answered it is no longer modal, though it leaves the screen only on a later turn.
  cancel->click();
  EXPECT_FALSE(accessible->state().modal);
  EXPECT_EQ(testing::runTask(std::move(answer)), std::optional<bool>(false));
}

// Three candidates compete here: the message, the label's text and the label's accessible
// description. The last one has to win.
TEST_F(KitAccessibilityTest, ADialogWithOtherContentIsDescribedByThatContent) {
  AlertDialog dialog(QStringLiteral("发现新版本 9.9.9"), QStringLiteral("正文"));
  auto* notes = new QLabel(QStringLiteral("更新说明"));
  notes->setAccessibleDescription(QStringLiteral("澜帆已有新版本，可前往官网下载更新。"));
  dialog.setContent(notes);
  QAccessibleInterface* accessible = accessibleOf(&dialog);
  EXPECT_EQ(accessible->role(), QAccessible::Dialog);
  EXPECT_EQ(accessible->text(QAccessible::Description),
            QStringLiteral("澜帆已有新版本，可前往官网下载更新。"));
}

// With an empty message the interface falls back to collecting the dialog's labels, leaving out
// the title and whatever sits inside a button. The dialog is never shown; isVisibleTo() only asks
// whether a label would show along with it.
TEST_F(KitAccessibilityTest, ADialogWhoseSentenceIsItsContentIsDescribedByThatSentence) {
  // The removal of another device: the sentence quoting its name is content, not the message.
  AlertDialog dialog(QStringLiteral("移除设备"), QString());
  auto* sentence = new QLabel(
      QStringLiteral("这将撤销“办公室笔记本”的登录会话和所有节点凭据，完成后释放一个名额。"));
  dialog.setContent(sentence);
  dialog.addButton(QStringLiteral("取消"), ButtonVariant::text, false);
  dialog.addButton(QStringLiteral("确认移除"), ButtonVariant::filled, true);
  QAccessibleInterface* accessible = accessibleOf(&dialog);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("移除设备"));
  EXPECT_EQ(accessible->text(QAccessible::Description), sentence->text());

  // The title label is left out because its text equals the dialog's accessible name, so both must
  // change together; otherwise the title would turn up as an extra line of the description.
  dialog.setTitle(QStringLiteral("Remove device"));
  sentence->setText(
      QStringLiteral("This signs “Office laptop” out and revokes its node "
                     "credentials, freeing one place."));
  EXPECT_EQ(accessible->text(QAccessible::Description), sentence->text());
}

// Four calls give three heard lines: the repeated text counts because the announcer hides before
// it shows again, and the empty one returns before reaching the announcer.
TEST_F(KitAccessibilityTest, EachAnnouncedLineIsANotificationHeardOnceAsASnackBarIs) {
  testing::AnnouncementWatch watch;
  announce(page, QStringLiteral("邮箱或密码错误"));
  EXPECT_EQ(watch.heard(), QStringList{QStringLiteral("邮箱或密码错误")});
  // A second refusal of the same kind is heard again; an empty line is nothing to hear.
  announce(page, QStringLiteral("邮箱或密码错误"));
  announce(page, QString());
  announce(page, QStringLiteral("Incorrect email or password."));
  EXPECT_EQ(watch.heard(),
            (QStringList{QStringLiteral("邮箱或密码错误"), QStringLiteral("邮箱或密码错误"),
                         QStringLiteral("Incorrect email or password.")}));

  // The window's one announcer: a notification named by the latest line, with no keyboard stop.
  const QList<QWidget*> announcers = window.findChildren<QWidget*>(QStringLiteral("announcer"));
  ASSERT_EQ(announcers.size(), 1);
  QAccessibleInterface* accessible = accessibleOf(announcers.front());
  EXPECT_EQ(accessible->role(), QAccessible::Notification);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Incorrect email or password."));
  // Holds because the announcer stays up for 4000 ms after its latest line, far longer than the
  // steps in between take.
  EXPECT_FALSE(accessible->state().invisible);
  EXPECT_FALSE(accessible->state().focusable);

  // A snack bar is heard the same way.
  watch.clear();
  SnackBarHost::of(page)->showSnackBar(SnackBar(QStringLiteral("已复制")));
  EXPECT_EQ(watch.heard(), QStringList{QStringLiteral("已复制")});
}

// One row of the label test: how to build the label, and what its interface must then report.
struct Glyph {
  const char* name;
  // Builds the label on the page.
  std::function<QLabel*(QWidget*)> make;
  // The expected invisible state. A hidden row has an empty readName, as a decorative label
  // answers every text query with an empty string.
  bool hidden;
  const char* readName;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Glyph.
// Failures then show the row's name instead of its raw bytes.
void PrintTo(const Glyph& glyph, std::ostream* out) { *out << glyph.name; }
// Becomes the suffix of the test's name, so each row's name must be unique and made of letters,
// digits or underscores.
std::string glyphName(const ::testing::TestParamInfo<Glyph>& glyph) { return glyph.param.name; }

class GlyphLabelTest : public KitAccessibilityTest, public ::testing::WithParamInterface<Glyph> {};

TEST_P(GlyphLabelTest, ADecorativeGlyphIsHiddenAndAWordIsRead) {
  QLabel* label = GetParam().make(page);
  // Without this every label would count as invisible, and the rows that expect a readable word
  // would fail.
  label->show();
  QAccessibleInterface* accessible = accessibleOf(label);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->state().invisible, GetParam().hidden);
  EXPECT_FALSE(accessible->state().focusable);
  EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(GetParam().readName));
  EXPECT_FALSE(holdsIconGlyph(accessible->text(QAccessible::Name)));
}

// Two rows query the interface before the label has its final text. They check that the cached
// interface judges the label afresh, one staying hidden once its glyph arrives, the other becoming
// readable.
INSTANTIATE_TEST_SUITE_P(
    Labels, GlyphLabelTest,
    ::testing::Values(
        Glyph{"GlyphText",
              [](QWidget* parent) { return new QLabel(iconText(icons::sailing), parent); }, true,
              ""},
        Glyph{"GlyphsWithSpaces",
              [](QWidget* parent) {
                return new QLabel(iconText(icons::language) + QStringLiteral(" ") +
                                      iconText(0xE5CC),
                                  parent);
              },
              true, ""},
        Glyph{"IconFontBeforeItsGlyph",
              [](QWidget* parent) {
                auto* label = new QLabel(parent);
                // Must come before the query: while the label has no text, its font family is what
                // marks it as decorative and gets it the kit's interface.
                label->setFont(iconFont(18));
                (void)QAccessible::queryAccessibleInterface(label);  // asked before its text
                label->setText(iconText(icons::nightlightRound));
                return label;
              },
              true, ""},
        Glyph{"GlyphGivenAWord",
              [](QWidget* parent) {
                auto* label = new QLabel(iconText(icons::errorOutline), parent);
                // The glyph stays as the text, but a name of its own takes the label out of the
                // decorative case, so the factory declines it and the name is read.
                label->setAccessibleName(QStringLiteral("会员已过期"));
                return label;
              },
              false, "会员已过期"},
        Glyph{"GlyphThenWords",
              [](QWidget* parent) {
                auto* label = new QLabel(iconText(icons::ticket), parent);
                (void)QAccessible::queryAccessibleInterface(label);
                // The interface was made while the text was a glyph and stays cached. It now finds
                // the label no longer decorative and returns these words as its name.
                label->setText(QStringLiteral("兑换码"));
                return label;
              },
              false, "兑换码"},
        Glyph{"Words",
              [](QWidget* parent) { return new QLabel(QStringLiteral("已复制"), parent); }, false,
              "已复制"}),
    glyphName);

// Covers the factory's other branch, which recognises the line edit's icon button by its class
// name and gives it the graphic role.
TEST_F(KitAccessibilityTest, ATextFieldsLeadingIconIsNoButtonToStopOn) {
  TextField* field = form_fields::email(page);
  field->setLabel(QStringLiteral("邮箱"));
  field->show();
  const QList<QToolButton*> icons = field->edit()->findChildren<QToolButton*>();
  // QLineEdit makes a tool button for each action placed in it, so a second action in the email
  // field would break this count.
  ASSERT_EQ(icons.size(), 1);
  QAccessibleInterface* icon = accessibleOf(icons.front());
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->state().invisible);
  EXPECT_FALSE(icon->state().focusable);
  EXPECT_NE(icon->role(), QAccessible::Button);
  EXPECT_TRUE(icon->text(QAccessible::Name).isEmpty());
  // Having no action interface at all would be fine too; what matters is that no press is offered.
  if (QAccessibleActionInterface* actions = icon->actionInterface()) {
    EXPECT_TRUE(actions->actionNames().isEmpty());
  }
  // The edit keeps its name.
  EXPECT_EQ(accessibleOf(field->edit())->text(QAccessible::Name), QStringLiteral("邮箱"));
}

// The counterpart of the leading icon: text on the action makes the factory return nullptr, which
// leaves the button to Qt's own interface.
TEST_F(KitAccessibilityTest, ALineEditActionWithTextKeepsItsButton) {
  auto* edit = new QLineEdit(page);
  auto* action = edit->addAction(iconGlyph(icons::visibility, Qt::black),
                                 QLineEdit::TrailingPosition);
  // Set before the first query because the role is fixed when the interface is made: a button
  // queried while still without text would keep the graphic role even after it got its words.
  action->setText(QStringLiteral("显示密码"));
  edit->show();
  QAccessibleInterface* button = accessibleOf(edit->findChild<QToolButton*>());
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->state().invisible);
  EXPECT_EQ(button->role(), QAccessible::Button);
}

}  // namespace
}  // namespace ferrowyn::ui
