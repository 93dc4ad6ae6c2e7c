// The adapter walk and the adapter list's buffer, over lists and answers of the test's own:
// Wine's adapter list cannot be given a second adapter of one name, or a down one.
#include "native/platform/win32/adapter_list_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ferrowyn {
namespace {

// One row of a made-up adapter list. ipv6_index stays 0 unless a case gives it, so a row with
// three values has no IPv6 index.
struct Adapter {
  std::wstring name;
  IF_OPER_STATUS status;
  uint32_t index;
  uint32_t ipv6_index = 0;
};

// The adapters linked as GetAdaptersAddresses links them; nullptr when there are none.
class AdapterChain {
 public:
  // rows_ gets its full size here and never grows, so the addresses stored in Next stay valid as
  // long as the chain does.
  explicit AdapterChain(std::vector<Adapter> adapters)
      : adapters_(std::move(adapters)), rows_(adapters_.size()) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      // Points into the string held by adapters_, not into a copy, so the names must stay
      // unchanged while the rows are in use.
      rows_[i].FriendlyName = adapters_[i].name.data();
      rows_[i].OperStatus = adapters_[i].status;
      rows_[i].IfIndex = adapters_[i].index;
      rows_[i].Ipv6IfIndex = adapters_[i].ipv6_index;
      // The last row ends the walk with nullptr. With three rows, row 0 points to row 1, row 1 to
      // row 2, and row 2 to nothing.
      rows_[i].Next = i + 1 < rows_.size() ? &rows_[i + 1] : nullptr;
    }
  }
  const IP_ADAPTER_ADDRESSES* first() const { return rows_.empty() ? nullptr : &rows_[0]; }

 private:
  // Must stay declared before rows_: members are initialised in this order, and rows_ takes its
  // length from adapters_ after the move.
  std::vector<Adapter> adapters_;
  std::vector<IP_ADAPTER_ADDRESSES> rows_;
};

// The name must match exactly, in case and length, and rows that are not up are passed over. With
// indexes 5 and 9 both up, 9 is expected; with 9 in IfOperStatusLowerLayerDown, 5 is. The last
// case has an IPv4 index of 0, so the answer comes from Ipv6IfIndex.
TEST(AdapterListWin32, TheLastAdapterOfTheExactNameThatIsUpWins) {
  struct Case {
    const char* what;
    std::vector<Adapter> adapters;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {
      {"a down one before an up one",
       {{L"Ethernet", IfOperStatusUp, 2},
        {L"Ferrowyn", IfOperStatusDown, 4},
        {L"Ferrowyn", IfOperStatusUp, 7}},
       7u},
      {"two up: the last",
       {{L"Ferrowyn", IfOperStatusUp, 5}, {L"Ferrowyn", IfOperStatusUp, 9}},
       9u},
      {"an up one before a down one",
       {{L"Ferrowyn", IfOperStatusUp, 5}, {L"Ferrowyn", IfOperStatusLowerLayerDown, 9}},
       5u},
      {"only down or dormant",
       {{L"Ferrowyn", IfOperStatusDown, 4}, {L"Ferrowyn", IfOperStatusDormant, 6}},
       std::nullopt},
      {"other case and other lengths",
       {{L"ferrowyn", IfOperStatusUp, 3},
        {L"Ferrowyn ", IfOperStatusUp, 4},
        {L"Ferrowy", IfOperStatusUp, 5}},
       std::nullopt},
      {"no adapters", {}, std::nullopt},
      {"an IPv6-only adapter gives its IPv6 index", {{L"Ferrowyn", IfOperStatusUp, 0, 12}}, 12u},
  };
  for (const Case& c : cases) {
    const AdapterChain chain(c.adapters);
    EXPECT_EQ(LastUpAdapterIndex(chain.first(), L"Ferrowyn"), c.expected) << c.what;
  }
}

// Scripted answers of GetAdaptersAddresses; records the buffer size of each call.
class ScriptedQuery {
 public:
  struct Answer {
    ULONG status;
    ULONG asked_size;  // what an overflow asks for
  };
  explicit ScriptedQuery(std::vector<Answer> answers) : answers_(std::move(answers)) {}

  // The returned function keeps a pointer to this object, which must therefore outlive it.
  AdapterListQuery query() {
    return [this](IP_ADAPTER_ADDRESSES* buffer, ULONG* size) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
      sizes.push_back(*size);
      // Reads all the bytes the caller claims to have, before any answer is given, so it sees the
      // buffer just as the caller prepared it.
      zeroed.push_back(std::all_of(bytes, bytes + *size, [](unsigned char b) { return b == 0; }));
      // The size was pushed above, so the first call takes answer 0. A call beyond the script
      // makes at() throw, which fails the test.
      const Answer answer = answers_.at(sizes.size() - 1);
      if (answer.status == ERROR_BUFFER_OVERFLOW) *size = answer.asked_size;
      return answer.status;
    };
  }

  std::vector<ULONG> sizes;
  std::vector<bool> zeroed;

 private:
  std::vector<Answer> answers_;
};

// The first try offers 16384 bytes. An overflow asking for 40000 leads to a second call with a
// zeroed buffer of that size, which is also the size of the list returned.
TEST(AdapterListWin32, TheBufferIsEnlargedOnceToTheSizeAsked) {
  ScriptedQuery grows({{ERROR_BUFFER_OVERFLOW, 40000}, {NO_ERROR, 0}});
  auto list = ReadAdapterList(grows.query());
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list->size(), 40000u);
  EXPECT_EQ(grows.sizes, (std::vector<ULONG>{16384, 40000}));
  EXPECT_EQ(grows.zeroed, (std::vector<bool>{true, true}));

  ScriptedQuery fits({{NO_ERROR, 0}});
  ASSERT_TRUE(ReadAdapterList(fits.query()).ok());
  EXPECT_EQ(fits.sizes, (std::vector<ULONG>{16384}));
}

// The third answer would succeed, so a reader that kept enlarging the buffer would pass here and
// be caught. ERROR_NO_DATA turns into win::kNotFound, while other errors come through under their
// own number.
TEST(AdapterListWin32, AFailingLastAnswerFailsTheList) {
  ScriptedQuery grows_again(
      {{ERROR_BUFFER_OVERFLOW, 40000}, {ERROR_BUFFER_OVERFLOW, 50000}, {NO_ERROR, 0}});
  EXPECT_EQ(ReadAdapterList(grows_again.query()).error(),
            static_cast<uint32_t>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(grows_again.sizes.size(), 2u) << "asked once more, not again";

  ScriptedQuery none({{ERROR_NO_DATA, 0}});
  EXPECT_EQ(ReadAdapterList(none.query()).error(), win::kNotFound);
  ScriptedQuery broken({{ERROR_BUFFER_OVERFLOW, 40000}, {ERROR_NOT_ENOUGH_MEMORY, 0}});
  EXPECT_EQ(ReadAdapterList(broken.query()).error(),
            static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace
}  // namespace ferrowyn
