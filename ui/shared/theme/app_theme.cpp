#include "ui/shared/theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QThreadPool>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>

#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

constexpr const char* kIconFontFile = "MaterialIcons-Regular.ttf";
constexpr const char* kKeyboardFocusProperty = "keyboardFocus";
constexpr const char* kFocusMarkName = "keyboardFocusMark";

// Keeps the button's keyboardFocus property, which the style sheet draws the ring from: a
// style sheet's :focus alone would also ring a button the window merely opened on.
class KeyboardFocusMark final : public QObject {
 public:
  explicit KeyboardFocusMark(QAbstractButton& button) : QObject(&button) {
    setObjectName(QString::fromLatin1(kFocusMarkName));
    button.setProperty(kKeyboardFocusProperty, false);
    button.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
      auto& button = static_cast<QWidget&>(*watched);
      _mark(button, type == QEvent::FocusIn && hasKeyboardFocus(button));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  static void _mark(QWidget& button, bool on) {
    if (button.property(kKeyboardFocusProperty).toBool() == on) return;
    button.setProperty(kKeyboardFocusProperty, on);
    // The style sheet reads properties only when the widget is polished again.
    button.style()->unpolish(&button);
    button.style()->polish(&button);
    button.update();
  }
};

}  // namespace

bool loadAppFonts(const QString& assetsFolder) {
  // Listing the families fills the font database first, so the shipped TTF registered after it
  // takes the family's place. The system may hold the family as WOFF2 too, which Qt would
  // otherwise pick and which costs a start some 13 ms to decompress.
  const bool installed =
      QFontDatabase::families().contains(QString::fromLatin1(kIconFontFamily));
  static bool shippedLoaded = false;
  if (!shippedLoaded && !assetsFolder.isEmpty()) {
    const QString file = QDir(assetsFolder).filePath(QString::fromLatin1(kIconFontFile));
    shippedLoaded = QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0;
  }
  return installed || shippedLoaded;
}

QPalette appPalette() {
  const ColorScheme& c = appColors();
  QPalette palette;
  palette.setColor(QPalette::Window, c.surface);
  palette.setColor(QPalette::WindowText, c.onSurface);
  palette.setColor(QPalette::Base, c.surfaceContainerLowest);
  palette.setColor(QPalette::AlternateBase, c.surfaceContainerLow);
  palette.setColor(QPalette::Text, c.onSurface);
  palette.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
  palette.setColor(QPalette::Button, c.surfaceContainerLow);
  palette.setColor(QPalette::ButtonText, c.onSurface);
  palette.setColor(QPalette::BrightText, c.onError);
  palette.setColor(QPalette::Highlight, c.primary);
  palette.setColor(QPalette::HighlightedText, c.onPrimary);
  palette.setColor(QPalette::Link, c.primary);
  palette.setColor(QPalette::LinkVisited, c.tertiary);
  palette.setColor(QPalette::ToolTipBase, c.inverseSurface);
  palette.setColor(QPalette::ToolTipText, c.onInverseSurface);
  palette.setColor(QPalette::Light, c.surfaceContainerLowest);
  palette.setColor(QPalette::Midlight, c.surfaceContainerHigh);
  palette.setColor(QPalette::Mid, c.outlineVariant);
  palette.setColor(QPalette::Dark, c.outline);
  palette.setColor(QPalette::Shadow, withAlpha(c.shadow, 0.3));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, withAlpha(c.onSurface, 0.38));
  }
  palette.setColor(QPalette::Disabled, QPalette::Button, withAlpha(c.onSurface, 0.12));
  palette.setColor(QPalette::Disabled, QPalette::Base, c.surfaceContainerLow);
  return palette;
}

void applyAppTheme(QApplication& app) {
  // Qt's raster engine hands every blend of more than about a hundred spans to the global
  // thread pool in pieces; for the small pictures of a window's frame the hand-offs cost several
  // times the blend. With one thread the pieces run in turn, without the fan-out.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(appPalette());
  applyAppFont(app);
}

void applyAppFont(QApplication&) { QApplication::setFont(textFont(TextRole::bodyMedium)); }

void styleButton(QAbstractButton& button, ButtonVariant variant) {
  const ColorScheme& c = appColors();
  QString background = QStringLiteral("transparent");
  QString foreground = cssColor(c.primary);
  QString border = QStringLiteral("2px solid transparent");
  QString focusBorder = QStringLiteral("2px solid ") + cssColor(c.secondary);
  QString hover = cssColor(withAlpha(c.primary, 0.08));
  int padding = 24;
  switch (variant) {
    case ButtonVariant::filled:
      background = cssColor(c.primary);
      foreground = cssColor(c.onPrimary);
      hover = cssColor(c.primary.lighter(112));
      break;
    case ButtonVariant::tonal:
      background = cssColor(c.secondaryContainer);
      foreground = cssColor(c.onSecondaryContainer);
      hover = cssColor(c.secondaryContainer.darker(106));
      break;
    case ButtonVariant::outlined:
      border = QStringLiteral("1px solid ") + cssColor(c.outline);
      focusBorder = QStringLiteral("1px solid ") + cssColor(c.primary);
      break;
    case ButtonVariant::text:
      padding = 12;
      break;
    case ButtonVariant::icon:
      foreground = cssColor(c.onSurface);
      hover = cssColor(withAlpha(c.onSurface, 0.08));
      padding = 0;
      break;
  }
  if (variant != ButtonVariant::icon) button.setFont(textFont(TextRole::labelLarge));
  button.setCursor(Qt::PointingHandCursor);
  // Keyboard focus only, so the focus ring never stays behind after a click.
  button.setFocusPolicy(Qt::TabFocus);
  if (button.findChild<QObject*>(QString::fromLatin1(kFocusMarkName), Qt::FindDirectChildrenOnly) ==
      nullptr) {
    new KeyboardFocusMark(button);
  }
  button.setMinimumHeight(40);
  button.setStyleSheet(
      QStringLiteral("QAbstractButton { background: %1; color: %2; border: %3; border-radius: 20px;"
                     " padding: 0 %4px; min-height: 40px; }"
                     "QAbstractButton:hover { background: %5; }"
                     "QAbstractButton:focus { outline: none; }"
                     "QAbstractButton[keyboardFocus=\"true\"] { border: %6; }"
                     "QAbstractButton:disabled { background: %7; color: %8; }"
                     // Behind an open dialog it is disabled but keeps its look.
                     "QAbstractButton[blockedByDialog=\"true\"] { background: %1; color: %2; }"
                     // Busy while its request runs: it keeps the keyboard, and looks unavailable.
                     "QAbstractButton[busy=\"true\"] { background: %7; color: %8; }")
          .arg(background, foreground, border, QString::number(padding), hover, focusBorder,
               variant == ButtonVariant::text || variant == ButtonVariant::icon
                   ? QStringLiteral("transparent")
                   : cssColor(withAlpha(c.onSurface, 0.12)),
               cssColor(withAlpha(c.onSurface, 0.38))));
}

void restyleButton(QWidget& button) {
  if (button.styleSheet().isEmpty()) return;
  const QSize minimum = button.minimumSize();
  const QSize maximum = button.maximumSize();
  button.style()->unpolish(&button);
  button.style()->polish(&button);
  button.setMinimumSize(minimum);
  button.setMaximumSize(maximum);
  button.update();
}

bool hasKeyboardFocus(const QWidget& widget) {
  return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

}  // namespace ferrowyn::ui
