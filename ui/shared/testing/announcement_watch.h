#pragma once

#include <QObject>
#include <QStringList>

namespace ferrowyn::ui::testing {

// What a screen reader hears without asking, as AT-SPI carries it: each notification that comes to
// show (object:state-changed:showing, detail1 = 1), by its name at that moment. Offscreen, Qt
// sends no accessibility events, so this watches the shows that make them. (A snack bar that
// follows another without the host hiding is told without a show; this does not see it.)
class AnnouncementWatch : public QObject {
 public:
  AnnouncementWatch();
  ~AnnouncementWatch() override;

  const QStringList& heard() const { return _heard; }
  void clear() { _heard.clear(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QStringList _heard;
};

}  // namespace ferrowyn::ui::testing
