/*
 * Drives SystemProxy through applying, restoring and recovering after failures, with fakes for the
 * registry, the journal file and the environment. Apply saves the user's three values in the
 * journal before it changes a setting; RecoverFromJournal puts them back, or leaves the settings
 * alone if they were changed meanwhile, and then deletes the journal. A second SystemProxy over
 * the same fakes plays a restarted process that knows only what is on disk. Failures are injected
 * by the running number of a mutating call, so the order and count of writes matter to these
 * tests.
 */
#include "native/engine/system_proxy.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "native/engine/proxy_journal_format.h"
#include "native/engine/tests/golden_file.h"
#include "native/engine/tests/native_path.h"
#include "native/engine/tests/proxy_test_store.h"
#include "native/platform/fakes/fake_durable_file.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/fakes/fake_user_settings_store.h"

namespace ferrowyn {
namespace {

using testing_support::Golden;
using testing_support::NativePath;

// Written out here instead of taken from SystemProxy, so StartsIdleWithDefaults notices if the
// default key changes.
constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Follows from LOCALAPPDATA being /local, which the fixture's constructor sets; the two have to
// change together.
const std::string kJournal = NativePath("/local/Ferrowyn/runtime/proxy.snapshot");
constexpr char kInvalid[] = "proxy_journal_invalid";

// The three values as the registry holds them.
struct Values {
  // An empty optional means that the value is absent, which differs from 0 and from an empty
  // string: a restore deletes the first and writes the others.
  std::optional<uint32_t> enable;
  std::optional<std::string> server;
  std::optional<std::string> url;
  // Compares texts exactly, including case, which the changed-case row of StillOursTable relies
  // on.
  bool operator==(const Values&) const = default;
};

// Lets a failed comparison print the values. Texts are quoted so that an empty one shows as "" and
// an absent one as -.
std::ostream& operator<<(std::ostream& os, const Values& v) {
  return os << "{enable=" << (v.enable ? std::to_string(*v.enable) : "-")
            << " server=" << (v.server ? "\"" + *v.server + "\"" : "-")
            << " url=" << (v.url ? "\"" + *v.url + "\"" : "-") << "}";
}

// What the registry holds after a successful Apply: proxy on, our address, and no
// automatic-configuration URL, since Apply removes the user's.
Values Ours(uint32_t port) { return Values{1u, AppliedProxyString(port), std::nullopt}; }

const Values kCorp{0u, "proxy.corp.example:8080", "http://wpad.corp.example/wpad.dat"};
const Values kNothing{};

class EngineSystemProxy : public ::testing::Test {
 protected:
  // Runs after proxy_ has been constructed, which works because the journal path is looked up
  // later, when it is needed.
  EngineSystemProxy() { env_.SetVariable("LOCALAPPDATA", NativePath("/local")); }

  // Only adds or overwrites. A value that is absent in v stays in the store if it was there
  // before. Seeding does not count as a mutating call, so the counts below cover the writes of
  // SystemProxy alone.
  void Seed(const Values& v) {
    if (v.enable) store_.SeedDword(kKey, "ProxyEnable", *v.enable);
    if (v.server) store_.SeedString(kKey, "ProxyServer", *v.server);
    if (v.url) store_.SeedString(kKey, "AutoConfigURL", *v.url);
  }

  Values Current() {
    return Values{store_.ReadDword(kKey, "ProxyEnable"), store_.ReadString(kKey, "ProxyServer"),
                  store_.ReadString(kKey, "AutoConfigURL")};
  }

  // The user's values as a fresh process would read them from the journal on disk.
  std::optional<Values> JournalValues() {
    std::optional<std::string> bytes = files_.File(kJournal);
    // A missing file and a record that does not parse both give nullopt, so a comparison with
    // expected values fails in either case.
    if (!bytes) return std::nullopt;
    std::optional<ProxyJournalRecord> record = ParseProxyJournal(*bytes);
    if (!record) return std::nullopt;
    const ProxySnapshot& s = record->snapshot;
    return Values{
        s.has_proxy_enable ? std::optional<uint32_t>(s.proxy_enable) : std::nullopt,
        s.has_proxy_server ? std::optional<std::string>(s.proxy_server) : std::nullopt,
        s.has_auto_config_url ? std::optional<std::string>(s.auto_config_url) : std::nullopt};
  }

