#pragma once

#include <memory>
#include <string>

#include "native/platform/named_event.h"
#include "native/platform/named_mutex.h"
#include "native/platform/os_result.h"

namespace ferrowyn {

struct NamedMutexCreation {
  std::unique_ptr<NamedMutex> mutex;
  // False when the mutex already existed (ERROR_ALREADY_EXISTS): it is then not owned, even
  // when initial ownership was asked for, and the caller waits for it.
  bool created_new = false;
};

// Creates and opens the named kernel objects of the user's session. Names may carry the
// session-local prefix "Local\" ("Local\Ferrowyn.Client"). Thread-safe.
//
// Linux: the objects live in a 0700 folder of the user ($XDG_RUNTIME_DIR/ferrowyn, else
// /tmp/ferrowyn-<uid>). A mutex is an flock on a file that records its owner's pid while held;
// a pid left over when the lock is taken means the owner ended without releasing it
// (abandoned). An event is a FIFO that holds a byte while signalled.
class NamedObjects {
 public:
  virtual ~NamedObjects() = default;

  // Opens the mutex, creating it when missing. With initial_owner it is owned on return when it
  // was new (nobody held it and no owner had abandoned it); otherwise created_new is false.
  virtual OsResult<NamedMutexCreation> CreateNamedMutex(const std::string& name,
                                                        bool initial_owner) = 0;
  // Creates a new non-signalled manual-reset event. An event of that name that already exists
  // is a failure (kAlreadyExists), never a shared object. The name is removed when the creating
  // object is destroyed.
  virtual OsResult<std::unique_ptr<NamedEvent>> CreateNamedEvent(const std::string& name) = 0;
  // Opens an existing event; kFileNotFound when there is none.
  virtual OsResult<std::unique_ptr<NamedEvent>> OpenNamedEvent(const std::string& name) = 0;
};

// The objects of the running user's session. One shared instance.
NamedObjects& SystemNamedObjects();

}  // namespace ferrowyn
