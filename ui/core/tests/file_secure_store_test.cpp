#include "ui/core/storage/file_secure_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>

#include "ui/core/storage/secure_store_error.h"
#include "ui/core/testing/event_loop.h"

namespace ferrowyn::ui {
namespace {

using testing::runTask;

mode_t modeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  return st.st_mode & 0777;
}

class FileSecureStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir temp;
  QString folder = temp.filePath(QStringLiteral("Ferrowyn/Ferrowyn"));
};

TEST_F(FileSecureStoreTest, KeepsValuesAcrossInstancesInAnOwnerOnlyFile) {
  {
    FileSecureStore store(folder);
    EXPECT_EQ(runTask(store.read(QStringLiteral("app_language"))), std::nullopt);
    runTask(store.write(QStringLiteral("app_language"), QStringLiteral("en")));
    runTask(store.write(QStringLiteral("vpn_device_id"), QStringLiteral("设备-1")));
    runTask(store.remove(QStringLiteral("missing")));
  }
  FileSecureStore reopened(folder);
  EXPECT_EQ(runTask(reopened.read(QStringLiteral("app_language"))), QStringLiteral("en"));
  EXPECT_EQ(runTask(reopened.read(QStringLiteral("vpn_device_id"))), QStringLiteral("设备-1"));
  runTask(reopened.remove(QStringLiteral("app_language")));
  EXPECT_EQ(runTask(reopened.read(QStringLiteral("app_language"))), std::nullopt);

  EXPECT_EQ(modeOf(reopened.filePath()), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);
  // Only the store file remains: the temporary file was renamed over it.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("secure_store.json")});
}

// A damaged file fails the call that finds it, is kept whole beside the store, and the store
// starts again empty, so the user is never locked out of signing in again.
TEST_F(FileSecureStoreTest, ACorruptFileFailsOnceAndIsSetAsideWhole) {
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile file(QDir(folder).filePath(QStringLiteral("secure_store.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{not json");
  file.close();

  FileSecureStore store(folder);
  EXPECT_THROW(runTask(store.read(QStringLiteral("k"))), SecureStoreError);
  EXPECT_EQ(runTask(store.read(QStringLiteral("k"))), std::nullopt);
  runTask(store.write(QStringLiteral("k"), QStringLiteral("v")));
  EXPECT_EQ(runTask(store.read(QStringLiteral("k"))), QStringLiteral("v"));

  QFile aside(QDir(folder).filePath(QStringLiteral("secure_store.json.unreadable")));
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(aside.readAll(), "{not json");
}

// Changes are made and flushed on the store's worker: the call comes back before they are done,
// a read asked meanwhile waits behind them, and a failure still reaches the caller.
TEST_F(FileSecureStoreTest, ChangesAreFlushedOffTheCallersThreadInOrder) {
  FileSecureStore store(folder);
  const QString key = QStringLiteral("vpn_device_id");
  QCoro::Task<void> first = store.write(key, QStringLiteral("a"));
  QCoro::Task<void> second = store.write(key, QStringLiteral("b"));
  EXPECT_FALSE(first.isReady());
  QCoro::Task<std::optional<QString>> read = store.read(key);
  EXPECT_FALSE(read.isReady());
  EXPECT_EQ(runTask(std::move(read)), QStringLiteral("b"));
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_EQ(runTask(store.read(key)), QStringLiteral("b"));

  QFile blocker(temp.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  FileSecureStore unwritable(temp.filePath(QStringLiteral("blocker/Ferrowyn")));
  EXPECT_THROW(runTask(unwritable.write(key, QStringLiteral("c"))), SecureStoreError);
}

// The process ends without destroying the store, by exit() from the event loop (as Qt exits when
// the display connection breaks) or by a return from main: every change the store accepted is in
// the file, in the order it was accepted (see the probe for the changes).
TEST_F(FileSecureStoreTest, AcceptedChangesReachTheDiskWhenTheProcessEndsWithoutTheStore) {
  for (const char* end : {"exit", "return"}) {
    SCOPED_TRACE(end);
    const QString ended = temp.filePath(QStringLiteral("ended-by-") + QLatin1String(end));
    QProcess probe;
    probe.start(QStringLiteral(FERROWYN_SECURE_STORE_EXIT_PROBE),
                {ended, QLatin1String(end)});
    ASSERT_TRUE(probe.waitForFinished(60000));
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), std::strcmp(end, "exit") == 0 ? 1 : 0);

    QFile file(QDir(ended).filePath(QStringLiteral("secure_store.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no change reached the disk";
    const QJsonObject expected{{QStringLiteral("app_language"), QStringLiteral("en")},
                               {QStringLiteral("counter"), QStringLiteral("49")},
                               {QStringLiteral("last"), QStringLiteral("written")}};
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object(), expected);
  }
}

}  // namespace
}  // namespace ferrowyn::ui
