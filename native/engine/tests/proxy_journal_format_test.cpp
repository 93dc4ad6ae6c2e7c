/*
 * Pins down the text of the proxy journal in both directions: FormatProxyJournal must match golden
 * files byte for byte, and ParseProxyJournal must read them back to the same record. The parser
 * accepts more than the formatter writes, such as other white space, unquoted texts and version 1,
 * and those forms are covered on their own. Records are built through Record, which keeps the
 * applied string in step with the port.
 */
#include "native/engine/proxy_journal_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/engine/tests/golden_file.h"

namespace ferrowyn {
namespace {

using testing_support::Golden;

ProxyJournalRecord Record(uint32_t port, ProxySnapshot snapshot) {
  return ProxyJournalRecord{port, std::move(snapshot), AppliedProxyString(port)};
}

// ProxyEnable is present with the value 0, which the journal has to keep apart from a value that
// is absent.
ProxySnapshot CorpSnapshot() {
  ProxySnapshot s;
  s.has_proxy_enable = true;
  s.proxy_enable = 0;
  s.has_proxy_server = true;
  s.proxy_server = "proxy.corp.example:8080";
  s.has_auto_config_url = true;
  s.auto_config_url = "http://wpad.corp.example/wpad.dat";
  return s;
}

ProxySnapshot QuotedSnapshot() {
  ProxySnapshot s;
  s.has_proxy_enable = true;
  s.proxy_enable = 1;
  s.has_proxy_server = true;
  s.proxy_server = "say \"hi\" \\\\srv\\path\\";
  return s;
}

// The text must not be longer than size: the subtraction is unsigned and would wrap round to a
// huge count.
std::string PaddedTo(const std::string& text, size_t size) {
  return text + std::string(size - text.size(), ' ');
}

TEST(EngineProxyJournal, AppliedString) {
  EXPECT_EQ(AppliedProxyString(17997), "http=127.0.0.1:17997;https=127.0.0.1:17997");
}

TEST(EngineProxyJournal, FormatMatchesGoldenAndReadsBack) {
  struct Case {
    const char* golden;
    ProxyJournalRecord record;
  };
  const Case cases[] = {
      {"proxy_without_originals.snapshot", Record(17997, ProxySnapshot{})},
      {"proxy_with_originals.snapshot", Record(7890, CorpSnapshot())},
      {"proxy_quotes_backslashes.snapshot", Record(65535, QuotedSnapshot())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string golden = Golden(c.golden);
    EXPECT_EQ(FormatProxyJournal(c.record), golden);
    std::optional<ProxyJournalRecord> read = ParseProxyJournal(golden);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->port, c.record.port);
    EXPECT_EQ(read->snapshot, c.record.snapshot);
    EXPECT_EQ(read->applied, c.record.applied);
  }
}

// Each \n is written as \r\n and turned back on reading, so an existing \r\n becomes \r\r\n in the
// file and returns as \r\n. A lone \r is left as it is.
TEST(EngineProxyJournal, LineFeedsInsideTextsSurviveTextMode) {
  ProxySnapshot s;
  s.has_proxy_server = true;
  s.proxy_server = "a\nb\r\nc\rd";
  const std::string file = FormatProxyJournal(Record(1, s));
  EXPECT_NE(file.find("\"a\r\nb\r\r\nc\rd\""), std::string::npos);
  std::optional<ProxyJournalRecord> read = ParseProxyJournal(file);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->snapshot.proxy_server, "a\nb\r\nc\rd");
}

TEST(EngineProxyJournal, AcceptedForms) {
  // Version 1 has no port field and stands for port 7897, so its applied string must name that
  // port.
  const std::string applied7897 = "\"http=127.0.0.1:7897;https=127.0.0.1:7897\"";
  const std::string minimal = "2 7897 0 0 0 \"\" 0 \"\" " + applied7897;
  struct Case {
    const char* name;
    std::string text;
    uint32_t port;
  };
  const std::vector<Case> cases = {
      {"version 1 without port line", "1\r\n0 0\r\n0 \"\"\r\n0 \"\"\r\n" + applied7897 + "\r\n",
       7897},
      {"one line, single spaces",
       "2 17997 1 1 1 \"x\" 0 \"\" \"http=127.0.0.1:17997;https=127.0.0.1:17997\"", 17997},
      {"LF only and tabs",
       "2\n80\n0\t0\n0 \"\"\n0 \"\"\n\"http=127.0.0.1:80;https=127.0.0.1:80\"\n", 80},
      {"anything after the sixth field is ignored",
       "2\r\n7897\r\n0 0\r\n0 \"\"\r\n0 \"\"\r\n" + applied7897 + "\r\ngarbage \"unclosed", 7897},
      {"bare texts", "2 7897 0 0 0 x 0 y http=127.0.0.1:7897;https=127.0.0.1:7897", 7897},
      {"padded to the size limit", PaddedTo(minimal, kMaxProxyJournalBytes), 7897},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ProxyJournalRecord> read = ParseProxyJournal(c.text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->port, c.port);
    EXPECT_EQ(read->applied, AppliedProxyString(c.port));
  }
  // Shows that the padded case sits exactly on the limit; a journal of that size is still
  // accepted.
  EXPECT_EQ(cases.back().text.size(), kMaxProxyJournalBytes);
  // The bare texts in the table have flag 0. With flag 1 the unquoted x must arrive as the server
  // value.
  EXPECT_EQ(ParseProxyJournal("2 7897 0 0 1 x 0 y " + applied7897)->snapshot.proxy_server, "x");
}

}  // namespace
}  // namespace ferrowyn