  // Used for many table rows, and a failure is reported at these lines, so the callers'
  // SCOPED_TRACE is what names the row.
  static void ExpectError(const ProxyResult& r, const char* code, const char* message) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, code);
    EXPECT_EQ(r.message, message);
  }

  // gtest builds a new fixture for each test, so the backing store is requested anew each time; a
  // real one then has its three proxy values deleted again. The fakes come before proxy_ because
  // it is constructed from them.
  FakeUserSettingsStore store_{testing_support::ProxyTestBackingStore()};
  FakeDurableFile files_;
  FakeProcessEnv env_;
  SystemProxy proxy_{store_, files_, env_};
};

TEST_F(EngineSystemProxy, StartsIdleWithDefaults) {
  EXPECT_FALSE(proxy_.snapshot().has_value());
  EXPECT_EQ(proxy_.applied(), "");
  EXPECT_EQ(proxy_.port(), 7897u);
  EXPECT_EQ(proxy_.key_path(), kKey);
  EXPECT_EQ(proxy_.ProxyJournalPath(), kJournal);
  // A result that nobody has filled in must not read as success.
  ProxyResult fresh;
  EXPECT_FALSE(fresh.ok);
}

TEST_F(EngineSystemProxy, ApplyWritesJournalThenSettingsAndRestorePutsThemBack) {
  Seed(kCorp);
  // Belongs to the same key but is not one of the three managed values, so neither step may touch
  // it.
  store_.SeedString(kKey, "ProxyOverride", "<local>");
  ASSERT_TRUE(proxy_.Apply(7890).ok);
  EXPECT_EQ(files_.File(kJournal), Golden("proxy_with_originals.snapshot"));
  EXPECT_EQ(Current(), Ours(7890));
  EXPECT_EQ(proxy_.applied(), AppliedProxyString(7890));
  EXPECT_EQ(proxy_.port(), 7890u);
  // One notice for the whole Apply, not one for each of its writes; the restore below adds a
  // single one more.
  EXPECT_EQ(store_.SettingsChangedCount(), 1u);

  ASSERT_TRUE(proxy_.RecoverFromJournal().ok);
  EXPECT_EQ(Current(), kCorp);
  EXPECT_EQ(store_.ReadString(kKey, "ProxyOverride"), "<local>") << "other values stay";
  EXPECT_FALSE(files_.File(kJournal).has_value());
  EXPECT_FALSE(proxy_.snapshot().has_value());
  EXPECT_EQ(proxy_.applied(), "");
  // A restore clears the applied string and the saved values but keeps the last port.
  EXPECT_EQ(proxy_.port(), 7890u);
  EXPECT_EQ(store_.SettingsChangedCount(), 2u);
}

TEST_F(EngineSystemProxy, AbsentValuesAreDeletedAndEmptyOnesKept) {
  store_.SeedString(kKey, "ProxyEnable", "1");  // wrong type: counts as absent
  store_.SeedString(kKey, "ProxyServer", "");   // present and empty
  ASSERT_TRUE(proxy_.Apply(17997).ok);
  // The journal already makes the distinction: the ProxyEnable of the wrong type is recorded as
  // absent, the empty server as present. Restore acts on that record.
  EXPECT_EQ(JournalValues(), (Values{std::nullopt, "", std::nullopt}));
  ASSERT_TRUE(proxy_.Restore().ok);
  EXPECT_FALSE(store_.Contains(kKey, "ProxyEnable")) << "deleted, not set to 0";
  EXPECT_EQ(store_.ReadString(kKey, "ProxyServer"), "");
  EXPECT_FALSE(store_.Contains(kKey, "AutoConfigURL"));
}

