#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

class QWidget;

namespace ferrowyn::ui {
class AppLanguage;
}

namespace ferrowyn::ui::testing {

class FakeSecureStore;

// Renders pages and widgets into PNGs for tests and review, on the offscreen platform, with
// the application's theme and fonts. The language goes through a real AppLanguage (on a fake
// store), so pages that follow it and tr() both show that language.
//
//   PageRenderer renderer(QStringLiteral("en"));
//   LoginPage page(controller, renderer.language());
//   renderer.save(page, {1280, 720}, QStringLiteral("login"));   // build/screenshots/login-en.png
//
// Screenshots go to build/screenshots/ of the source tree, or to $FERROWYN_SCREENSHOT_DIR.
class PageRenderer {
 public:
  // languageCode: "zh" or "en".
  explicit PageRenderer(const QString& languageCode);
  ~PageRenderer();

  AppLanguage& language();
  // The store behind language(), for tests that make its writes fail.
  FakeSecureStore& store();
  QString languageCode() const;
  // Switches the language; listeners of language() are notified.
  void setLanguage(const QString& languageCode);

  // Lays the widget out as a window of the size, shows it offscreen and grabs it with its
  // overlays (dialogs, snack bars).
  QImage render(QWidget& widget, QSize size);
  // render() into <folder>/<name>-<language>.png, <name>@<scale>-<language>.png at a display
  // scale other than 1; returns the file's path, or an empty text when it could not be written.
  QString save(QWidget& widget, QSize size, const QString& name);

  static QString screenshotFolder();

 private:
  std::unique_ptr<FakeSecureStore> _store;
  std::unique_ptr<AppLanguage> _language;
};

}  // namespace ferrowyn::ui::testing
