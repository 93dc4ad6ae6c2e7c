#pragma once

#include <QString>

#include "ui/features/countries/domain/country_summary.h"

namespace ferrowyn::ui {

// The country's name on the selection page: twelve codes (any letter case) by their translated
// name, any other by the server's name.
QString countryDisplayName(const CountrySummary& country);

}  // namespace ferrowyn::ui
