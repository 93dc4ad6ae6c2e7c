#include "ui/shared/accessibility/kit_accessibility.h"

#include <QAccessible>

#include "ui/shared/accessibility/decorative_glyph_accessible.h"
#include "ui/shared/accessibility/overlay_dialog_accessible.h"

namespace ferrowyn::ui {

void installKitAccessibility() {
  // Factories installed later are asked first, so these come before Qt's widget factory.
  static const bool installed = [] {
    QAccessible::installFactory(overlayDialogAccessible);
    QAccessible::installFactory(decorativeGlyphAccessible);
    return true;
  }();
  (void)installed;
}

}  // namespace ferrowyn::ui