// Uses the same golden files as the journal format tests, which ties the bytes Apply puts on disk
// to the format checked there.
TEST_F(EngineSystemProxy, JournalGoldenWithoutOriginalsAndWithQuotes) {
  ASSERT_TRUE(proxy_.Apply(17997).ok);
  EXPECT_EQ(files_.File(kJournal), Golden("proxy_without_originals.snapshot"));
  ASSERT_TRUE(proxy_.Restore().ok);
  EXPECT_EQ(Current(), kNothing);

  const Values quoted{1u, "say \"hi\" \\\\srv\\path\\", std::nullopt};
  Seed(quoted);
  ASSERT_TRUE(proxy_.Apply(65535).ok);
  EXPECT_EQ(files_.File(kJournal), Golden("proxy_quotes_backslashes.snapshot"));
  // A fresh process puts the exact text back from the journal.
  SystemProxy next_process(store_, files_, env_);
  ASSERT_TRUE(next_process.RecoverFromJournal().ok);
  EXPECT_EQ(Current(), quoted);
}

// By the second Apply the registry holds our own address for port 7890. Saving that as the
// original would lose the user's proxy for good, so the first snapshot is carried over and only
// the port and the applied string change.
TEST_F(EngineSystemProxy, SecondApplyKeepsTheFirstOriginals) {
  Seed(kCorp);
  ASSERT_TRUE(proxy_.Apply(7890).ok);
  ASSERT_TRUE(proxy_.Apply(17997).ok);
  std::optional<ProxyJournalRecord> record = ParseProxyJournal(*files_.File(kJournal));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->port, 17997u);
  EXPECT_EQ(JournalValues(), kCorp);
  EXPECT_EQ(Current(), Ours(17997));
  ASSERT_TRUE(proxy_.RecoverFromJournal().ok);
  EXPECT_EQ(Current(), kCorp);
}

// What a replay does after the user (or another program) touched the settings while connected.
TEST_F(EngineSystemProxy, StillOursTable) {
  struct Case {
    const char* change;
    Values after_change;
    Values after_replay;
    // A fresh process cannot tell a change back to the user's own value from a write that a
    // crash cut short, and restores; nothing of the user's is lost either way.
    std::optional<Values> after_fresh_replay = std::nullopt;
  };
  const Values ours = Ours(17997);
  // Only the switched-off row differs for a fresh process. There ProxyEnable is 0, the saved
  // value, while the server is ours and the URL is absent as Apply leaves it, so each value is
  // either ours or saved and it looks like a write cut short. In the other changed rows one value
  // is neither: a missing ProxyEnable, for example, is not our 1 and not the saved 0, so it must
  // come from outside.
  const std::vector<Case> cases = {
      {"left alone: restored", ours, kCorp},
      {"proxy switched off: user's settings stay", Values{0u, ours.server, std::nullopt},
       Values{0u, ours.server, std::nullopt}, kCorp},
      {"ProxyEnable removed: stays", Values{std::nullopt, ours.server, std::nullopt},
       Values{std::nullopt, ours.server, std::nullopt}},
      {"server changed: stays", Values{1u, "other:3128", std::nullopt},
       Values{1u, "other:3128", std::nullopt}},
      {"server case changed: stays",
       Values{1u, "HTTP=127.0.0.1:17997;https=127.0.0.1:17997", std::nullopt},
       Values{1u, "HTTP=127.0.0.1:17997;https=127.0.0.1:17997", std::nullopt}},
      {"automatic-configuration URL added: stays", Values{1u, ours.server, "http://pac/x.pac"},
       Values{1u, ours.server, "http://pac/x.pac"}},
  };
  // Deletes before it seeds, unlike the fixture's Seed, so that a value absent in v really is
  // gone, such as the corporate URL or a removed ProxyEnable.
  auto seed = [](FakeUserSettingsStore& store, const Values& v) {
    store.DeleteValue(kKey, "ProxyEnable");
    store.DeleteValue(kKey, "ProxyServer");
    store.DeleteValue(kKey, "AutoConfigURL");
    if (v.enable) store.SeedDword(kKey, "ProxyEnable", *v.enable);
    if (v.server) store.SeedString(kKey, "ProxyServer", *v.server);
    if (v.url) store.SeedString(kKey, "AutoConfigURL", *v.url);
  };
  for (const Case& c : cases) {
    // The engine's own object and a fresh process (reading the journal).
    for (bool fresh_process : {false, true}) {
      SCOPED_TRACE(std::string(c.change) + (fresh_process ? ", fresh process" : ", same object"));
      FakeUserSettingsStore store;
      FakeDurableFile files;
      seed(store, kCorp);
      SystemProxy applier(store, files, env_);
      ASSERT_TRUE(applier.Apply(17997).ok);
      seed(store, c.after_change);

      SystemProxy fresh(store, files, env_);
      // The object that applied still holds its state in memory, while the fresh one has only the
      // journal to go by.
      SystemProxy& replayer = fresh_process ? fresh : applier;
      ASSERT_TRUE(replayer.RecoverFromJournal().ok);
      Values now{store.ReadDword(kKey, "ProxyEnable"), store.ReadString(kKey, "ProxyServer"),
                 store.ReadString(kKey, "AutoConfigURL")};
      // A row without its own result for a fresh process expects the same outcome from both.
      EXPECT_EQ(now,
                fresh_process ? c.after_fresh_replay.value_or(c.after_replay) : c.after_replay);
      EXPECT_FALSE(files.File(kJournal).has_value()) << "the journal is dropped either way";
      EXPECT_FALSE(replayer.snapshot().has_value());
      EXPECT_EQ(replayer.applied(), "");
    }
  }
}

