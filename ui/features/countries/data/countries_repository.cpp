/*
 * Sends one GET for the country list and turns the decoded envelope into summaries. The strict
 * call wraps the loader with the failure texts below, and the safe call wraps the strict one, so
 * both make the same request and differ only in what a failure becomes.
 */
#include "ui/features/countries/data/countries_repository.h"

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/network/api_envelope.h"
#include "ui/core/network/api_failures.h"

namespace ferrowyn::ui {
namespace {

const NetworkFailureTexts kCountryFailures{QStringLiteral("Timed out loading countries."),
                                           QStringLiteral("Failed to load countries.")};

}  // namespace

CountriesRepository::CountriesRepository(Clock& clock, QString apiBaseUrl)
    : _api(clock, std::move(apiBaseUrl)) {}

QCoro::Task<std::vector<CountrySummary>> CountriesRepository::listCountries() {
  co_return co_await reportingFailures(kCountryFailures, _loadCountries());
}

QCoro::Task<std::vector<CountrySummary>> CountriesRepository::listCountriesSafe() {
  try {
    // The await must stay inside the try: a task returned without it would carry its failure past
    // the handlers below.
    co_return co_await listCountries();
  } catch (const OperationCancelled&) {
    // Caught ahead of the catch-all, which would otherwise turn a teardown into an empty list.
    throw;
  } catch (...) {
    co_return std::vector<CountrySummary>{};
  }
}

QCoro::Task<std::vector<CountrySummary>> CountriesRepository::_loadCountries() {
  const nlohmann::ordered_json decoded =
      co_await _api.fetch(ApiRequest::get(QStringLiteral("/api/v1/countries")),
                          QStringLiteral("loading countries"));
  std::vector<CountrySummary> countries;
  for (const auto& entry : ApiEnvelope::dataList(decoded)) {
    if (entry.is_object()) countries.push_back(CountrySummary::fromJson(entry));
  }
  co_return countries;
}

}  // namespace ferrowyn::ui
