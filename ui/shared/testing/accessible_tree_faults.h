#pragma once

#include <QStringList>

class QWidget;

namespace ferrowyn::ui::testing {

// What a screen reader would stumble on in the widget's accessibility tree, one line each,
// naming the role, the widget's class and where it lies: a name or description that holds an
// icon glyph (a private-use code point, read out as such), and a control (a button, a field, a
// check box and the like) without a name. Only what is showing is looked at, as a reader does;
// hidden branches are skipped.
//
//   installKitAccessibility();
//   EXPECT_EQ(accessibleTreeFaults(page), QStringList());
QStringList accessibleTreeFaults(QWidget& root);

}  // namespace ferrowyn::ui::testing
