#pragma once

#include <QString>

namespace ferrowyn::ui {

// Texts that belong to the toolkit's standard controls rather than to the product (a back
// button's name for assistive technology), in the interface language. The product's own texts
// go through i18n::tr.
QString standardBackText();

}  // namespace ferrowyn::ui
