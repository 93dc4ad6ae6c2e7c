#pragma once

#include <httplib.h>

#include "tools/provider-devserver/src/control/request_log.h"
#include "tools/provider-devserver/src/control/route_scripts.h"
#include "tools/provider-devserver/src/store/state_store.h"

namespace ferrowyn::devserver {

// The test control surface under /__control/ (never under /api/v1); its calls are not logged.
void AddControlRoutes(httplib::Server& server, StateStore& store, RequestLog& log,
                      RouteScripts& scripts);

}  // namespace ferrowyn::devserver
