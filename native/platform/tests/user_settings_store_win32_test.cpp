/*
 * Tests the system settings store against the real registry of the current user. The cases write
 * through the store and read back through it, and where the stored form matters they open the same
 * key with raw registry calls, either to plant values of other types or to see what was written.
 * The fixture names the key after the running test and deletes the whole tree at the end, nested
 * keys included.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "native/platform/user_settings_store.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// Each test works in a key of its own under HKCU, removed afterwards.
class RegistryStoreTest : public ::testing::Test {
 protected:
  // The test's name is already known here, because the framework builds a new fixture object for
  // each test while that test is current.
  RegistryStoreTest()
      : key_("Software\\Ferrowyn.Tests\\" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}
  ~RegistryStoreTest() override { RegDeleteTreeW(HKEY_CURRENT_USER, Widen(key_).c_str()); }

  UserSettingsStore& store_ = SystemUserSettingsStore();
  std::string key_;
};

TEST_F(RegistryStoreTest, TypedValuesReadBackAndOtherTypesReadAsAbsent) {
  EXPECT_EQ(store_.ReadDword(key_, "ProxyEnable"), std::nullopt);
  ASSERT_TRUE(store_.WriteDword(key_, "ProxyEnable", 1));
  ASSERT_TRUE(store_.WriteString(key_, "ProxyServer", "127.0.0.1:17997"));
  EXPECT_EQ(store_.ReadDword(key_, "ProxyEnable"), 1u);
  EXPECT_EQ(store_.ReadString(key_, "ProxyServer"), "127.0.0.1:17997");
  EXPECT_EQ(store_.ReadString(key_, "ProxyEnable"), std::nullopt);
  EXPECT_EQ(store_.ReadDword(key_, "ProxyServer"), std::nullopt);

  // Types the store never writes read as absent too: an expandable string, a 64-bit number.
  HKEY raw = nullptr;
  // The key exists by now because the store's writes above created it; RegOpenKeyExW does not
  // create one.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Widen(key_).c_str(), 0, KEY_SET_VALUE, &raw),
            ERROR_SUCCESS);
  const wchar_t expandable[] = L"%TEMP%";
  RegSetValueExW(raw, L"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expandable),
                 sizeof expandable);
  // The number 7 would fit in 32 bits, so the type alone makes it read as absent.
  const ULONGLONG wide_number = 7;
  RegSetValueExW(raw, L"Qword", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&wide_number),
                 sizeof wide_number);
  // A string stored without its terminating NUL still reads whole.
  const wchar_t unterminated[] = {L'a', L'b'};
  // The size is 4 bytes, two UTF-16 units and no terminator, so a reader that relies on a NUL
  // would run past the data.
  RegSetValueExW(raw, L"NoNul", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated),
                 sizeof unterminated);
  RegCloseKey(raw);
  EXPECT_EQ(store_.ReadString(key_, "Expand"), std::nullopt);
  EXPECT_EQ(store_.ReadDword(key_, "Qword"), std::nullopt);
  EXPECT_EQ(store_.ReadString(key_, "NoNul"), "ab");
}

TEST_F(RegistryStoreTest, TextsSurviveAsUnicodeAndEmptyIsKept) {
  // The 5000 characters take 10000 bytes as UTF-16, more than a small fixed read buffer would
  // hold.
  const std::string texts[] = {"", "\xE6\xBE\x9C\xE5\xB8\x86", "a;b=c\\d\"e", std::string(5000, 'x')};
  for (const std::string& text : texts) {
    ASSERT_TRUE(store_.WriteString(key_, "Value", text));
    EXPECT_EQ(store_.ReadString(key_, "Value"), text);
  }
  // What other programs see is the UTF-16 text.
  wchar_t buffer[16] = {};
  DWORD size = sizeof buffer;
  ASSERT_TRUE(store_.WriteString(key_, "Value", "\xE6\xBE\x9C\xE5\xB8\x86"));
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, Widen(key_).c_str(), L"Value", RRF_RT_REG_SZ, nullptr,
                         buffer, &size),
            ERROR_SUCCESS);
  // Six UTF-8 bytes went in and two UTF-16 units come out.
  EXPECT_EQ(std::wstring(buffer), L"\x6F9C\x5E06");
}

TEST_F(RegistryStoreTest, DeleteOfAMissingValueOrKeySucceeds) {
  // Nothing has been written yet, so the key is missing as well as the value.
  EXPECT_TRUE(store_.DeleteValue(key_, "Missing"));
  ASSERT_TRUE(store_.WriteDword(key_, "ProxyEnable", 0));
  EXPECT_TRUE(store_.DeleteValue(key_, "ProxyEnable"));
  EXPECT_EQ(store_.ReadDword(key_, "ProxyEnable"), std::nullopt);
  EXPECT_TRUE(store_.DeleteValue(key_, "ProxyEnable"));
}

TEST_F(RegistryStoreTest, OpenForReadWriteCreatesTheKeyAndNoticesAreCounted) {
  EXPECT_TRUE(store_.CanOpenForReadWrite(key_ + "\\Nested"));
  HKEY raw = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Widen(key_ + "\\Nested").c_str(), 0, KEY_READ, &raw),
            ERROR_SUCCESS);
  RegCloseKey(raw);
  // The counter may have been raised before this test, so only the difference is checked.
  const uint64_t before = store_.SettingsChangedCount();
  store_.NotifySettingsChanged();
  EXPECT_EQ(store_.SettingsChangedCount(), before + 1);
}

}  // namespace
}  // namespace ferrowyn
