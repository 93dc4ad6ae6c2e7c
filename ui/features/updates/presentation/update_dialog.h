#pragma once

#include "ui/features/updates/domain/app_release.h"

namespace ferrowyn::ui {

class AlertDialog;

// The offer of a newer release: its version in the title, the notes below the standard line,
// "稍后" (answers false) and "前往官网下载" (answers true).
AlertDialog* makeUpdateDialog(const AppRelease& release);

}  // namespace ferrowyn::ui
