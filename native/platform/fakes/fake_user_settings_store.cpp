/*
 * Keeps settings in a map from key and value name to a number or a string, or passes each call to
 * a backing store, and injects failures on the way. The write and delete methods first ask
 * NextMutatingCallSucceeds, which counts the call and decides whether it fails, before the map or
 * the backing store is touched. Seeding and Contains skip that count and the read failure switch,
 * so a test can arrange and check state while faults are active. One mutex guards it all and stays
 * held during calls into the backing store.
 */
#include "native/platform/fakes/fake_user_settings_store.h"

namespace ferrowyn {

// The caller must already hold mutex_, which is not recursive. The count rises before any check,
// so a refused call uses up its number too: after FailMutatingCall(2), call 2 fails and a retry,
// being call 3, goes through. A fail_from_ of 0 means no limit; 3 lets calls 1 and 2 pass and
// fails the rest.
bool FakeUserSettingsStore::NextMutatingCallSucceeds() {
  ++mutating_calls_;
  if (!can_open_) return false;
  if (fail_at_.contains(mutating_calls_)) return false;
  return fail_from_ == 0 || mutating_calls_ < fail_from_;
}

std::optional<uint32_t> FakeUserSettingsStore::ReadDword(const std::string& key,
                                                         const std::string& name) {
  std::lock_guard lock(mutex_);
  if (reads_fail_) return std::nullopt;
  if (backing_ != nullptr) return backing_->ReadDword(key, name);
  auto it = values_.find({key, name});
  if (it == values_.end()) return std::nullopt;
  // A value stored as a string reads as absent here, just like a missing one; nothing is
  // converted.
  if (const auto* dword = std::get_if<uint32_t>(&it->second)) return *dword;
  return std::nullopt;
}

std::optional<std::string> FakeUserSettingsStore::ReadString(const std::string& key,
                                                             const std::string& name) {
  std::lock_guard lock(mutex_);
  if (reads_fail_) return std::nullopt;
  if (backing_ != nullptr) return backing_->ReadString(key, name);
  auto it = values_.find({key, name});
  if (it == values_.end()) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
  return std::nullopt;
}

bool FakeUserSettingsStore::WriteDword(const std::string& key, const std::string& name,
                                       uint32_t value) {
  std::lock_guard lock(mutex_);
  if (!NextMutatingCallSucceeds()) return false;
  if (backing_ != nullptr) return backing_->WriteDword(key, name, value);
  values_[{key, name}] = value;
  return true;
}

bool FakeUserSettingsStore::WriteString(const std::string& key, const std::string& name,
                                        const std::string& value) {
  std::lock_guard lock(mutex_);
  if (!NextMutatingCallSucceeds()) return false;
  if (backing_ != nullptr) return backing_->WriteString(key, name, value);
  values_[{key, name}] = value;
  return true;
}

bool FakeUserSettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!NextMutatingCallSucceeds()) return false;
  if (backing_ != nullptr) return backing_->DeleteValue(key, name);
  values_.erase({key, name});
  return true;
}

bool FakeUserSettingsStore::CanOpenForReadWrite(const std::string& key) {
  std::lock_guard lock(mutex_);
  // A false can_open_ wins over the backing store, which is then not asked.
  if (backing_ != nullptr && can_open_) return backing_->CanOpenForReadWrite(key);
  return can_open_;
}

void FakeUserSettingsStore::NotifySettingsChanged() {
  std::lock_guard lock(mutex_);
  // The count is kept here even with a backing store, so SettingsChangedCount covers only
  // notifications sent through this object.
  if (backing_ != nullptr) backing_->NotifySettingsChanged();
  ++changed_count_;
}

uint64_t FakeUserSettingsStore::SettingsChangedCount() {
  std::lock_guard lock(mutex_);
  return changed_count_;
}

void FakeUserSettingsStore::FailMutatingCall(uint64_t k) {
  std::lock_guard lock(mutex_);
  fail_at_[k] = true;
}

void FakeUserSettingsStore::FailMutatingCallsFrom(uint64_t k) {
  std::lock_guard lock(mutex_);
  fail_from_ = k;
}

uint64_t FakeUserSettingsStore::MutatingCalls() {
  std::lock_guard lock(mutex_);
  return mutating_calls_;
}

void FakeUserSettingsStore::SetReadsFail(bool fail) {
  std::lock_guard lock(mutex_);
  reads_fail_ = fail;
}

void FakeUserSettingsStore::SetCanOpen(bool can_open) {
  std::lock_guard lock(mutex_);
  can_open_ = can_open;
}

void FakeUserSettingsStore::SeedDword(const std::string& key, const std::string& name,
                                      uint32_t value) {
  std::lock_guard lock(mutex_);
  if (backing_ != nullptr) {
    backing_->WriteDword(key, name, value);
    return;
  }
  values_[{key, name}] = value;
}

void FakeUserSettingsStore::SeedString(const std::string& key, const std::string& name,
                                       std::string value) {
  std::lock_guard lock(mutex_);
  if (backing_ != nullptr) {
    backing_->WriteString(key, name, value);
    return;
  }
  values_[{key, name}] = std::move(value);
}

bool FakeUserSettingsStore::Contains(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (backing_ != nullptr) {
    // The type is unknown here, so both reads are tried; either one finding a value is enough.
    return backing_->ReadDword(key, name).has_value() || backing_->ReadString(key, name).has_value();
  }
  return values_.contains({key, name});
}

size_t FakeUserSettingsStore::ValueCount() {
  std::lock_guard lock(mutex_);
  return values_.size();
}

}  // namespace ferrowyn
