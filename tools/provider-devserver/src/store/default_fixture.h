#pragma once

namespace ferrowyn::devserver {

// The seed state used without --fixture; its demo accounts are listed in the README.
extern const char* const kDefaultFixture;

}  // namespace ferrowyn::devserver
