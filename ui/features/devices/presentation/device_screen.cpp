/*
 * Shows the account's bound devices and lets the user remove one after a confirmation. Loading and
 * removing are coroutines that share one busy flag, so while one is at work the other does not
 * start. They change the snapshot, the error and that flag; the cards are then rebuilt from the
 * snapshot, and a render step brings buttons, progress and error text in line. A rebuild has to be
 * followed by a render, because new buttons do not yet carry the busy state. After each wait the
 * code checks that the page still exists before it touches a member.
 */
#include "ui/features/devices/presentation/device_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/shared/accessibility/announce.h"
#include "ui/shared/background/landscape_backdrop.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_mark.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/show_dialog.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/badge_label.h"
#include "ui/shared/widgets/breaking_label.h"
#include "ui/shared/widgets/paper_card.h"
#include "ui/shared/widgets/progress_ring.h"
#include "ui/shared/widgets/see_through_scroll_area.h"
#include "ui/shared/widgets/text_label.h"

namespace ferrowyn::ui {
namespace {

constexpr int kListWidth = 620;
constexpr int kShortIdLength = 8;

// Wraps by default, which suits the summary and the error text. The device cards switch wrapping
// off again for their short lines.
QLabel* makeLabel(const QString& text, TextRole role, QColor color, QWidget* parent) {
  QLabel* label = textLabel(text, role, color, parent);
  label->setWordWrap(true);
  return label;
}

// A device name, or a text that quotes one: the server sends it, and a host name can be a
// hundred characters without a break.
BreakingLabel* nameLabel(const QString& text, TextRole role, QColor color) {
  // Made without a parent; whoever places the label has to give it an owner.
  auto* label = new BreakingLabel(text);
  label->setFont(textFont(role));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

DeviceScreen::DeviceScreen(LoadDevices loadDevices, OnRemove onRemove, std::function<void()> onBack,
                           AppLanguage& language, Ticker* ticker, QWidget* parent)
    : QWidget(parent),
      _loadDevices(std::move(loadDevices)),
      _onRemove(std::move(onRemove)),
      _language(language) {
  // The ticker may be null, and the page then goes without the backdrop.
  if (ticker != nullptr) addLandscapeBackdrop(*this, *ticker);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  _topBar = new InkTopBar(QString(), std::move(onBack), this);
  _refresh = _topBar->addAction(icons::refresh);
  // The returned task is dropped on purpose: it runs on by itself, and _load turns failures into
  // the error text, so nobody needs to await it.
  connect(_refresh, &QToolButton::clicked, this, [this] { _load(); });
  page->addWidget(_topBar);

  auto* content = new QWidget;
  auto* outer = new QHBoxLayout(content);
  outer->setContentsMargins(16, 8, 16, 24);
  auto* holder = new QWidget(content);
  holder->setMaximumWidth(kListWidth);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  _listHolder = new QWidget(holder);
  _listColumn = new QVBoxLayout(_listHolder);
  _listColumn->setContentsMargins(0, 0, 0, 0);
  _listColumn->setSpacing(12);
  column->addWidget(_listHolder);
  _progress = new ProgressRing(ticker, 32, holder);
  column->addWidget(_progress, 0, Qt::AlignHCenter);
  _errorLabel = makeLabel(QString(), TextRole::bodyMedium, inkColors().warning, holder);
  _errorLabel->setAlignment(Qt::AlignHCenter);
  column->addWidget(_errorLabel);
  _reload = new QPushButton(holder);
  styleButton(*_reload, ButtonVariant::text);
  connect(_reload, &QPushButton::clicked, this, [this] { _load(); });
  column->addWidget(_reload, 0, Qt::AlignHCenter);
  column->addStretch(1);
  outer->addStretch(1);
  // The large stretch factor gives the list nearly all the width until its maximum stops it. In a
  // content area 1000 wide, the margins leave 968; the list takes 620 and the two sides share the
  // other 348, about 174 each.
  outer->addWidget(holder, 100);
  outer->addStretch(1);
  QScrollArea* scroll = seeThroughScrollArea(content, this);
  page->addWidget(scroll, 1);

  // Card texts are translated when the cards are made, so a new language needs new cards.
  // Rendering comes last, to give their buttons the busy state and to translate the error again.
  connect(&_language, &AppLanguage::changed, this, [this] {
    _retranslate();
    _rebuildList();
    _render();
  });
  _retranslate();
  _render();
  // Comes last because the load runs at once up to its first wait and already renders, which uses
  // the widgets made above.
  _load();
}

// The stored error is the untranslated source text. It is translated at each call, so a message on
// display follows a change of language.
QString DeviceScreen::errorText() const { return _error ? i18n::tr(*_error) : QString(); }

QString DeviceScreen::formatDate(const std::optional<QDateTime>& at) {
  if (!at) return i18n::tr(QStringLiteral("暂无记录"));
  // Shown in the computer's time zone: 08:07 UTC on 5 March 2024 reads "2024-03-05 16:07" at
  // UTC+8.
  const QDateTime local = at->toLocalTime();
  return QString::number(local.date().year()) + local.toString(QStringLiteral("-MM-dd HH:mm"));
}

QString DeviceScreen::shortId(const QString& deviceId) {
  // Keeps the end of a long id: a1b2c3d4e5f6 becomes c3d4e5f6. Ids of up to eight characters are
  // shown whole.
  return deviceId.size() <= kShortIdLength ? deviceId : deviceId.right(kShortIdLength);
}

QCoro::Task<void> DeviceScreen::_load() {
  // A second request while one is at work is dropped, not queued. There is no wait between this
  // check and setting the flag, so two calls cannot both pass.
  if (_isBusy) co_return;
  // The page can be destroyed while the coroutine waits. This pointer then turns null, and it
  // lives in the coroutine, so it can still be read.
  QPointer<DeviceScreen> self(this);
  _isBusy = true;
  _error.reset();
  _render();
  try {
    DeviceSnapshot snapshot = co_await _lifetime.guard(_loadDevices());
    if (!self) co_return;
    // Replaced only after a successful load. When loading fails, the earlier snapshot and its
    // cards stay on the page beside the error.
    _deviceSnapshot = std::move(snapshot);
    _rebuildList();
  } catch (const OperationCancelled&) {
    // A cancelled load ends quietly, without an error text and without touching the page.
    co_return;
  } catch (...) {
    if (!self) co_return;
    _error = QStringLiteral("暂时无法读取设备，请检查网络后重试。");
  }
  _isBusy = false;
  _render();
  // Comes after the render, so the text is already on the page when it is spoken.
  if (_error) announce(this, errorText());
}

// Takes the device by value, because the card and the snapshot it came from can be replaced while
// the dialog or the request is pending.
QCoro::Task<void> DeviceScreen::_remove(BoundDevice device) {
  if (_isBusy) co_return;
  QPointer<DeviceScreen> self(this);
  std::optional<bool> confirmed;
  try {
    const QString message =
        device.isCurrent
            ? i18n::tr(QStringLiteral("这将撤销本机的登录和 VPN 凭据，并退出本机账户。确定继续？"))
            : i18n::tr(
                  QStringLiteral("这将撤销“{0}”的登录会话和所有节点凭据，完成后释放一个名额。"),
                  {device.deviceName});
    // For another device the dialog's own message stays empty and the label below carries the
    // text, since it quotes a name.
    auto* dialog = new AlertDialog(i18n::tr(QStringLiteral("移除设备")),
                                   device.isCurrent ? message : QString());
    if (!device.isCurrent) {
      // The dialog's own message would not break inside the quoted name.
      BreakingLabel* quoting =
          nameLabel(message, TextRole::bodyMedium, appColors().onSurfaceVariant);
      quoting->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      quoting->setSelectable(true);
      dialog->setContent(quoting);
    }
    auto* cancel = dialog->addButton(i18n::tr(QStringLiteral("取消")), ButtonVariant::text, false);
    cancel->setAccessibleName(cancel->text());
    auto* confirm =
        dialog->addButton(i18n::tr(QStringLiteral("确认移除")), ButtonVariant::filled, true);
    confirm->setAccessibleName(confirm->text());
    confirmed = co_await showDialog<bool>(this, dialog);
  } catch (const OperationCancelled&) {
    co_return;
  }
  // Goes on only for an explicit yes: a dialog closed without an answer holds no value and counts
  // as no. The busy flag is checked again because it is not set while the dialog is open, so a
  // load may have begun in the meantime.
  if (!self || confirmed != true || _isBusy) co_return;

  _isBusy = true;
  _error.reset();
  _render();
  // Set only once the request has returned. Any failure but a cancellation leaves it false and is
  // handled after the try block, where waiting is possible again; a catch block cannot contain
  // co_await.
  bool removed = false;
  try {
    co_await _lifetime.guard(_onRemove(device));
    removed = true;
  } catch (const OperationCancelled&) {
    co_return;
  } catch (...) {
  }
  // One check serves both outcomes, as success and an ordinary failure both arrive here after the
  // wait.
  if (!self) co_return;
  if (!removed) {
    // The snapshot is left alone, so the device stays listed until a reload tells what the server
    // did.
    _error = QStringLiteral(
        "尚未完成移除确认，暂保留设备记录。请重新加载确认结果；若登录已失效，请重新登录后继续移除"
        "。");
  } else if (!device.isCurrent) {
    // The card goes at once; the server's list follows.
    if (_deviceSnapshot) {
      // Keeps the limit and leaves out the removed id, so with 3 of 3 devices bound the summary
      // reads 2 of 3 at once.
      DeviceSnapshot shortened{_deviceSnapshot->maxDevices, {}};
      for (const BoundDevice& bound : _deviceSnapshot->devices) {
        if (bound.deviceId != device.deviceId) shortened.devices.append(bound);
      }
      _deviceSnapshot = std::move(shortened);
      _rebuildList();
      // The page is still busy with the second request, so the new cards' buttons need that state
      // now.
      _render();
    }
    try {
      // Fetches directly and not through _load, which would return at once because the busy flag
      // is still set.
      DeviceSnapshot fresh = co_await _lifetime.guard(_loadDevices());
      if (!self) co_return;
      _deviceSnapshot = std::move(fresh);
      _rebuildList();
    } catch (const OperationCancelled&) {
      co_return;
    } catch (...) {
      if (!self) co_return;
      // Has its own text because the removal did succeed. The shortened list stays in place, so
      // the removed device does not come back.
      _error = QStringLiteral("设备已移除，但最新列表暂时无法读取，请重新加载。");
    }
  }
  // For this installation the home flow signs out and the page goes with the session.
  _isBusy = false;
  _render();
  if (_error) announce(this, errorText());
}

void DeviceScreen::_rebuildList() {
  // A card's Remove button that had the keyboard hands it to the card now in its place.
  const KeyboardKeptThrough keyboard(_listHolder);
  // These buttons go away with their cards, and _render walks this list, so it must not keep
  // pointers to them.
  _removeButtons.clear();
  while (QLayoutItem* item = _listColumn->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // deleteLater acts only once control is back in the event loop. Until then an old card would
      // stay visible among the new ones, so it is hidden first.
      widget->hide();
      widget->deleteLater();
    }
    // takeAt hands the layout item to the caller. Deleting it does not delete its widget, which is
    // dealt with above.
    delete item;
  }
  // Before the first successful load there is nothing to show, not even the summary.
  if (!_deviceSnapshot) return;
  const DeviceSnapshot& snapshot = *_deviceSnapshot;
  const auto count = static_cast<qint64>(snapshot.devices.size());
  auto* summary = new PaperCard(_listHolder);
  summary->column()->addWidget(
      makeLabel(i18n::tr(QStringLiteral("已绑定 {0} / {1} 台"),
                         {QVariant::fromValue(count), QVariant::fromValue(snapshot.maxDevices)}),
                TextRole::headlineSmall, inkColors().ink, summary));
  summary->column()->addWidget(makeLabel(
      count > snapshot.maxDevices
          ? i18n::tr(
                QStringLiteral("当前绑定数量超过上限，请自行移除旧设备。已有设备不会被随机移除。"))
          : i18n::tr(
                QStringLiteral("设备名额用满后，新设备仍可登录查看账户，需先移除旧设备才能连接 "
                               "VPN。卸载重装可能产生新的设备标识。")),
      TextRole::bodyMedium,
      count > snapshot.maxDevices ? inkColors().warning : appColors().onSurfaceVariant, summary));
  // False for an empty list as well, so an account without devices gets both this hint and the one
  // below.
  const bool anyCurrent = std::any_of(snapshot.devices.begin(), snapshot.devices.end(),
                                      [](const BoundDevice& d) { return d.isCurrent; });
  if (!anyCurrent) {
    summary->column()->addWidget(
        makeLabel(i18n::tr(QStringLiteral("本机尚未绑定 VPN，将在有可用名额时随首次连接绑定。")),
                  TextRole::bodyMedium, appColors().onSurfaceVariant, summary));
  }
  if (snapshot.devices.isEmpty()) {
    summary->column()->addWidget(
        makeLabel(i18n::tr(QStringLiteral("暂无绑定设备，首次连接 VPN 时绑定。")),
                  TextRole::bodyMedium, appColors().onSurfaceVariant, summary));
  }
  _listColumn->addWidget(summary);

  for (const BoundDevice& device : snapshot.devices) {
    auto* card = new PaperCard(_listHolder, 16);
    card->column()->setContentsMargins(22, 16, 16, 16);
    // The details on the left, the remove button on the right.
    auto* sides = new QHBoxLayout();
    auto* details = new QVBoxLayout();
    details->setSpacing(4);
    // The details take the spare width, while the button keeps the width it asks for.
    sides->addLayout(details, 1);
    card->column()->addLayout(sides);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    // Up to its one-line width where the row has it, wrapping (inside a word where need be)
    // within what it gets.
    QLabel* title = nameLabel(device.deviceName, TextRole::titleMedium, inkColors().ink);
    titleRow->addWidget(title, 0);
    if (device.isCurrent) {
      // Beside the name's first line when the name takes several.
      titleRow->addWidget(
          new BadgeLabel(
              i18n::tr(QStringLiteral("当前设备")),
              BadgeLabel::tinted(appColors().primaryContainer, appColors().onPrimaryContainer),
              card),
          0, Qt::AlignTop);
    }
    // Takes up the rest of the row, so the badge stays next to a short name and does not drift to
    // the right edge.
    titleRow->addStretch(1);
    details->addLayout(titleRow);
    const QColor detail = appColors().onSurfaceVariant;
    details->addWidget(makeLabel(i18n::tr(QStringLiteral("标识：{0}"), {shortId(device.deviceId)}),
                                 TextRole::bodySmall, detail, card));
    details->addWidget(
        makeLabel(i18n::tr(QStringLiteral("绑定时间：{0}"), {formatDate(device.createdAt)}),
                  TextRole::bodySmall, detail, card));
    details->addWidget(
        makeLabel(i18n::tr(QStringLiteral("最近记录：{0}"), {formatDate(device.lastSeenAt)}),
                  TextRole::bodySmall, detail, card));
    if (device.removalPending) {
      details->addWidget(makeLabel(i18n::tr(QStringLiteral("移除未完成，仍占用名额")),
                                   TextRole::bodySmall, inkColors().warning, card));
    }
    // An unfinished removal is only worded differently; the retry runs through the same
    // confirmation and request.
    auto* remove = new QPushButton(device.removalPending ? i18n::tr(QStringLiteral("重试移除"))
                                                         : i18n::tr(QStringLiteral("移除")),
                                   card);
    styleButton(*remove, ButtonVariant::text);
    // The visible text is the same on many cards, so the device's name is added to let a screen
    // reader user tell the buttons apart.
    remove->setAccessibleName(remove->text() + QLatin1Char(' ') + device.deviceName);
    // Captures a copy, since a reference into the snapshot would dangle once a new list replaces
    // it.
    connect(remove, &QPushButton::clicked, this, [this, device] { _remove(device); });
    sides->addWidget(remove, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Wrapped labels make a card ask for more height than its short lines need; only the name,
    // which the server sends and which can be long, takes more lines.
    for (QLabel* line : card->findChildren<QLabel*>()) {
      if (line != title) line->setWordWrap(false);
    }
    _removeButtons.append(remove);
    _listColumn->addWidget(card);
  }
}

// Derives the state of the controls from the busy flag and the error alone, so it can be called
// after any change and repeated without harm. It does not touch the card contents, which
// _rebuildList makes.
void DeviceScreen::_render() {
  setBusy(_refresh, _isBusy);
  for (QPushButton* button : _removeButtons) setBusy(button, _isBusy);
  _progress->setVisible(_isBusy);
  _errorLabel->setVisible(_error.has_value());
  _errorLabel->setText(errorText());
  setBusy(_reload, _isBusy);
  // Reload stays, busy, while it reloads; once the list came, the keyboard on it goes to the
  // nearest card's button.
  const bool showReload = _error.has_value() || (_isBusy && _reload->isVisible());
  // Over a failed first load: the button starts hidden, appears with the error, stays while its
  // own click reloads because it is visible and the page is busy, and goes when the list arrives.
  if (!showReload && _reload->isVisible()) {
    // Made before the button is hidden, because Qt moves the focus away from a widget as it hides
    // and the old place would be lost.
    const KeyboardKeptThrough keyboard(_reload);
    _reload->hide();
  } else {
    _reload->setVisible(showReload);
  }
}

void DeviceScreen::_retranslate() {
  _topBar->setTitle(i18n::tr(QStringLiteral("设备管理")));
  _refresh->setToolTip(i18n::tr(QStringLiteral("刷新设备")));
  // The button shows an icon, so its tooltip also serves as the name a screen reader gets. It is
  // set after the tooltip, which it copies.
  _refresh->setAccessibleName(_refresh->toolTip());
  _reload->setText(i18n::tr(QStringLiteral("重新加载")));
  _reload->setAccessibleName(_reload->text());
}

}  // namespace ferrowyn::ui
