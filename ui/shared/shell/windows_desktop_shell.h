#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <map>

#include "ui/core/config/connection_modes.h"
#include "ui/shared/keyboard/keyboard_mark.h"

class QLabel;

namespace ferrowyn::ui {

class AppLanguage;
class CaptureModeDropDown;
class NavigationRail;
class RoutingModeSelector;

// The frame of the signed-in pages. On a large window (at least 900 x 540): a side panel with
// the product title, the four destinations (连接, 地区, 套餐, 账号) and the two connection-mode
// controls, a divider, and the page beside them. On a smaller one: the mode controls wrapped
// into lines above the page, with no rail and no title. The panel is 280 wide in English and
// 208 in Chinese, and follows a change of language at once.
//
// It is also the worked example of how a page is built: it takes what it shows as one plain
// struct and its actions as callbacks, keeps no business logic, and its owner hands it a new
// struct whenever something changes:
//
//   WindowsDesktopShell::Fields fields;
//   fields.selectedIndex = 0;
//   fields.onNavigate = [this](int index) { _goTo(index); };  // leave empty to block navigation
//   fields.routingMode = state.routingMode;                     // shown as is
//   fields.onRoutingModeChanged = {};                           // empty: shown, disabled
//   auto* shell = new WindowsDesktopShell(language, homePage, fields, parent);
//   ...
//   shell->setFields(nextFields);
class WindowsDesktopShell : public QWidget {
  Q_OBJECT

 public:
  struct Fields {
    int selectedIndex = 0;
    // Called with the chosen destination; empty while navigation is blocked.
    std::function<void(int)> onNavigate;
    MihomoRoutingMode routingMode = MihomoRoutingMode::smart;
    // Empty while the mode must not change.
    std::function<void(MihomoRoutingMode)> onRoutingModeChanged;
    WindowsCaptureMode captureMode = WindowsCaptureMode::systemProxy;
    // Empty while the mode must not change.
    std::function<void(WindowsCaptureMode)> onCaptureModeChanged;
  };

  static constexpr QSize kLargeMinimum{900, 540};
  static constexpr int kModeSpacing = 16;
  static constexpr int kModeLineSpacing = 8;

  // Takes ownership of the page.
  WindowsDesktopShell(AppLanguage& language, QWidget* page, Fields fields,
                      QWidget* parent = nullptr);

  void setFields(Fields fields);
  const Fields& fields() const { return _fields; }
  // Shows another page; the one before is deleted. When the page before had the keyboard, the
  // new one takes it where the user left a page of its kind (the row that opened the page now
  // leaving), or else on its first control.
  void setPage(QWidget* page);
  QWidget* page() const { return _page; }

  static bool usesLargeLayout(QSize available);
  static int sidePanelWidth(const QString& languageCode);
  bool isLarge() const { return _large; }
  QRect sidePanelGeometry() const;

  NavigationRail* rail() const { return _rail; }
  RoutingModeSelector* routingModes() const { return _modes; }
  CaptureModeDropDown* captureModes() const { return _captureModes; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _retranslate();
  void _showFields();
  void _layOut();
  void _moveKeyboardInto(QWidget* page);

  AppLanguage& _language;
  Fields _fields;
  QPointer<QWidget> _page;
  QWidget* _panel;
  QLabel* _title;
  NavigationRail* _rail;
  QWidget* _panelModes;
  QWidget* _divider;
  QWidget* _modeStrip;
  RoutingModeSelector* _modes;
  CaptureModeDropDown* _captureModes;
  bool _large = false;
  // Where the keyboard was when a page of each kind was last left with it.
  std::map<const QMetaObject*, KeyboardMark> _keyboardLeftIn;
};

}  // namespace ferrowyn::ui
