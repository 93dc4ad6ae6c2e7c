// The UI application's entry point, called by the runner once its QApplication exists: it builds
// the composition root on the runner's messenger and the root view that owns it, starts the
// start-up sequence and hands back the root view.
#include <QApplication>
#include <memory>

#include "ferrowyn_ui_app_export.h"
#include "native/embedding/ui_app_entry.h"
#include "ui/app/app.h"
#include "ui/app/app_composition.h"
#include "ui/app/home_flow/authenticated_home_flow.h"
#include "ui/core/async/detach.h"
#include "ui/shared/theme/app_theme.h"

extern "C" FERROWYN_UI_APP_EXPORT QWidget* FerrowynUiAppCreateRootWidget(
    const ferrowyn::UiAppStartInfo* info) {
  if (info == nullptr || info->api_version != ferrowyn::kUiAppApiVersion) return nullptr;
  if (info->messenger == nullptr) return nullptr;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return nullptr;
  if (info->assets_folder != nullptr)
    ferrowyn::ui::loadAppFonts(QString::fromUtf8(info->assets_folder));
  namespace ui = ferrowyn::ui;
  auto* root = new ui::App(ui::AppComposition::createDefault(*info->messenger),
                           ui::AppSettings::fromBuild([](ui::HomeFlowDependencies dependencies) {
                             return ui::createAuthenticatedHomeFlow(std::move(dependencies));
                           }));
  // First, so that it runs beside everything else the first frame waits for.
  if (info->width > 0 && info->height > 0) root->buildBackdropAhead(QSize(info->width, info->height));
  ui::detach(root->bootstrap());
  return root;
}
