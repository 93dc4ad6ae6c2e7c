#pragma once

#include <functional>
#include <string>

namespace ferrowyn {

enum class MessageBoxIcon { kError, kWarning, kInformation };

// A modal message box without an owner window; returns when the user has closed it.
void ShowMessageBox(const std::string& text, const std::string& caption, MessageBoxIcon icon);

// Where a message box goes: the screen (ShowMessageBox), or a test's recorder.
using MessageBoxHook =
    std::function<void(const std::string& text, const std::string& caption, MessageBoxIcon icon)>;
// Tests: boxes go to hook instead of the screen (an empty hook shows them again).
void SetMessageBoxHookForTesting(MessageBoxHook hook);

}  // namespace ferrowyn
