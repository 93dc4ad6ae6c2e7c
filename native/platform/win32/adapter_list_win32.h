#pragma once

// iphlpapi.h needs the Winsock types first.
// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
// clang-format on

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/os_result.h"

namespace ferrowyn {

// One call of GetAdaptersAddresses into `buffer` of `*size` bytes (a test passes its own).
using AdapterListQuery = std::function<ULONG(IP_ADAPTER_ADDRESSES* buffer, ULONG* size)>;

// The adapter list, asked for into a zeroed 16 KiB buffer and, when the system asks for more,
// once more into the size it asked for. The system's error when the last answer is not success
// (kNotFound when there are no adapters at all).
OsResult<std::vector<unsigned char>> ReadAdapterList(const AdapterListQuery& query);

// The interface index of the last adapter in the list that is named exactly `name` (case
// included) and whose operational status is up; std::nullopt when none is.
std::optional<uint32_t> LastUpAdapterIndex(const IP_ADAPTER_ADDRESSES* first,
                                           const std::wstring& name);

}  // namespace ferrowyn
