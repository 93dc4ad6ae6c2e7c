#pragma once

#include <cstdint>

// Windows error numbers that the engine, runner and service branch on or carry in details texts.
// Every backend reports these numbers so that codes, messages and pipe replies read the same on
// every platform. Defined once here; never spell the numbers elsewhere.
namespace ferrowyn::win {

inline constexpr uint32_t kSuccess = 0;                   // ERROR_SUCCESS
inline constexpr uint32_t kFileNotFound = 2;              // ERROR_FILE_NOT_FOUND
inline constexpr uint32_t kPathNotFound = 3;              // ERROR_PATH_NOT_FOUND
inline constexpr uint32_t kAccessDenied = 5;              // ERROR_ACCESS_DENIED
inline constexpr uint32_t kInvalidHandle = 6;             // ERROR_INVALID_HANDLE
inline constexpr uint32_t kNotEnoughMemory = 8;           // ERROR_NOT_ENOUGH_MEMORY
inline constexpr uint32_t kInvalidData = 13;              // ERROR_INVALID_DATA
inline constexpr uint32_t kGenFailure = 31;               // ERROR_GEN_FAILURE
inline constexpr uint32_t kHandleEof = 38;                // ERROR_HANDLE_EOF
inline constexpr uint32_t kNotSupported = 50;             // ERROR_NOT_SUPPORTED
inline constexpr uint32_t kFileExists = 80;               // ERROR_FILE_EXISTS
inline constexpr uint32_t kInvalidParameter = 87;         // ERROR_INVALID_PARAMETER
inline constexpr uint32_t kBrokenPipe = 109;              // ERROR_BROKEN_PIPE
inline constexpr uint32_t kDiskFull = 112;                // ERROR_DISK_FULL
inline constexpr uint32_t kInsufficientBuffer = 122;      // ERROR_INSUFFICIENT_BUFFER
inline constexpr uint32_t kModNotFound = 126;             // ERROR_MOD_NOT_FOUND
inline constexpr uint32_t kProcNotFound = 127;            // ERROR_PROC_NOT_FOUND
inline constexpr uint32_t kBusy = 170;                    // ERROR_BUSY
inline constexpr uint32_t kAlreadyExists = 183;           // ERROR_ALREADY_EXISTS
inline constexpr uint32_t kPipeBusy = 231;                // ERROR_PIPE_BUSY
inline constexpr uint32_t kNoData = 232;                  // ERROR_NO_DATA
inline constexpr uint32_t kPipeNotConnected = 233;        // ERROR_PIPE_NOT_CONNECTED
inline constexpr uint32_t kWaitTimeout = 258;             // WAIT_TIMEOUT
inline constexpr uint32_t kNotOwner = 288;                // ERROR_NOT_OWNER
inline constexpr uint32_t kPipeConnected = 535;           // ERROR_PIPE_CONNECTED
inline constexpr uint32_t kPipeListening = 536;           // ERROR_PIPE_LISTENING
inline constexpr uint32_t kOperationAborted = 995;        // ERROR_OPERATION_ABORTED
inline constexpr uint32_t kIoPending = 997;               // ERROR_IO_PENDING
inline constexpr uint32_t kServiceRequestTimeout = 1053;  // ERROR_SERVICE_REQUEST_TIMEOUT
inline constexpr uint32_t kServiceAlreadyRunning = 1056;  // ERROR_SERVICE_ALREADY_RUNNING
inline constexpr uint32_t kServiceDoesNotExist = 1060;    // ERROR_SERVICE_DOES_NOT_EXIST
inline constexpr uint32_t kServiceCannotAcceptCtrl = 1061;  // ERROR_SERVICE_CANNOT_ACCEPT_CTRL
inline constexpr uint32_t kServiceNotActive = 1062;       // ERROR_SERVICE_NOT_ACTIVE
inline constexpr uint32_t kFailedServiceControllerConnect = 1063;  // ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
inline constexpr uint32_t kProcessAborted = 1067;         // ERROR_PROCESS_ABORTED
inline constexpr uint32_t kServiceMarkedForDelete = 1072;  // ERROR_SERVICE_MARKED_FOR_DELETE
inline constexpr uint32_t kServiceExists = 1073;          // ERROR_SERVICE_EXISTS
inline constexpr uint32_t kNotFound = 1168;               // ERROR_NOT_FOUND
inline constexpr uint32_t kConnectionRefused = 1225;      // ERROR_CONNECTION_REFUSED
inline constexpr uint32_t kBadDevice = 1200;              // ERROR_BAD_DEVICE
inline constexpr uint32_t kConnectionUnavail = 1201;      // ERROR_CONNECTION_UNAVAIL
inline constexpr uint32_t kNetworkUnreachable = 1231;     // ERROR_NETWORK_UNREACHABLE
inline constexpr uint32_t kTimeout = 1460;                // ERROR_TIMEOUT

// WinHTTP error numbers reported by the exit probe's HTTPS request.
inline constexpr uint32_t kWinHttpTimeout = 12002;           // ERROR_WINHTTP_TIMEOUT
inline constexpr uint32_t kWinHttpInternalError = 12004;     // ERROR_WINHTTP_INTERNAL_ERROR
inline constexpr uint32_t kWinHttpNameNotResolved = 12007;   // ERROR_WINHTTP_NAME_NOT_RESOLVED
inline constexpr uint32_t kWinHttpCannotConnect = 12029;     // ERROR_WINHTTP_CANNOT_CONNECT
inline constexpr uint32_t kWinHttpConnectionError = 12030;   // ERROR_WINHTTP_CONNECTION_ERROR
inline constexpr uint32_t kWinHttpInvalidServerResponse = 12152;  // ERROR_WINHTTP_INVALID_SERVER_RESPONSE
inline constexpr uint32_t kWinHttpSecureFailure = 12175;     // ERROR_WINHTTP_SECURE_FAILURE

// The nearest Windows error number for an errno value. The one place errno is translated.
uint32_t WinErrorFromErrno(int err);

}  // namespace ferrowyn::win
