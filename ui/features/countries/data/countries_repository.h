#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

#include "ui/core/network/api_client.h"
#include "ui/core/time/clock.h"
#include "ui/features/countries/domain/country_summary.h"

namespace ferrowyn::ui {

// The countries the user can connect to, from the API's public list (no sign-in needed).
class CountriesRepository {
 public:
  CountriesRepository(Clock& clock, QString apiBaseUrl);

  // The list in the server's order; entries that are not objects are skipped, one malformed
  // country fails the whole list. Fails with an AppException: the envelope's own, or type
  // network "Timed out loading countries." / "Failed to load countries." with the cause.
  QCoro::Task<std::vector<CountrySummary>> listCountries();
  // The same list, or an empty one on any failure; what the pages show. Only the repository's
  // own teardown (OperationCancelled) still reaches the awaiter.
  QCoro::Task<std::vector<CountrySummary>> listCountriesSafe();

  void dispose() { _api.close(); }

 private:
  QCoro::Task<std::vector<CountrySummary>> _loadCountries();

  ApiClient _api;
};

}  // namespace ferrowyn::ui