// Having nothing to recover is a success, and it must not send a change notice either.
TEST_F(EngineSystemProxy, NoJournalTouchesNothing) {
  Seed(kCorp);
  ProxyResult r = proxy_.RecoverFromJournal();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(store_.MutatingCalls(), 0u);
  EXPECT_EQ(files_.MutatingCalls(), 0u);
  EXPECT_EQ(Current(), kCorp);
  EXPECT_EQ(store_.SettingsChangedCount(), 0u);
}

TEST_F(EngineSystemProxy, InvalidJournalsAreReportedAndKept) {
  const std::string applied = "\"http=127.0.0.1:17997;https=127.0.0.1:17997\"";
  // The valid record that the rows below spoil, each in its own way.
  const std::string good = "2\r\n17997\r\n0 0\r\n1 \"corp:8080\"\r\n0 \"\"\r\n" + applied + "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The rows for port 0 and port 65536 also change the applied string to match, so that the range
  // check has to reject them and not the comparison of the two ports. The oversize row is one byte
  // over the limit that the format tests accept. The row for version 1 fails because that version
  // implies port 7897 while its applied string names 17997.
  const std::vector<Case> cases = {
      {"oversize", good + std::string(kMaxProxyJournalBytes + 1 - good.size(), ' ')},
      {"byte-order mark", "\xEF\xBB\xBF" + good},
      {"flag 2", "2\r\n17997\r\n2 0\r\n1 \"corp:8080\"\r\n0 \"\"\r\n" + applied + "\r\n"},
      {"flag 01", "2\r\n17997\r\n0 0\r\n01 \"corp:8080\"\r\n0 \"\"\r\n" + applied + "\r\n"},
      {"version 3", "3\r\n17997\r\n0 0\r\n1 \"corp:8080\"\r\n0 \"\"\r\n" + applied + "\r\n"},
      {"version 0", "0\r\n0 0\r\n1 \"corp:8080\"\r\n0 \"\"\r\n" + applied + "\r\n"},
      {"port 0", "2\r\n0\r\n0 0\r\n0 \"\"\r\n0 \"\"\r\n\"http=127.0.0.1:0;https=127.0.0.1:0\"\r\n"},
      {"port 65536",
       "2\r\n65536\r\n0 0\r\n0 \"\"\r\n0 \"\"\r\n"
       "\"http=127.0.0.1:65536;https=127.0.0.1:65536\"\r\n"},
      {"port not a number", "2\r\nx\r\n0 0\r\n0 \"\"\r\n0 \"\"\r\n" + applied + "\r\n"},
      {"negative ProxyEnable", "2\r\n17997\r\n1 -1\r\n0 \"\"\r\n0 \"\"\r\n" + applied + "\r\n"},
      {"unclosed quote", "2\r\n17997\r\n0 0\r\n1 \"corp:8080\r\n0 \"\"\r\n" + applied},
      {"unclosed applied quote", "2\r\n17997\r\n0 0\r\n0 \"\"\r\n0 \"\"\r\n\"http=127.0.0.1"},
      {"applied names another port",
       "2\r\n17997\r\n0 0\r\n0 \"\"\r\n0 \"\"\r\n\"http=127.0.0.1:7897;https=127.0.0.1:7897\"\r\n"},
      {"version 1 with another port", "1\r\n0 0\r\n0 \"\"\r\n0 \"\"\r\n" + applied + "\r\n"},
      {"fields missing", "2\r\n17997\r\n0 0\r\n"},
      {"empty file", ""},
      {"not UTF-8", "2\r\n17997\r\n0 0\r\n1 \"\xff\"\r\n0 \"\"\r\n" + applied + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUserSettingsStore store;
    FakeDurableFile files;
    // The registry holds our settings for port 17997, so a replay that wrongly trusted the record
    // would have something to restore and would show up in the call count.
    store.SeedDword(kKey, "ProxyEnable", 1);
    store.SeedString(kKey, "ProxyServer", "http=127.0.0.1:17997;https=127.0.0.1:17997");
    files.SetFile(kJournal, c.bytes);
    SystemProxy proxy(store, files, env_);
    // The second round shows that the first neither removed the record nor remembered it as dealt
    // with.
    for (int replay = 0; replay < 2; ++replay) {
      ExpectError(proxy.RecoverFromJournal(), kInvalid, "Proxy recovery record is invalid.");
    }
    EXPECT_EQ(files.File(kJournal), c.bytes) << "kept for the user to remove";
    EXPECT_EQ(files.MutatingCalls(), 0u);
    EXPECT_EQ(store.MutatingCalls(), 0u) << "the registry stays unchanged";
    EXPECT_FALSE(proxy.snapshot().has_value());
  }
  // The unmodified record is accepted, so the table tests the checks and not the fixture.
  files_.SetFile(kJournal, good);
  // A restore only happens while the settings are still ours, so they are put in place first.
  Seed(Ours(17997));
  ASSERT_TRUE(proxy_.RecoverFromJournal().ok);
  // The flags in the record are 0, 1 and 0: only the server comes back and the other two values
  // are deleted.
  EXPECT_EQ(Current(), (Values{std::nullopt, "corp:8080", std::nullopt}));
}

// The text itself is a valid record, so the error comes from the failed read alone. A file that
// exists but cannot be read is reported as invalid and kept.
TEST_F(EngineSystemProxy, UnreadableJournal) {
  files_.SetFile(kJournal, "2 7897 0 0 0 \"\" 0 \"\" \"http=127.0.0.1:7897;https=127.0.0.1:7897\"");
  files_.FailReads(win::kAccessDenied);
  ExpectError(proxy_.RecoverFromJournal(), kInvalid, "Proxy recovery record is invalid.");
  EXPECT_TRUE(files_.File(kJournal).has_value());

  // With the same read failure but no file in place, the error says that reading failed and does
  // not call the record invalid.
  FakeDurableFile nothing_there;
  nothing_there.FailReads(win::kAccessDenied);
  SystemProxy proxy(store_, nothing_there, env_);
  ExpectError(proxy.RecoverFromJournal(), "proxy_journal_failed",
              "Unable to read proxy recovery record.");
}

// The journal path is stricter than ProgramFolders: it has no fallback to the program's folder
// when LOCALAPPDATA is unset or empty, and a value of 260 characters is refused, where the folder
// tests accept 401.
TEST_F(EngineSystemProxy, JournalPathUnavailable) {
  Seed(kCorp);
  for (std::optional<std::string> local :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>(NativePath("/") + std::string(259, 'l'))}) {
    if (local) {
      env_.SetVariable("LOCALAPPDATA", *local);
    } else {
      env_.UnsetVariable("LOCALAPPDATA");
    }
    SystemProxy proxy(store_, files_, env_);
    EXPECT_EQ(proxy.ProxyJournalPath(), "");
    ExpectError(proxy.Apply(17997), "proxy_journal_failed",
                "Proxy recovery storage is unavailable.");
    ExpectError(proxy.RecoverFromJournal(), "proxy_journal_failed",
                "Recovery storage is unavailable.");
  }
  EXPECT_EQ(store_.MutatingCalls(), 0u) << "no setting changes before the journal exists";
  EXPECT_EQ(Current(), kCorp);

  std::string long_folder(259, 'l');  // NativePath("/") and 258 letters
  long_folder[0] = '/';
  env_.SetVariable("LOCALAPPDATA", long_folder);
  SystemProxy fits(store_, files_, env_);
  // The limit applies to the variable and not to the finished path: 259 characters pass, although
  // the 32 appended ones bring the journal path to 291.
  EXPECT_EQ(fits.ProxyJournalPath(), long_folder + NativePath("/Ferrowyn/runtime/proxy.snapshot"));
}

