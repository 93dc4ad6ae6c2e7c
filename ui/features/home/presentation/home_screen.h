#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/core/time/clock.h"
#include "ui/features/countries/data/countries_repository.h"
#include "ui/features/home/presentation/home_screen_inputs.h"

class QLabel;

namespace ferrowyn::ui {

class ConnectOrb;
class HomeFooterBar;
class HomeTopBar;
class ShanshuiBackground;
class Ticker;

// The home page: the region in use, a hint when the next connection will use another region,
// the connect orb, and the membership with its renew button, over the ink landscape (alive
// while connected). It loads the country list itself and picks the orb's country; everything
// it shows comes from the home flow through setInputs(), every action goes back through the
// callbacks. It stores nothing and starts no connection on its own.
class HomeScreen : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    // The orb's tap with the selected country.
    std::function<void(const CountrySummary&)> onCountrySelected;
    std::function<void()> onOpenAccount;
    std::function<void()> onRenew;
  };

  HomeScreen(CountriesRepository& countries, Ticker& ticker, Clock& clock, Actions actions,
             HomeScreenInputs inputs = {}, QWidget* parent = nullptr);

  void setInputs(HomeScreenInputs inputs);
  // Another repository object loads the list again.
  void setRepository(CountriesRepository& countries);
  // A new load, as a pull does; completes when it has finished (the page may be gone by then).
  QCoro::Task<void> refresh();

  const HomeScreenInputs& inputs() const { return _inputs; }
  // The first load is still pending.
  bool isLoading() const { return !_countries; }
  std::optional<CountrySummary> selectedCountry() const;
  QString regionTitle() const;
  // The hint's text, or none while it is hidden.
  std::optional<QString> hint() const;
  ConnectOrb* orb() const { return _orb; }
  HomeTopBar* topBar() const { return _topBar; }
  HomeFooterBar* footerBar() const { return _footer; }
  ShanshuiBackground* background() const { return _background; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _render();
  void _tapOrb();

  CountriesRepository* _repository;
  Clock& _clock;
  Actions _actions;
  HomeScreenInputs _inputs;
  std::optional<std::vector<CountrySummary>> _countries;
  int _loadGeneration = 0;

  ShanshuiBackground* _background;
  QWidget* _content;
  HomeTopBar* _topBar;
  QLabel* _hint;
  ConnectOrb* _orb;
  HomeFooterBar* _footer;
};

}  // namespace ferrowyn::ui
