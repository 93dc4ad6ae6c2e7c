#include "ui/shared/lifecycle/gui_app_lifecycle.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>

namespace ferrowyn::ui {
namespace {

TEST(GuiAppLifecycleTest, FollowsTheApplicationStateUntilDetached) {
  GuiAppLifecycle lifecycle;
  QSignalSpy notices(&lifecycle, &AppLifecycle::resumedChanged);
  QSignalSpy detached(&lifecycle, &AppLifecycle::detached);
  // The offscreen platform starts inactive and never says so: still resumed.
  EXPECT_TRUE(lifecycle.isResumed());

  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(lifecycle.isResumed());
  emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
  EXPECT_FALSE(lifecycle.isResumed());
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(lifecycle.isResumed());
  EXPECT_EQ(notices.count(), 2);

  EXPECT_EQ(detached.count(), 0);
  lifecycle.detach();
  EXPECT_FALSE(lifecycle.isResumed());
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_FALSE(lifecycle.isResumed());
  EXPECT_EQ(notices.count(), 3);
  // Quitting twice (aboutToQuit, then the owner) still says so once.
  lifecycle.detach();
  EXPECT_EQ(detached.count(), 1);
}

}  // namespace
}  // namespace ferrowyn::ui
