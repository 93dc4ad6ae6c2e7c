#pragma once

#include <QWidget>
#include <memory>

#include "ui/app/app_composition.h"

class QLabel;

namespace ferrowyn::ui {

// The root widget the runner shows: it owns the composition root and, for now, shows the
// product name and the language selector; the root view with its router takes its place
// later, built from the same composition.
class AppRoot final : public QWidget {
  Q_OBJECT

 public:
  explicit AppRoot(std::unique_ptr<AppComposition> composition, QWidget* parent = nullptr);
  // Deletes the pages before the composition they hold references into.
  ~AppRoot() override;

  AppComposition& composition() { return *_composition; }

 private:
  void _refresh();

  std::unique_ptr<AppComposition> _composition;
  QLabel* _title;
};

}  // namespace ferrowyn::ui
