/*
 * Turns a proxy journal record into file bytes and back. Writing builds the lines with bare line
 * feeds and widens them to CR LF at the end. Reading goes the other way: size and UTF-8 checks, CR
 * LF narrowing, then a FieldReader whose position only moves forward through the fields, and last
 * the checks of version, port and applied text. A record is filled in only after all checks pass,
 * so the caller gets a complete one or nothing.
 */
#include "native/engine/proxy_journal_format.h"

#include <charconv>
#include <limits>

namespace ferrowyn {
namespace {

// Escapes just the quote and the backslash, so a"b becomes "a\"b". Line feeds go in as they are,
// because the reader takes a quoted text across line ends.
void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

// The lead byte tells how many continuation bytes follow, and each of those adds six bits: E2 82
// AC goes 0x2, 0x82, 0x20AC.
bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t extra = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the last byte needed; it must be inside the text before the loop
    // reads it.
    if (i + extra >= bytes.size()) return false;  // sequence cut off
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // The bit patterns alone let overlong forms through: E0 80 80 decodes to 0, below the 0x800
    // that three bytes must reach. Surrogates and codes beyond U+10FFFF are refused too.
    const uint32_t smallest = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Reads the journal's fields in order, the way a wide text stream would.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}

  // The run of characters up to the next white space; nothing at the end of the text.
  std::optional<std::string_view> Token() {
    SkipSpace();
    const size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
    if (pos_ == start) return std::nullopt;
    return text_.substr(start, pos_ - start);
  }

  // A quoted text (a backslash takes the next character as it is), or a bare token.
  std::optional<std::string> Text() {
    SkipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '"') {
      std::optional<std::string_view> bare = Token();
      if (!bare) return std::nullopt;
      return std::string(*bare);
    }
    ++pos_;
    std::string text;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return text;
      if (c == '\\') {
        if (pos_ >= text_.size()) return std::nullopt;
        text.push_back(text_[pos_++]);
      } else {
        text.push_back(c);
      }
    }
    return std::nullopt;  // no closing quote
  }

  std::optional<int32_t> Signed() {
    std::optional<std::string_view> token = Token();
    if (!token) return std::nullopt;
    std::string_view digits = *token;
    // std::from_chars accepts a minus but no plus, so the plus is taken off first: "+2" reads as
    // 2.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    return WholeNumber<int32_t>(digits);
  }

  std::optional<uint32_t> Unsigned() {
    std::optional<std::string_view> token = Token();
    if (!token) return std::nullopt;
    if (!token->empty() && token->front() == '-') return std::nullopt;
    return WholeNumber<uint32_t>(*token);
  }

  std::optional<bool> Flag() {
    // An absent token equals neither text and ends as nothing, as does any other spelling such as
    // "01" or "true".
    std::optional<std::string_view> token = Token();
    if (token == "0") return false;
    if (token == "1") return true;
    return std::nullopt;
  }

 private:
  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  template <typename T>
  static std::optional<T> WholeNumber(std::string_view digits) {
    T value{};
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // The whole token must be used up, so "12x" fails although 12 was read; ec covers numbers that
    // do not fit T.
    if (ec != std::errc() || ptr != end || digits.empty()) return std::nullopt;
    return value;
  }

  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// The file is read in text mode: a carriage return right before a line feed is dropped.
std::string DropCarriageReturns(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A carriage return elsewhere stays. CR CR LF becomes CR LF, which brings back a CR LF inside
    // a saved text after writing had widened it.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
  return text;
}

}  // namespace

std::string AppliedProxyString(uint32_t port) {
  const std::string p = std::to_string(port);
  return "http=127.0.0.1:" + p + ";https=127.0.0.1:" + p;
}

std::string FormatProxyJournal(const ProxyJournalRecord& record) {
  const ProxySnapshot& s = record.snapshot;
  std::string lines;
  lines += "2\n";
  lines += std::to_string(record.port) + "\n";
  lines +=
      std::string(s.has_proxy_enable ? "1" : "0") + " " + std::to_string(s.proxy_enable) + "\n";
  lines += s.has_proxy_server ? "1 " : "0 ";
  AppendQuoted(lines, s.proxy_server);
  lines += "\n";
  lines += s.has_auto_config_url ? "1 " : "0 ";
  AppendQuoted(lines, s.auto_config_url);
  lines += "\n";
  AppendQuoted(lines, record.applied);
  lines += "\n";

  // Written as a text file: every line feed, also one inside a saved text, becomes CR LF.
  std::string file;
  file.reserve(lines.size() + 8);
  for (char c : lines) {
    if (c == '\n') file.push_back('\r');
    file.push_back(c);
  }
  return file;
}

std::optional<ProxyJournalRecord> ParseProxyJournal(std::string_view bytes) {
  // The size is tested first, so an oversized input is not even scanned.
  if (bytes.size() > kMaxProxyJournalBytes || !IsValidUtf8(bytes)) return std::nullopt;
  const std::string text = DropCarriageReturns(bytes);
  FieldReader in(text);

  std::optional<int32_t> version = in.Signed();
  if (!version) return std::nullopt;
  // Version 1 keeps this default because its next field is already the enable flag; reading a port
  // there would shift every later field.
  std::optional<int32_t> port = static_cast<int32_t>(kDefaultProxyPort);
  if (*version == 2) port = in.Signed();
  // The fields are read in file order without stopping at a failure; a failed one leaves its
  // optional empty, and the joint test below then refuses the journal.
  std::optional<bool> has_enable = in.Flag();
  std::optional<uint32_t> enable = in.Unsigned();
  std::optional<bool> has_server = in.Flag();
  std::optional<std::string> server = in.Text();
  std::optional<bool> has_url = in.Flag();
  std::optional<std::string> url = in.Text();
  std::optional<std::string> applied = in.Text();
  if (!port || !has_enable || !enable || !has_server || !server || !has_url || !url || !applied) {
    return std::nullopt;
  }
  if (*version != 1 && *version != 2) return std::nullopt;
  // The port was read as signed, so this range check also keeps a negative number from wrapping in
  // the cast below.
  if (*port < 1 || *port > 65535) return std::nullopt;
  const auto checked_port = static_cast<uint32_t>(*port);
  if (*applied != AppliedProxyString(checked_port)) return std::nullopt;

  ProxyJournalRecord record;
  record.port = checked_port;
  record.snapshot.has_proxy_enable = *has_enable;
  record.snapshot.proxy_enable = *enable;
  record.snapshot.has_proxy_server = *has_server;
  record.snapshot.proxy_server = std::move(*server);
  record.snapshot.has_auto_config_url = *has_url;
  record.snapshot.auto_config_url = std::move(*url);
  record.applied = std::move(*applied);
  return record;
}

}  // namespace ferrowyn
