/*
 * Tests the Linux named objects, which live as files in a private folder. Each test uses a
 * temporary folder, and two LinuxNamedObjects on the same folder see the same names, whether in
 * one process or in two. Forked children play the other process: a pipe in each direction lets a
 * child report that it has reached a point and lets the parent send it on. Besides ownership and
 * lifetime, the tests cover how a timed wait behaves with signals, and what is left when an owner
 * dies or closes without releasing.
 */
#include "native/platform/linux/named_objects_linux.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "native/platform/process.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/wait_any.h"

namespace ferrowyn {
namespace {

using testing::TempFolder;

constexpr char kMutexName[] = "Local\\Ferrowyn.Client";

// A forked child that runs body and reports through a pipe when it has reached a point; the
// parent can tell it to go on.
class Child {
 public:
  // body gets Ready() and WaitForGo() through this object; its result is the exit code.
  explicit Child(const std::function<int(Child&)>& body) {
    // Both pipes must exist before the fork, so that parent and child share them.
    if (pipe(to_parent_) != 0 || pipe(to_child_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      // Each side closes the ends it does not use. Otherwise a read would keep waiting after the
      // other side has died, because the reader itself would still hold a write end open.
      close(to_parent_[0]);
      close(to_child_[1]);
      // Leaves without returning into the test and without destructors of the copied parent
      // objects. The child would otherwise run the rest of the test and clean up the parent's
      // temporary folder.
      _exit(body(*this));
    }
    close(to_parent_[1]);
    close(to_child_[0]);
  }
  ~Child() {
    // Once reaped, the process id may belong to another process, so it must not be signalled
    // again.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(to_parent_[0]);
    close(to_child_[1]);
  }
  // In the child.
  void Ready() {
    char byte = 1;
    // 90 here and 91 below tell a broken pipe from the small codes that the bodies return.
    if (write(to_parent_[1], &byte, 1) != 1) _exit(90);
  }
  void WaitForGo() {
    char byte = 0;
    // If the parent goes away, its end of the pipe closes, read gives 0 and the child ends instead
    // of waiting on.
    if (read(to_child_[0], &byte, 1) != 1) _exit(91);
  }
  // In the parent.
  bool AwaitReady() {
    char byte = 0;
    // False means that the child ended before it was ready, for instance because its body returned
    // 2.
    return read(to_parent_[0], &byte, 1) == 1;
  }
  void Go() {
    char byte = 1;
    if (write(to_child_[1], &byte, 1) != 1) ADD_FAILURE() << "child gone";
  }
  void KillHard() {
    // SIGKILL cannot be caught, so the child runs no destructor and releases nothing. The waitpid
    // makes sure that it is really gone before the test goes on.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
  int ExitCode() {
    int status = 0;
    // Blocks until the child ends by itself, so a child in WaitForGo needs Go first. A child ended
    // by a signal has no exit code and gives -1.
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // In each pair, index 0 is the end to read from and index 1 the end to write to.
  int to_parent_[2]{-1, -1};
  int to_child_[2]{-1, -1};
  pid_t pid_ = -1;
  bool reaped_ = false;
};

TEST(NamedObjectsFolder, XdgRuntimeDirOrUidFolderUnderTmp) {
  EXPECT_EQ(LinuxNamedObjects::FolderFor(std::string("/run/user/1000"), 1000),
            "/run/user/1000/ferrowyn");
  EXPECT_EQ(LinuxNamedObjects::FolderFor(std::nullopt, 1000), "/tmp/ferrowyn-1000");
  // An empty variable counts as unset, so the folder under /tmp with the user id is taken.
  EXPECT_EQ(LinuxNamedObjects::FolderFor(std::string(), 42), "/tmp/ferrowyn-42");
}

TEST(NamedObjectsFolder, NamesBecomeSafeFileNames) {
  // The "Local\" prefix is dropped. Other characters that do not suit a file name become % and
  // their hex code: "/" gives %2F, a space %20.
  EXPECT_EQ(LinuxNamedObjects::FileNameFor("Local\\Ferrowyn.Client"), "Ferrowyn.Client");
  EXPECT_EQ(LinuxNamedObjects::FileNameFor("Local\\Ferrowyn.Recovery.12.34"),
            "Ferrowyn.Recovery.12.34");
  // The dots may stay because the slashes are escaped: the result is one file name and cannot lead
  // out of the folder.
  EXPECT_EQ(LinuxNamedObjects::FileNameFor("a/../b c"), "a%2F..%2Fb%20c");
  // Only "Local\" is dropped; any other prefix stays in the name, with its backslash as %5C.
  EXPECT_EQ(LinuxNamedObjects::FileNameFor("Global\\x"), "Global%5Cx");
  EXPECT_EQ(LinuxNamedObjects::FileNameFor("Local\\"), "");
}

TEST(NamedObjectsFolder, IsCreatedPrivateAndAForeignLookingOneIsRefused) {
  TempFolder dir;
  // The folder does not exist yet; the first mutex created in it makes it.
  LinuxNamedObjects objects(dir / "objects");
  ASSERT_TRUE(objects.CreateNamedMutex(kMutexName, true).ok());
  struct stat info {};
  ASSERT_EQ(stat((dir / "objects").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ASSERT_EQ(mkdir((dir / "open").c_str(), 0755), 0);
  // The mode given to mkdir is reduced by the umask, so chmod sets exactly 0755, a folder that
  // others may read.
  chmod((dir / "open").c_str(), 0755);
  LinuxNamedObjects open_folder(dir / "open");
  EXPECT_EQ(open_folder.CreateNamedMutex(kMutexName, true).error(), win::kAccessDenied);
  EXPECT_EQ(open_folder.CreateNamedEvent("Local\\e").error(), win::kAccessDenied);

  // The link leads to the very folder accepted above and is still refused, so the check must look
  // at the link itself and not only at its target.
  ASSERT_EQ(symlink((dir / "objects").c_str(), (dir / "link").c_str()), 0);
  LinuxNamedObjects linked(dir / "link");
  EXPECT_EQ(linked.CreateNamedMutex(kMutexName, true).error(), win::kAccessDenied);

  LinuxNamedObjects objects_again(dir / "objects");
  // Nothing is left of this name once the prefix is dropped, so there is no file to make.
  EXPECT_EQ(objects_again.CreateNamedMutex("Local\\", true).error(), win::kInvalidParameter);
}

TEST(NamedMutex, NewWithInitialOwnershipThenExistingWhileHeld) {
  TempFolder dir;
  LinuxNamedObjects objects(dir / "objects");
  auto first = objects.CreateNamedMutex(kMutexName, true);
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first->created_new);
  EXPECT_TRUE(first->mutex->IsOwned());

  // A second object on the same folder stands for another client, although both run on one thread.
  LinuxNamedObjects other(dir / "objects");
  auto second = other.CreateNamedMutex(kMutexName, true);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->created_new);
  EXPECT_FALSE(second->mutex->IsOwned());
  // Recursion belongs to the handle that owns the mutex: a second handle has to wait, even on the
  // owner's own thread.
  EXPECT_EQ(second->mutex->Wait(50), MutexWaitResult::kTimeout);
  EXPECT_EQ(second->mutex->Release().error(), win::kNotOwner);

  // Recursive for its owner; free again only after the matching releases.
  EXPECT_EQ(first->mutex->Wait(0), MutexWaitResult::kAcquired);
  ASSERT_TRUE(first->mutex->Release().ok());
  EXPECT_EQ(second->mutex->Wait(0), MutexWaitResult::kTimeout);
  ASSERT_TRUE(first->mutex->Release().ok());
  EXPECT_EQ(second->mutex->Wait(0), MutexWaitResult::kAcquired);
  ASSERT_TRUE(second->mutex->Release().ok());

  // Released properly: the next start is new again.
  first.value().mutex.reset();
  second.value().mutex.reset();
  auto third = objects.CreateNamedMutex(kMutexName, true);
  ASSERT_TRUE(third.ok());
  EXPECT_TRUE(third->created_new);
}

TEST(NamedMutex, TwoProcessesContendAndTheWaiterGetsItOnRelease) {
  TempFolder dir;
  const std::string folder = dir / "objects";
  // The codes tell which step failed in the child: 2 for creating the mutex, 3 for releasing it.
  Child holder([&](Child& self) {
    LinuxNamedObjects objects(folder);
    auto created = objects.CreateNamedMutex(kMutexName, true);
    if (!created.ok() || !created->created_new) return 2;
    self.Ready();
    self.WaitForGo();
    return created->mutex->Release().ok() ? 0 : 3;
  });
  ASSERT_TRUE(holder.AwaitReady());

  LinuxNamedObjects objects(folder);
  auto mine = objects.CreateNamedMutex(kMutexName, true);
  ASSERT_TRUE(mine.ok());
  EXPECT_FALSE(mine->created_new);
  EXPECT_EQ(mine->mutex->Wait(0), MutexWaitResult::kTimeout);
  holder.Go();
  EXPECT_EQ(mine->mutex->Wait(kInfiniteWait), MutexWaitResult::kAcquired);
  EXPECT_EQ(holder.ExitCode(), 0);

  // Now the other process waits in vain.
  Child waiter([&](Child&) {
    LinuxNamedObjects theirs(folder);
    auto opened = theirs.CreateNamedMutex(kMutexName, false);
    if (!opened.ok() || opened->created_new) return 2;
    return opened->mutex->Wait(100) == MutexWaitResult::kTimeout ? 0 : 3;
  });
  EXPECT_EQ(waiter.ExitCode(), 0);
}

// A child that holds the mutex until told to release it.
std::function<int(Child&)> HoldUntilGo(const std::string& folder) {
  // The folder is captured by value, since the returned function may run after the reference given
  // here has ended.
  return [folder](Child& self) {
    LinuxNamedObjects objects(folder);
    auto created = objects.CreateNamedMutex(kMutexName, true);
    if (!created.ok() || !created->mutex->IsOwned()) return 2;
    self.Ready();
    self.WaitForGo();
    return created->mutex->Release().ok() ? 0 : 3;
  };
}

long VoluntarySwitchesOfThisThread() {
  // ru_nvcsw counts how often a thread gave up the processor of its own accord, as it does when it
  // blocks. RUSAGE_THREAD leaves the other threads of the test out of it.
  rusage usage {};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// Does nothing, but has to be a real function: under SIG_IGN a signal would not interrupt the
// blocked call, and SIGUSR1's default action would end the process.
void IgnoreSignal(int) {}

TEST(NamedMutex, ATimedWaitSleepsUntilItsDeadline) {
  TempFolder dir;
  const std::string folder = dir / "objects";
  Child holder(HoldUntilGo(folder));
  ASSERT_TRUE(holder.AwaitReady());
  LinuxNamedObjects objects(folder);
  auto mine = objects.CreateNamedMutex(kMutexName, false);
  ASSERT_TRUE(mine.ok());

  // Trying again every few milliseconds would wake the thread dozens of times.
  const long before = VoluntarySwitchesOfThisThread();
  EXPECT_EQ(mine->mutex->Wait(300), MutexWaitResult::kTimeout);
  // Trying every 10 ms would cost about 30 switches in 300 ms. A limit of 6 allows for the few
  // blocks of a wait that really sleeps.
  EXPECT_LE(VoluntarySwitchesOfThisThread() - before, 6);
  holder.Go();
  EXPECT_EQ(holder.ExitCode(), 0);
}

TEST(NamedMutex, ATimedWaitEndsWhenTheOwnerReleasesNotWhenAnotherSignalArrives) {
  TempFolder dir;
  const std::string folder = dir / "objects";
  Child holder(HoldUntilGo(folder));
  ASSERT_TRUE(holder.AwaitReady());
  LinuxNamedObjects objects(folder);
  auto mine = objects.CreateNamedMutex(kMutexName, false);
  ASSERT_TRUE(mine.ok());

  // A handler without SA_RESTART: each of these signals ends the blocked lock call early.
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = IgnoreSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  // Taken here because inside the lambda pthread_self would name the disturber thread.
  const pthread_t waiter = pthread_self();
  // Five signals 20 ms apart arrive for about 100 ms before the holder is told to release.
  std::thread disturber([&] {
    for (int i = 0; i < 5; ++i) {
      pthread_kill(waiter, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    holder.Go();
  });
  // The deadline is a minute away, so kAcquired shows that the signals neither ended the wait nor
  // made it give up.
  EXPECT_EQ(mine->mutex->Wait(60000), MutexWaitResult::kAcquired);
  // Joined before the old action returns: a SIGUSR1 sent after that could meet the default action
  // and end the process.
  disturber.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(mine->mutex->IsOwned());
  EXPECT_EQ(holder.ExitCode(), 0);
}

TEST(NamedMutex, ATimedWaitOnAThreadThatBlocksAllSignalsEndsAndLeavesNoSignalBehind) {
  TempFolder dir;
  const std::string folder = dir / "objects";
  Child holder(HoldUntilGo(folder));
  ASSERT_TRUE(holder.AwaitReady());
  // A thread of its own, so that blocking signals does not change the mask of the thread that runs
  // the tests.
  std::thread waiter([&] {
    sigset_t all;
    sigfillset(&all);
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, &all, &before);
    // With no new mask given, this only reads the mask in force. It can differ from the one asked
    // for, since SIGKILL and SIGSTOP cannot be blocked, and the comparison below needs the real
    // one.
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    LinuxNamedObjects objects(folder);
    auto mine = objects.CreateNamedMutex(kMutexName, false);
    ASSERT_TRUE(mine.ok());
    // Three waits in a row, so that something left behind by one would also meet the next.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mine->mutex->Wait(30), MutexWaitResult::kTimeout);
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    for (int signal = 1; signal < NSIG; ++signal) {
      EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
    }
    sigset_t pending;
    sigemptyset(&pending);
    // A blocked signal is not delivered but stays pending, so one used to end a wait and not taken
    // back would show up here.
    sigpending(&pending);
    for (int signal = 1; signal < NSIG; ++signal) EXPECT_EQ(sigismember(&pending, signal), 0) << signal;
  });
  // The holder is sent on only after the thread has finished, as all three waits need the mutex to
  // be held.
  waiter.join();
  holder.Go();
  EXPECT_EQ(holder.ExitCode(), 0);
}

TEST(NamedMutex, AnOwnerKilledHardLeavesItAbandonedOnce) {
  TempFolder dir;
  const std::string folder = dir / "objects";
  Child owner([&](Child& self) {
    LinuxNamedObjects objects(folder);
    auto created = objects.CreateNamedMutex(kMutexName, true);
    if (!created.ok() || !created->mutex->IsOwned()) return 2;
    self.Ready();
    // Sleeps with the mutex still owned until SIGKILL comes; the return below it only satisfies
    // the function's type.
    pause();
    return 0;
  });
  ASSERT_TRUE(owner.AwaitReady());
  // Returns only when the owner is dead, so the mutex is already abandoned when it is opened
  // below.
  owner.KillHard();

  LinuxNamedObjects objects(folder);
  // Abandoned counts as existing: initial ownership is not granted, the wait reports it.
  auto start = objects.CreateNamedMutex(kMutexName, true);
  ASSERT_TRUE(start.ok());
  EXPECT_FALSE(start->created_new);
  EXPECT_FALSE(start->mutex->IsOwned());
  EXPECT_EQ(start->mutex->Wait(1000), MutexWaitResult::kAbandoned);
  EXPECT_TRUE(start->mutex->IsOwned());
  ASSERT_TRUE(start->mutex->Release().ok());
  EXPECT_EQ(start->mutex->Wait(0), MutexWaitResult::kAcquired);
  ASSERT_TRUE(start->mutex->Release().ok());
}

TEST(NamedMutex, ClosingWithoutReleaseAbandonsIt) {
  TempFolder dir;
  LinuxNamedObjects objects(dir / "objects");
  {
    // The handle ends with this block while it still owns the mutex. A mutex released before it
    // was closed would be new at the next creation; this one exists and is abandoned.
    auto created = objects.CreateNamedMutex(kMutexName, true);
    ASSERT_TRUE(created.ok() && created->mutex->IsOwned());
  }
  auto reopened = objects.CreateNamedMutex(kMutexName, false);
  ASSERT_TRUE(reopened.ok());
  EXPECT_FALSE(reopened->created_new);
  EXPECT_EQ(reopened->mutex->Wait(0), MutexWaitResult::kAbandoned);
}

TEST(NamedEvent, MustBeNewAndOpensOnlyWhenItExists) {
  TempFolder dir;
  LinuxNamedObjects objects(dir / "objects");
  EXPECT_EQ(objects.OpenNamedEvent("Local\\Ferrowyn.Recovery.1.2").error(), win::kFileNotFound);
  auto created = objects.CreateNamedEvent("Local\\Ferrowyn.Recovery.1.2");
  ASSERT_TRUE(created.ok());
  EXPECT_FALSE((*created)->IsSignalled());
  EXPECT_EQ(objects.CreateNamedEvent("Local\\Ferrowyn.Recovery.1.2").error(), win::kAlreadyExists);
  EXPECT_TRUE(objects.OpenNamedEvent("Local\\Ferrowyn.Recovery.1.2").ok());
  // A mutex's file is not an event.
  ASSERT_TRUE(objects.CreateNamedMutex("Local\\m", false).ok());
  // Mutexes and events differ in their file's ending. After the rename a file is found under the
  // event's name but is of the wrong kind, which gives kInvalidHandle and not kFileNotFound.
  ASSERT_EQ(rename((dir / "objects/m.mutex").c_str(), (dir / "objects/m.event").c_str()), 0);
  EXPECT_EQ(objects.OpenNamedEvent("Local\\m").error(), win::kInvalidHandle);

  // The event ends with its creator's handle, and its name can no longer be opened.
  created.value().reset();
  EXPECT_EQ(objects.OpenNamedEvent("Local\\Ferrowyn.Recovery.1.2").error(), win::kFileNotFound);
}

TEST(NamedEvent, SetInAnotherProcessWakesTheCreatorAndStaysSet) {
  TempFolder dir;
  const std::string folder = dir / "objects";
  LinuxNamedObjects objects(folder);
  auto created = objects.CreateNamedEvent("Local\\ready");
  ASSERT_TRUE(created.ok());
  // The reference is good only while created holds the event.
  NamedEvent& event = **created;

  Child setter([&](Child&) {
    LinuxNamedObjects theirs(folder);
    auto opened = theirs.OpenNamedEvent("Local\\ready");
    if (!opened.ok()) return 2;
    // Setting an event that is already set must succeed as well, hence the second call.
    return (*opened)->Set().ok() && (*opened)->Set().ok() ? 0 : 3;
  });
  // It does not matter whether the child sets the event before or during this wait, because the
  // signal stays.
  auto woke = WaitAny({&event}, 10000);
  ASSERT_TRUE(woke.ok()) << woke.error();
  EXPECT_EQ(*woke, 0u);
  EXPECT_EQ(setter.ExitCode(), 0);

  // Manual reset: every later wait sees it until Reset.
  EXPECT_TRUE(WaitAny({&event}, 0).ok());
  EXPECT_TRUE(event.IsSignalled());
  ASSERT_TRUE(event.Reset().ok());
  EXPECT_EQ(WaitAny({&event}, 0).error(), win::kWaitTimeout);
}

}  // namespace
}  // namespace ferrowyn
