/*
 * Shows the current language choice in a drop-down and saves a new one through AppLanguage. A pick
 * runs from the drop-down's signal into a coroutine that locks the control, awaits the save and
 * then reads the state back. The same refresh runs whenever AppLanguage reports a change, so texts
 * and selection follow it.
 */
#include "ui/shared/widgets/language_selector.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/overlay/snack_bar_host.h"

namespace ferrowyn::ui {
namespace {

// The order here is the order of the drop-down's items: index 1 is zh, which _refresh() labels
// 简体中文. Change both together.
constexpr LanguageChoice kChoices[] = {LanguageChoice::system, LanguageChoice::zh,
                                       LanguageChoice::en};
// "language" in the Material Icons font.
constexpr char16_t kLanguageIcon = 0xE894;

}  // namespace

LanguageSelector::LanguageSelector(AppLanguage& language, QWidget* parent)
    : QWidget(parent),
      _language(language),
      _icon(new QLabel(this)),
      _label(new QLabel(this)),
      _dropDown(new QComboBox(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  QFont iconFont(QStringLiteral("Material Icons"));
  iconFont.setPixelSize(20);
  _icon->setFont(iconFont);
  _icon->setText(QString(QChar(kLanguageIcon)));
  _label->setTextFormat(Qt::PlainText);
  row->addWidget(_icon);
  row->addWidget(_label);
  row->addWidget(_dropDown, 1);
  // Items start empty because _refresh() sets their texts by index, again after each language
  // change.
  for (int i = 0; i < 3; ++i) _dropDown->addItem(QString());
  connect(&_language, &AppLanguage::changed, this, &LanguageSelector::_refresh);
  // activated fires only on a user's pick, so setCurrentIndex() in _refresh() starts no save.
  connect(_dropDown, &QComboBox::activated, this, &LanguageSelector::_onActivated);
  _refresh();
}

void LanguageSelector::_refresh() {
  _label->setText(i18n::tr(QStringLiteral("语言")));
  _dropDown->setItemText(0, i18n::tr(QStringLiteral("跟随系统")));
  // The two language names are never translated.
  _dropDown->setItemText(1, QStringLiteral("简体中文"));
  _dropDown->setItemText(2, QStringLiteral("English"));
  const auto it = std::find(std::begin(kChoices), std::end(kChoices), _language.choice());
  _dropDown->setCurrentIndex(static_cast<int>(it - std::begin(kChoices)));
  setBusy(_dropDown, _saving);
}

void LanguageSelector::_onActivated(int index) {
  if (_saving || index < 0 || index >= static_cast<int>(std::size(kChoices))) return;
  _save(kChoices[index]);
}

QCoro::Task<void> LanguageSelector::_save(LanguageChoice choice) {
  // The widget can be destroyed while the save is awaited; this pointer then turns null, and no
  // member may be touched before it is checked.
  QPointer<LanguageSelector> self(this);
  _saving = true;
  setBusy(_dropDown, true);
  bool failed = false;
  try {
    co_await _language.select(choice);
  } catch (const OperationCancelled&) {
    co_return;  // the language went away with the window
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  // Shown by the selector itself, so that every page that holds one shows it.
  if (failed) {
    SnackBarHost::of(this)->showSnackBar(
        SnackBar(i18n::tr(QStringLiteral("无法保存语言设置，请重试。"))));
  }
  _saving = false;
  // With _saving already cleared, this enables the drop-down again and sets it to the choice
  // AppLanguage now holds, replacing the user's pick if the two differ.
  _refresh();
}

}  // namespace ferrowyn::ui
