/*
 * Builds the frame around the signed-in pages and places its parts with setGeometry, in one of two
 * arrangements picked by window size. Fields flow down to the rail and the mode controls through
 * _showFields, and user choices go back out through the callbacks in the same struct. _layOut
 * alone sets geometry, after a resize, a new page or a language change. One pair of mode controls
 * moves between two host layouts, while setPage swaps pages and carries keyboard focus along.
 */
#include "ui/shared/shell/windows_desktop_shell.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/shell/capture_mode_drop_down.h"
#include "ui/shared/shell/navigation_rail.h"
#include "ui/shared/shell/routing_mode_selector.h"
#include "ui/shared/shell/wrap_layout.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

constexpr int kEnglishPanelWidth = 280;
constexpr int kChinesePanelWidth = 208;
constexpr int kPanelPadding = 16;

// The panel's surface: the window colour, a little translucent so that a landscape behind the
// shell still shows through.
class SidePanel final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor surface = appColors().surfaceContainerLow;
    surface.setAlphaF(0.82f);
    painter.fillRect(rect(), surface);
  }
};

class Divider final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), appColors().outlineVariant);
  }
};

}  // namespace

WindowsDesktopShell::WindowsDesktopShell(AppLanguage& language, QWidget* page, Fields fields,
                                         QWidget* parent)
    : QWidget(parent),
      _language(language),
      _fields(std::move(fields)),
      _panel(new SidePanel(this)),
      _title(new QLabel(_panel)),
      _rail(new NavigationRail({icons::power, icons::globe, icons::receipt, icons::personOutline},
                               _panel)),
      _panelModes(new QWidget(_panel)),
      _divider(new Divider(this)),
      _modeStrip(new QWidget(this)),
      _modes(new RoutingModeSelector(this)),
      _captureModes(new CaptureModeDropDown(this)) {
  _title->setTextFormat(Qt::PlainText);

  auto* panelColumn = new QVBoxLayout(_panel);
  panelColumn->setContentsMargins(0, 24, 0, 20);
  panelColumn->setSpacing(0);
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(kPanelPadding + 8, 0, kPanelPadding, 0);
  titleRow->addWidget(_title);
  panelColumn->addLayout(titleRow);
  panelColumn->addSpacing(20);
  panelColumn->addWidget(_rail);
  panelColumn->addStretch(1);
  panelColumn->addWidget(_panelModes);
  auto* panelModes = new QVBoxLayout(_panelModes);
  panelModes->setContentsMargins(kPanelPadding, 0, kPanelPadding, 0);
  panelModes->setSpacing(10);

  auto* strip = new WrapLayout(kModeSpacing, kModeLineSpacing, _modeStrip);
  strip->setContentsMargins(16, 12, 16, 12);

  // The drop-down sits above the selector in both layouts, so Tab visits it first.
  setTabOrder(_captureModes, _modes->segment(MihomoRoutingMode::smart));
  setTabOrder(_modes->segment(MihomoRoutingMode::smart),
              _modes->segment(MihomoRoutingMode::global));

  // setPage already lays the shell out when there is a page. The _layOut below is still needed,
  // because texts and fields are set after this and the page may be null.
  if (page) setPage(page);
  // Labels change first, since _layOut measures the mode strip from the controls' size hints and
  // picks the panel width by language.
  connect(&_language, &AppLanguage::changed, this, [this] {
    _retranslate();
    _layOut();
  });
  _retranslate();
  _showFields();
  _layOut();
}

void WindowsDesktopShell::setFields(Fields fields) {
  _fields = std::move(fields);
  _showFields();
}

void WindowsDesktopShell::setPage(QWidget* page) {
  if (page == _page) return;
  bool hadKeyboard = false;
  if (_page) {
    // Taken before the page lets go of the keyboard and is hidden, since after that the control
    // that had it can no longer be told.
    const KeyboardMark keyboard = KeyboardMark::inWindowOf(this);
    hadKeyboard = keyboard.control() != nullptr && _page->isAncestorOf(keyboard.control());
    if (hadKeyboard) {
      // The key is the page's class, so a later page of the same class finds this mark after the
      // old object is gone. Leaving such a page again overwrites it.
      _keyboardLeftIn[_page->metaObject()] = keyboard;
      letGoOfKeyboard(_page);
    }
    // Hidden at once: the deletion comes later, and the next page may be transparent.
    _page->hide();
    _page->deleteLater();
  }
  _page = page;
  if (_page) {
    markKeyboardScope(_page, KeyboardScope::page);
    // setParent hides a widget, so show has to come after it. _layOut then gives the page its area
    // before the keyboard moves in.
    _page->setParent(this);
    _page->show();
    _layOut();
    // A page switched by the rail leaves the keyboard on the rail.
    if (hadKeyboard) _moveKeyboardInto(_page);
  }
}

