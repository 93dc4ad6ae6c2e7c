/*
 * Translates errno values into the Windows error numbers that callers of the platform layer branch
 * on; several errno values can share one number, so the original cannot be recovered from the
 * result.
 */
#include <cerrno>

#include "native/platform/win_errors.h"

namespace ferrowyn::win {

uint32_t WinErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kSuccess;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EISDIR:
    case EPERM:
    case EROFS:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kNotEnoughMemory;
    case EEXIST:
      return kAlreadyExists;
    case EINVAL:
      return kInvalidParameter;
    case EPIPE:
      return kBrokenPipe;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case ENAMETOOLONG:
    case ERANGE:
      return kInsufficientBuffer;
    case EBUSY:
      return kBusy;
    case ETIMEDOUT:
      return kTimeout;
    case ECONNREFUSED:
      return kConnectionRefused;
    case ENETUNREACH:
    case EHOSTUNREACH:
      return kNetworkUnreachable;
    case ENOTCONN:
      return kPipeNotConnected;
    case ECANCELED:
      return kOperationAborted;
    case EOPNOTSUPP:
      return kNotSupported;
    // An errno without a case above, EAGAIN for example, becomes this general failure, so an
    // unknown error never reads as success.
    default:
      return kGenFailure;
  }
}

}  // namespace ferrowyn::win
