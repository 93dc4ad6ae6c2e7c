# cmake -P origin_rule_test.cmake: the addresses the API and website settings accept or refuse.
include("${CMAKE_CURRENT_LIST_DIR}/../FerrowynOrigin.cmake")

# address|accepted
set(cases
  "https://api.ferrowyn.example|1"
  "HTTPS://api.ferrowyn.example:8443|1"
  "http://127.0.0.1:8080|1"
  "http://localhost|1"
  "http://LocalHost:18080|1"
  "http://[::1]:8080|1"
  "http://api.ferrowyn.example|0"
  "http://10.0.0.2:8080|0"
  "http://127.0.0.2|0"
  "http://localhost.ferrowyn.example|0"
  "http://127.0.0.1@api.ferrowyn.example|0"
  "http://127.0.0.1:8080@api.ferrowyn.example|0"
  "http://[::2]|0"
  "ftp://127.0.0.1|0"
  "https://|0"
  "127.0.0.1:8080|0"
  "|0"
)
set(failures 0)
foreach(entry IN LISTS cases)
  string(FIND "${entry}" "|" bar REVERSE)
  string(SUBSTRING "${entry}" 0 ${bar} address)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${entry}" ${after} -1 accepted)
  ferrowyn_origin_error(error FERROWYN_API_BASE_URL "${address}")
  if(accepted AND NOT error STREQUAL "")
    message(SEND_ERROR "\"${address}\" was refused: ${error}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT accepted)
    if(error STREQUAL "")
      message(SEND_ERROR "\"${address}\" was accepted")
      math(EXPR failures "${failures} + 1")
    elseif(NOT error MATCHES "^FERROWYN_API_BASE_URL must be an https address")
      message(SEND_ERROR "\"${address}\": the message does not name the setting: ${error}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} address case(s) failed")
endif()
