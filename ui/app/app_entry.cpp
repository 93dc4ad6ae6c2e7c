// The UI application's entry point, called by the runner once its QApplication exists: it sets
// the look, builds the composition root, starts it and hands back the root widget that owns it.
#include <QApplication>
#include <memory>

#include "ferrowyn_ui_app_export.h"
#include "native/embedding/ui_app_entry.h"
#include "ui/app/app_composition.h"
#include "ui/app/app_root.h"
#include "ui/shared/theme/app_theme.h"

extern "C" FERROWYN_UI_APP_EXPORT QWidget* FerrowynUiAppCreateRootWidget(
    const ferrowyn::UiAppStartInfo* info) {
  if (info == nullptr || info->api_version != ferrowyn::kUiAppApiVersion) return nullptr;
  if (info->messenger == nullptr) return nullptr;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return nullptr;
  if (info->assets_folder != nullptr)
    ferrowyn::ui::loadAppFonts(QString::fromUtf8(info->assets_folder));
  ferrowyn::ui::applyAppTheme(*app);
  auto* root =
      new ferrowyn::ui::AppRoot(ferrowyn::ui::AppComposition::createDefault(*info->messenger));
  root->composition().start();
  return root;
}
