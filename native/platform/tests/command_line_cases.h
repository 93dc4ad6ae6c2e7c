#pragma once

#include <string>
#include <vector>

namespace ferrowyn::testing {

struct SplitCase {
  const char* tail;
  std::vector<std::string> expected;
};

// How a command-line tail splits by the Windows rules. The splitter's own test checks these, and
// on Windows the same table is checked against the system's CommandLineToArgvW.
inline const SplitCase kSplitCases[] = {
    {"", {}},
    {"  \t ", {}},
    {"a b\tc", {"a", "b", "c"}},
    {"  a   b  ", {"a", "b"}},
    {"--recover-proxy ", {"--recover-proxy"}},
    {"\"--recover-proxy \"", {"--recover-proxy "}},
    {"\"a b\" c", {"a b", "c"}},
    {"\"\"", {""}},
    {"a \"\" b", {"a", "", "b"}},
    {"\"\" \"\"", {"", ""}},
    {"ab\"c d\"ef", {"abc def"}},
    {"a\\\\b", {"a\\\\b"}},        // backslashes not before a quote are literal
    {"a\\\"b", {"a\"b"}},          // 1 backslash + quote: literal quote
    {"a\\\\\\\"b", {"a\\\"b"}},    // 3 backslashes + quote: one backslash, literal quote
    {"a\\\\\"b c\"", {"a\\b c"}},  // 2 backslashes + quote: one backslash, quote toggles
    {"\"a\\\\\"", {"a\\"}},        // doubled backslashes before the closing quote
    {"\"a\\\"b\"", {"a\"b"}},
    {"a\\", {"a\\"}},
    {"\"a\"\"b\"", {"a\"b"}},         // "" inside quotes: a literal quote
    {"\"a\"\"b c\"", {"a\"b", "c"}},  // ... which also ends the quoted part
    {"\"\"\"", {"\""}},
    {"\"open a b", {"open a b"}},  // an unterminated quote runs to the end
    {"a\tb\"\t\"c", {"a", "b\tc"}},
    {"\"\xE6\x97\xA5 \xE8\xAA\x9E\"", {"\xE6\x97\xA5 \xE8\xAA\x9E"}},
    {"a\nb", {"a\nb"}},  // only blank and tab separate
};

}  // namespace ferrowyn::testing