void WindowsDesktopShell::_moveKeyboardInto(QWidget* page) {
  const auto left = _keyboardLeftIn.find(page->metaObject());
  // The control the user left went with its page; the control of its kind at its place in the
  // new page stands for it.
  QWidget* to = left != _keyboardLeftIn.end() ? left->second.nearestIn(page) : nullptr;
  if (to != nullptr) {
    to->setFocus(Qt::OtherFocusReason);
  } else if (!focusFirstControl(page)) {
    // A page with nothing to press yet (still loading): the frame's first control.
    focusFirstControl(this);
  }
}

// Both sides must reach the minimum: 900 x 540 is large, while 1400 x 539 is not.
bool WindowsDesktopShell::usesLargeLayout(QSize available) {
  return available.width() >= kLargeMinimum.width() && available.height() >= kLargeMinimum.height();
}

int WindowsDesktopShell::sidePanelWidth(const QString& languageCode) {
  return languageCode == QStringLiteral("en") ? kEnglishPanelWidth : kChinesePanelWidth;
}

QRect WindowsDesktopShell::sidePanelGeometry() const { return _large ? _panel->geometry() : QRect(); }

void WindowsDesktopShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _layOut();
}

void WindowsDesktopShell::_retranslate() {
  _title->setFont(textFont(20, QFont::DemiBold));
  _title->setText(i18n::tr(QStringLiteral("澜帆 VPN")));
  // Same order as the icons given to the rail in the constructor, so that label and icon match by
  // position.
  _rail->setLabels({i18n::tr(QStringLiteral("连接")), i18n::tr(QStringLiteral("地区")),
                    i18n::tr(QStringLiteral("套餐")), i18n::tr(QStringLiteral("账号"))});
  _modes->retranslate();
  _captureModes->retranslate();
}

void WindowsDesktopShell::_showFields() {
  _rail->setSelectedIndex(_fields.selectedIndex);
  _rail->setOnNavigate(_fields.onNavigate);
  _modes->setMode(_fields.routingMode);
  _modes->setOnChanged(_fields.onRoutingModeChanged);
  _captureModes->setMode(_fields.captureMode);
  _captureModes->setOnChanged(_fields.onCaptureModeChanged);
}

void WindowsDesktopShell::_layOut() {
  const QSize available = size();
  const bool large = usesLargeLayout(available);
  QLayout* host = large ? _panelModes->layout() : _modeStrip->layout();
  // True on the first layout, when neither host holds the controls, and on each crossing of the
  // size limit. Other passes skip the move, which spares the controls a needless change of parent.
  if (host->indexOf(_captureModes) < 0) {
    // The same two controls move between the panel and the strip above the page.
    QLayout* other = large ? _modeStrip->layout() : _panelModes->layout();
    other->removeWidget(_captureModes);
    other->removeWidget(_modes);
    host->addWidget(_captureModes);
    host->addWidget(_modes);
    _captureModes->setExpanded(large);
    // A change of parent hides a widget, and layouts skip hidden ones, so without these calls the
    // strip below could be measured as if it were empty.
    _captureModes->show();
    _modes->show();
  }
  _large = large;

  const int width = available.width();
  const int height = available.height();
  QRect pageArea;
  if (large) {
    const int panelWidth = sidePanelWidth(_language.languageCode());
    _modeStrip->hide();
    _panel->setGeometry(0, 0, panelWidth, height);
    _divider->setGeometry(panelWidth, 0, 1, height);
    _panel->show();
    _divider->show();
    // In English at 1280 x 720 the panel covers x 0 to 279, the divider x 280, and the page starts
    // at 281 with a width of 999.
    pageArea = QRect(panelWidth + 1, 0, std::max(0, width - panelWidth - 1), height);
  } else {
    _panel->hide();
    _divider->hide();
    const int stripHeight = _modeStrip->layout()->heightForWidth(width);
    _modeStrip->setGeometry(0, 0, width, stripHeight);
    _modeStrip->show();
    // The strip may wrap to more height than a very low window has. The page height then stops at
    // 0 instead of going negative.
    pageArea = QRect(0, stripHeight, width, std::max(0, height - stripHeight));
  }
  if (_page) _page->setGeometry(pageArea);
}

}  // namespace ferrowyn::ui
