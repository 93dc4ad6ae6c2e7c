// Splitting and joining of command-line tails by the Windows rules for the arguments after the
// program name. Shared by every backend, so a command line built here splits back the same way on
// Windows and on Linux.

#include <string>
#include <string_view>
#include <vector>

#include "native/platform/process_env.h"

namespace ferrowyn {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool NeedsQuotes(const std::string& arg) {
  if (arg.empty()) return true;
  for (char c : arg) {
    if (IsBlank(c) || c == '"') return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view tail) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = tail.size();
  while (true) {
    while (i < n && IsBlank(tail[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(tail[i]))) {
      char c = tail[i];
      if (c == '\\') {
        size_t run = 0;
        while (i < n && tail[i] == '\\') {
          ++run;
          ++i;
        }
        if (i < n && tail[i] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
          // An even run leaves the quote to the branch below.
        } else {
          arg.append(run, '\\');
        }
      } else if (c == '"') {
        ++i;
        if (!quoted) {
          quoted = true;
        } else if (i < n && tail[i] == '"') {
          // "" inside quotes: a literal quote, and the quoted part ends.
          arg.push_back('"');
          ++i;
          quoted = false;
        } else {
          quoted = false;
        }
      } else {
        arg.push_back(c);
        ++i;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string out;
  for (size_t a = 0; a < args.size(); ++a) {
    if (a > 0) out.push_back(' ');
    const std::string& arg = args[a];
    if (!NeedsQuotes(arg)) {
      out += arg;
      continue;
    }
    out.push_back('"');
    size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') {
        // Backslashes before a quote are doubled, and the quote itself is escaped.
        out.append(backslashes * 2 + 1, '\\');
      } else {
        out.append(backslashes, '\\');
      }
      backslashes = 0;
      out.push_back(c);
    }
    // Backslashes before the closing quote are doubled so it stays a closing quote.
    out.append(backslashes * 2, '\\');
    out.push_back('"');
  }
  return out;
}

}  // namespace ferrowyn