TEST_F(EngineSystemProxy, ApplyRefusals) {
  Seed(kCorp);
  // Values just outside 1 to 65535 and a negative one; the upper end itself is applied in the
  // golden file test above.
  for (int32_t port : {0, -5, 65536}) {
    ExpectError(proxy_.Apply(port), "invalid_proxy_port", "Invalid local proxy port.");
  }
  // Access to the key is checked before the journal is written, so a refusal leaves no file
  // behind.
  store_.SetCanOpen(false);
  ExpectError(proxy_.Apply(17997), "proxy_access_denied",
              "Unable to read and update user proxy settings.");
  EXPECT_FALSE(proxy_.snapshot().has_value());
  EXPECT_EQ(files_.MutatingCalls(), 0u);
  // Current reads through the same store, so it has to be opened again first.
  store_.SetCanOpen(true);
  EXPECT_EQ(Current(), kCorp);
}

TEST_F(EngineSystemProxy, JournalWriteFailuresChangeNoSetting) {
  struct Case {
    uint64_t failing_call;  // 1: creating the folder, 2: writing the journal
    const char* message;
  };
  for (const Case& c : {Case{1, "Unable to create recovery directory."},
                        Case{2, "Unable to persist proxy recovery record."}}) {
    SCOPED_TRACE(c.message);
    FakeUserSettingsStore store;
    FakeDurableFile files;
    SystemProxy proxy(store, files, env_);
    files.FailMutatingCall(c.failing_call, win::kDiskFull);
    ExpectError(proxy.Apply(17997), "proxy_journal_failed", c.message);
    // The journal comes first: until the user's values are on disk, no setting may change.
    EXPECT_EQ(store.MutatingCalls(), 0u);
    EXPECT_FALSE(files.File(kJournal).has_value());
    EXPECT_FALSE(proxy.snapshot().has_value());
    EXPECT_EQ(proxy.applied(), "");
  }
}

