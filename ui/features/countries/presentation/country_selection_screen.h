#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/features/countries/data/countries_repository.h"
#include "ui/features/countries/domain/country_summary.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ferrowyn::ui {

class CountryRow;
class InkTopBar;
class ProgressRing;
class ShanshuiBackground;
class Ticker;

// "变更国家和地区": the countries to choose from over the still landscape, the selected one checked.
// It loads the list when it is made and on a pull (or F5); a failed load shows the same text
// as an empty list. Picking a row calls onSelected; the page itself stores nothing.
class CountrySelectionScreen : public QWidget {
  Q_OBJECT

 public:
  struct Fields {
    // Compared ignoring letter case.
    QString preferredCode;
    std::function<void()> onBack;
    std::function<void(const CountrySummary&)> onSelected;
  };

  static constexpr int kRowSpacing = 12;

  CountrySelectionScreen(CountriesRepository& countries, Ticker& ticker, Fields fields,
                         QWidget* parent = nullptr);

  void setFields(Fields fields);
  // A new load; completes when it has finished (the page may be gone by then).
  QCoro::Task<void> refresh();

  // The first load is still pending.
  bool isLoading() const { return !_countries; }
  bool isRefreshing() const { return _pendingLoads > 0; }
  const std::vector<CountryRow*>& rows() const { return _rows; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<void> _load();
  void _render();
  // The rows show exactly these countries, in this order.
  bool _showsList(const std::vector<CountrySummary>& countries) const;
  void _retranslate();

  CountriesRepository& _repository;
  Fields _fields;
  std::optional<std::vector<CountrySummary>> _countries;
  int _loadGeneration = 0;
  int _pendingLoads = 0;

  ShanshuiBackground* _background;
  QWidget* _content;
  InkTopBar* _topBar;
  QLabel* _safeMode;
  QLabel* _fastMode;
  QStackedWidget* _states;
  ProgressRing* _progress;
  QLabel* _empty;
  QScrollArea* _scroll;
  QVBoxLayout* _rowsLayout;
  std::vector<CountryRow*> _rows;
};

}  // namespace ferrowyn::ui
