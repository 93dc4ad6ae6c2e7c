#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ferrowyn::testing {

// What the process tests look at in a child, per platform. A test opens an InheritableFile,
// passes its token and path to a child, and the child reports what it was given.

// A file held open by this process in a way a child would inherit, unless its launcher keeps
// the child from inheriting anything but what it hands over on purpose.
class InheritableFile {
 public:
  explicit InheritableFile(const std::string& path);
  InheritableFile(const InheritableFile&) = delete;
  InheritableFile& operator=(const InheritableFile&) = delete;
  ~InheritableFile();

  bool valid() const;
  // The handle's number in this process, which an inherited handle keeps in the child.
  std::string Token() const;

 private:
  intptr_t handle_;
};

// In the child: "null" when standard stream 0, 1 or 2 is the null device, else what it is.
std::string StandardStreamKind(int stream);

// In the child: whether it has any handle of its parent beyond the standard streams. The token
// and path of the parent's InheritableFile name one such handle; on Linux every descriptor
// beyond the standard ones counts.
bool InheritedMoreThanStandardStreams(const std::string& token, const std::string& path);

// Process ids that no process can have.
std::vector<uint32_t> ImpossibleProcessIds();

}  // namespace ferrowyn::testing
