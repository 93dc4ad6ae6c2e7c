/*
 * Fetches the system's adapter list as raw bytes and searches such a list for a named adapter that
 * is up. A caller passes the start of the fetched buffer to the search as the first entry.
 */
#include "native/platform/win32/adapter_list_win32.h"

namespace ferrowyn {
namespace {

constexpr ULONG kFirstBufferSize = 16 * 1024;

}  // namespace

OsResult<std::vector<unsigned char>> ReadAdapterList(const AdapterListQuery& query) {
  using Result = OsResult<std::vector<unsigned char>>;
  std::vector<unsigned char> buffer(kFirstBufferSize);
  // In and out: on overflow the query leaves the size it needs here, so a 40000-byte list fails
  // once and is then read into exactly 40000 bytes.
  ULONG size = kFirstBufferSize;
  ULONG status = query(reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  if (status == ERROR_BUFFER_OVERFLOW) {
    // The list may grow between the calls; then the second answer fails as well.
    buffer.assign(size, 0);
    status = query(reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (status == ERROR_NO_DATA) return Result::Fail(win::kNotFound);
  if (status != NO_ERROR) return Result::Fail(status);
  // Moved, not copied: the entries point at each other inside this storage, and a copy would still
  // point into the old buffer.
  return Result::Ok(std::move(buffer));
}

std::optional<uint32_t> LastUpAdapterIndex(const IP_ADAPTER_ADDRESSES* first,
                                           const std::wstring& name) {
  std::optional<uint32_t> found;
  for (const IP_ADAPTER_ADDRESSES* adapter = first; adapter != nullptr; adapter = adapter->Next) {
    if (adapter->FriendlyName != nullptr && name == adapter->FriendlyName &&
        adapter->OperStatus == IfOperStatusUp) {
      // A later match overwrites an earlier one, and an IPv4 index of 0 means the adapter has only
      // its IPv6 index.
      found = adapter->IfIndex != 0 ? adapter->IfIndex : adapter->Ipv6IfIndex;
    }
  }
  return found;
}

}  // namespace ferrowyn
