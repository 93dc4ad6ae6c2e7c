/*
 * Sets up fonts, theme and language in the constructor, then turns widgets into images. save calls
 * render, which shows and grabs the widget, and writes the result under a name that carries the
 * scale and the language. Language tasks go through runTask, and the application font is applied
 * again after each switch. A QApplication must exist first, since the constructor uses qApp.
 */
#include "ui/shared/testing/page_renderer.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include "ui/core/localization/app_language.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/shared/theme/app_theme.h"

namespace ferrowyn::ui::testing {
namespace {

LanguageChoice choiceOf(const QString& code) {
  return code == QStringLiteral("en") ? LanguageChoice::en : LanguageChoice::zh;
}

}  // namespace

// The language list is a fixed one, so the machine's own settings stay out of the pictures. The
// store is made first and destroyed last, as AppLanguage is built on it.
PageRenderer::PageRenderer(const QString& languageCode)
    : _store(std::make_unique<FakeSecureStore>()),
      _language(std::make_unique<AppLanguage>(*_store, [] { return QStringList{"zh-CN"}; })) {
  loadAppFonts(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets")));
  applyAppTheme(*qApp);
  runTask(_language->initialize());
  setLanguage(languageCode);
}

// Defined here, where the types behind the unique_ptr members are complete.
PageRenderer::~PageRenderer() = default;

AppLanguage& PageRenderer::language() { return *_language; }

FakeSecureStore& PageRenderer::store() { return *_store; }

QString PageRenderer::languageCode() const { return _language->languageCode(); }

void PageRenderer::setLanguage(const QString& languageCode) {
  runTask(_language->select(choiceOf(languageCode)));
  applyAppFont(*qApp);
}

QImage PageRenderer::render(QWidget& widget, QSize size) {
  widget.resize(size);
  widget.show();
  drainEvents();
  // Layouts settle over a few passes (word-wrapped labels ask for their height late).
  widget.resize(size);
  drainEvents();
  return widget.grab().toImage();
}

QString PageRenderer::save(QWidget& widget, QSize size, const QString& name) {
  const QImage image = render(widget, size);
  QDir folder(screenshotFolder());
  if (!folder.mkpath(QStringLiteral("."))) return {};
  // Runs at another display scale keep their own pictures beside those at scale 1.
  const qreal scale = widget.devicePixelRatioF();
  const QString scaled = scale == 1 ? name : name + QLatin1Char('@') + QString::number(scale);
  const QString path = folder.filePath(scaled + QLatin1Char('-') + languageCode() + ".png");
  return image.save(path, "PNG") ? path : QString();
}

QString PageRenderer::screenshotFolder() {
  const QString configured = qEnvironmentVariable("FERROWYN_SCREENSHOT_DIR");
  return configured.isEmpty() ? QStringLiteral(FERROWYN_SCREENSHOT_DIR) : configured;
}

}  // namespace ferrowyn::ui::testing