// A second apply whose journal write fails must not forget what the first one did.
TEST_F(EngineSystemProxy, FailedJournalRewriteKeepsTheEarlierApply) {
  Seed(kCorp);
  ASSERT_TRUE(proxy_.Apply(7890).ok);
  // Apply creates the folder again each time, so the next call is that one and the second is the
  // journal write, which is the one to fail.
  files_.FailMutatingCall(files_.MutatingCalls() + 2, win::kDiskFull);
  ExpectError(proxy_.Apply(17997), "proxy_journal_failed",
              "Unable to persist proxy recovery record.");
  // Port, applied string and registry must all still describe the first Apply, or the recovery
  // below would not recognise the settings as its own.
  EXPECT_EQ(proxy_.port(), 7890u);
  EXPECT_EQ(proxy_.applied(), AppliedProxyString(7890));
  EXPECT_EQ(Current(), Ours(7890));
  ASSERT_TRUE(proxy_.RecoverFromJournal().ok);
  EXPECT_EQ(Current(), kCorp);
}

// Each single failing setting write of an apply: the user's values end up back in the registry
// and the journal is gone.
TEST_F(EngineSystemProxy, EverySingleFailedApplyWriteIsRolledBack) {
  constexpr uint64_t kApplyWrites = 3;
  // With kCorp the rollback has values to write back, with kNothing it has to delete what Apply
  // added.
  for (const Values& original : {kCorp, kNothing}) {
    for (uint64_t k = 1; k <= kApplyWrites; ++k) {
      SCOPED_TRACE("write " + std::to_string(k));
      FakeUserSettingsStore store;
      FakeDurableFile files;
      if (original.enable) store.SeedDword(kKey, "ProxyEnable", *original.enable);
      if (original.server) store.SeedString(kKey, "ProxyServer", *original.server);
      if (original.url) store.SeedString(kKey, "AutoConfigURL", *original.url);
      SystemProxy proxy(store, files, env_);
      // Fails this one call only, so the writes of the rollback that follows succeed.
      store.FailMutatingCall(k);
      ExpectError(proxy.Apply(17997), "proxy_apply_failed", "Unable to apply Windows proxy.");
      Values now{store.ReadDword(kKey, "ProxyEnable"), store.ReadString(kKey, "ProxyServer"),
                 store.ReadString(kKey, "AutoConfigURL")};
      EXPECT_EQ(now, original);
      EXPECT_FALSE(files.File(kJournal).has_value());
      EXPECT_FALSE(proxy.snapshot().has_value());
    }
  }
  // Without a failure an apply makes exactly that many writes.
  ASSERT_TRUE(proxy_.Apply(17997).ok);
  // Guards the loop above: if Apply gained another write, this would fail until kApplyWrites
  // covers it. The URL was absent here, so deleting an absent value counts as a write too.
  EXPECT_EQ(store_.MutatingCalls(), kApplyWrites);
}

