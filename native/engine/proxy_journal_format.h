#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "native/engine/proxy_snapshot.h"

namespace ferrowyn {

// The proxy recovery journal "proxy.snapshot": what the user had, and what we wrote.
//   2                              format version
//   <port>                         the local port that <applied> names
//   <0|1> <ProxyEnable>
//   <0|1> "<ProxyServer>"
//   <0|1> "<AutoConfigURL>"
//   "<applied>"
// UTF-8 without byte-order mark; every line ends with CR LF. Texts are quoted with a backslash
// before each double quote and backslash. Version 1 has no port line and means port 7897.
struct ProxyJournalRecord {
  uint32_t port = 0;
  ProxySnapshot snapshot;
  std::string applied;
};

inline constexpr uint32_t kDefaultProxyPort = 7897;
// Larger journals are invalid without being parsed.
inline constexpr size_t kMaxProxyJournalBytes = 65536;

// "http=127.0.0.1:<port>;https=127.0.0.1:<port>", the ProxyServer text we write.
std::string AppliedProxyString(uint32_t port);

// The version-2 file for the record, CR LF line ends included.
std::string FormatProxyJournal(const ProxyJournalRecord& record);

// The record of a journal file, or nothing when the file fails any check: not UTF-8, a field
// missing or malformed, a version other than 1 or 2, a port outside 1..65535, or an applied text
// that is not the applied string of the port. Fields are separated by any white space; what
// follows the sixth field is ignored.
std::optional<ProxyJournalRecord> ParseProxyJournal(std::string_view bytes);

}  // namespace ferrowyn
