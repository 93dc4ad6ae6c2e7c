#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace ferrowyn::ui {

// An accessible factory for icons that only decorate: a label whose text is only icon glyphs
// (or that is drawn in the icon font) and that has no accessible name of its own, and the icon
// button of a line-edit action without text (a text field's leading icon). Their interfaces
// report themselves invisible and nameless, so a screen reader neither reads the private-use
// code point nor stops on an unnamed button. A label given an accessible name keeps it: an icon
// that means something carries a word.
QAccessibleInterface* decorativeGlyphAccessible(const QString& className, QObject* object);

}  // namespace ferrowyn::ui