// A failing apply write followed by a failing write of the rollback (every pair), and a failing
// write of a plain restore (every k): the user's values stay in the journal, and the next replay
// of the same object, or of a fresh process, finishes the restore.
TEST_F(EngineSystemProxy, FailedRestoresLeaveTheValuesRecoverable) {
  struct Scenario {
    uint64_t apply_failure;    // 0: the apply succeeds
    uint64_t restore_failure;  // which write of the restore fails
    bool fresh_process;
  };
  std::vector<Scenario> scenarios;
  for (bool fresh : {false, true}) {
    // For each kind of process, three failing restore writes are paired with a successful apply
    // and with three failing ones, which makes 24 scenarios, run for three sets of originals.
    for (uint64_t r = 1; r <= 3; ++r) {
      scenarios.push_back({0, r, fresh});
      for (uint64_t a = 1; a <= 3; ++a) scenarios.push_back({a, r, fresh});
    }
  }
  // In the third set ProxyEnable and the absent URL equal what Apply writes, so the server alone
  // tells the user's settings from ours.
  for (const Values& original : {kCorp, kNothing, Values{1u, "corp:1", std::nullopt}}) {
    for (const Scenario& s : scenarios) {
      SCOPED_TRACE(::testing::Message()
                   << original << " apply " << s.apply_failure << " restore " << s.restore_failure
                   << (s.fresh_process ? " fresh" : " same"));
      FakeUserSettingsStore store;
      FakeDurableFile files;
      if (original.enable) store.SeedDword(kKey, "ProxyEnable", *original.enable);
      if (original.server) store.SeedString(kKey, "ProxyServer", *original.server);
      if (original.url) store.SeedString(kKey, "AutoConfigURL", *original.url);
      auto now = [&] {
        return Values{store.ReadDword(kKey, "ProxyEnable"), store.ReadString(kKey, "ProxyServer"),
                      store.ReadString(kKey, "AutoConfigURL")};
      };
      SystemProxy proxy(store, files, env_);

      if (s.apply_failure == 0) {
        ASSERT_TRUE(proxy.Apply(17997).ok);
        // Calls are numbered from the creation of the store: after the three writes of Apply,
        // restore_failure 1 means call 4.
        store.FailMutatingCall(store.MutatingCalls() + s.restore_failure);
        ExpectError(proxy.RecoverFromJournal(), "proxy_restore_failed",
                    "Unable to restore Windows proxy.");
      } else {
        store.FailMutatingCall(s.apply_failure);
        // Apply stops at its first failing write and the rollback starts with the next call. With
        // apply_failure 2 and restore_failure 1, call 2 breaks the apply and call 3 the first
        // write of the rollback.
        store.FailMutatingCall(s.apply_failure + s.restore_failure);
        // The code is that of the restore and not of the apply, because the user's values are not
        // back yet.
        ExpectError(proxy.Apply(17997), "proxy_restore_failed", "Unable to restore Windows proxy.");
      }
      ASSERT_TRUE(files.File(kJournal).has_value());
      std::optional<ProxyJournalRecord> record = ParseProxyJournal(*files.File(kJournal));
      ASSERT_TRUE(record.has_value());
      Values journal{
          record->snapshot.has_proxy_enable ? std::optional(record->snapshot.proxy_enable)
                                            : std::nullopt,
          record->snapshot.has_proxy_server ? std::optional(record->snapshot.proxy_server)
                                            : std::nullopt,
          record->snapshot.has_auto_config_url ? std::optional(record->snapshot.auto_config_url)
                                               : std::nullopt};
      EXPECT_EQ(journal, original) << "the user's values are in the journal";
      // The object keeps the saved values as well, which lets the same process try again.
      EXPECT_TRUE(proxy.snapshot().has_value());

      if (s.fresh_process) {
        // The process ended after the failure; the next one decides from the journal alone, and
        // a registry holding only our values and the saved ones is a half-done write, not a
        // change by the user.
        SystemProxy next(store, files, env_);
        ASSERT_TRUE(next.RecoverFromJournal().ok);
      } else {
        ASSERT_TRUE(proxy.RecoverFromJournal().ok);
      }
      EXPECT_EQ(now(), original);
      EXPECT_FALSE(files.File(kJournal).has_value());
    }
  }
}

