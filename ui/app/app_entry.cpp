// The UI application's entry point, called by the runner once its QApplication exists. For now
// the root shows the product name and the language selector; the root view with its router
// takes its place later.
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "ferrowyn_ui_app_export.h"
#include "native/embedding/ui_app_entry.h"
#include "ui/core/localization/app_language.h"
#include "ui/shared/widgets/language_selector.h"
#include "ui/core/localization/translate.h"
#include "ui/core/storage/app_data_folder.h"
#include "ui/core/storage/file_secure_store.h"

namespace ferrowyn::ui {
namespace {

class AppRoot final : public QWidget {
 public:
  AppRoot() : _store(appDataFolder()), _language(_store), _title(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(32);
    _title->setFont(titleFont);
    _title->setTextFormat(Qt::PlainText);
    column->addWidget(_title);
    auto* selector = new LanguageSelector(_language, this);
    selector->setMaximumWidth(360);
    column->addWidget(selector);
    column->addStretch(1);
    connect(&_language, &AppLanguage::changed, this, &AppRoot::_refresh);
    _refresh();
    _start();
  }

 private:
  void _refresh() { _title->setText(i18n::tr(QStringLiteral("澜帆"))); }

  // Fire and forget: initialize() never fails.
  QCoro::Task<void> _start() { co_await _language.initialize(); }

  FileSecureStore _store;
  AppLanguage _language;
  QLabel* _title;
};

}  // namespace
}  // namespace ferrowyn::ui

extern "C" FERROWYN_UI_APP_EXPORT QWidget* FerrowynUiAppCreateRootWidget(const ferrowyn::UiAppStartInfo* info) {
  if (info == nullptr || info->api_version != ferrowyn::kUiAppApiVersion) return nullptr;
  if (info->assets_folder != nullptr) {
    const QString font =
        QDir(QString::fromUtf8(info->assets_folder)).filePath("MaterialIcons-Regular.ttf");
    QFontDatabase::addApplicationFont(font);  // without it the icon shows as a plain glyph
  }
  return new ferrowyn::ui::AppRoot();
}
