#pragma once

namespace ferrowyn::ui {

// Installs the kit's accessible interfaces for the whole process: an overlay dialog is a modal
// dialog named by its title and described by its message, and a decorative icon glyph (a label
// drawn in the icon font, a line edit's leading icon) is hidden from assistive technology. Call
// once, after the QApplication exists and before the first widget is asked for its interface.
void installKitAccessibility();

}  // namespace ferrowyn::ui