TEST_F(EngineSystemProxy, JournalDeletionFailures) {
  Seed(kCorp);
  // After a restore: the settings are back, the saved values stay held until the file is gone.
  ASSERT_TRUE(proxy_.Apply(17997).ok);
  // The next change to a file after Apply is the deletion of the journal; the registry writes go
  // through and only the clean-up fails.
  files_.FailMutatingCall(files_.MutatingCalls() + 1, win::kAccessDenied);
  ExpectError(proxy_.RecoverFromJournal(), "proxy_journal_failed",
              "Unable to clear proxy recovery record.");
  EXPECT_EQ(Current(), kCorp);
  EXPECT_TRUE(proxy_.snapshot().has_value());
  // The registry already holds the user's values and no longer ours, yet the replay has to
  // succeed, leave them as they are and finish the deletion.
  ASSERT_TRUE(proxy_.RecoverFromJournal().ok);
  EXPECT_EQ(Current(), kCorp);
  EXPECT_FALSE(files_.File(kJournal).has_value());
  EXPECT_FALSE(proxy_.snapshot().has_value());

  // After a discard: the user's settings stay either way.
  ASSERT_TRUE(proxy_.Apply(17997).ok);
  // Switching the proxy off after Apply makes the settings the user's own, so this object drops
  // its record instead of restoring.
  store_.SeedDword(kKey, "ProxyEnable", 0);
  files_.FailMutatingCall(files_.MutatingCalls() + 1, win::kAccessDenied);
  ExpectError(proxy_.RecoverFromJournal(), "proxy_journal_failed",
              "Unable to clear proxy recovery record.");
  EXPECT_TRUE(proxy_.snapshot().has_value());
  ASSERT_TRUE(proxy_.RecoverFromJournal().ok);
  // Nothing was written back: our server text remains and the corporate URL stays absent, even
  // though the saved values were held until the second attempt.
  EXPECT_EQ(Current(), (Values{0u, AppliedProxyString(17997), std::nullopt}));
  EXPECT_FALSE(files_.File(kJournal).has_value());
}

// Another key is applied and restored in the same way but without a notice, so the count stays at
// 0 through both halves of the test.
TEST_F(EngineSystemProxy, ChangeNoticesOnlyForTheInternetSettingsKey) {
  SystemProxy other_key(store_, files_, env_, "Software\\Ferrowyn\\Test");
  ASSERT_TRUE(other_key.Apply(17997).ok);
  EXPECT_EQ(store_.ReadString("Software\\Ferrowyn\\Test", "ProxyServer"),
            AppliedProxyString(17997));
  ASSERT_TRUE(other_key.RecoverFromJournal().ok);
  EXPECT_EQ(store_.SettingsChangedCount(), 0u);

  // The key is compared as exact text, so a spelling that differs only in case gets no notice.
  SystemProxy lower_case(store_, files_, env_,
                         "software\\microsoft\\windows\\currentversion\\internet settings");
  ASSERT_TRUE(lower_case.Apply(17997).ok);
  EXPECT_EQ(store_.SettingsChangedCount(), 0u);
}

}  // namespace
}  // namespace ferrowyn
