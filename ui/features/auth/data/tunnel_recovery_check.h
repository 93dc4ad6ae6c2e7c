#pragma once

#include <QCoro/QCoroTask>

namespace ferrowyn {
class BinaryMessenger;
}

namespace ferrowyn::ui {

// Asks "getTunnelRecoveryRequired" on the channel "vpn_client/vpn". True only for the answer
// true; a platform error or a missing handler (the runner serves no such channel) gives false.
QCoro::Task<bool> tunnelRecoveryRequired(BinaryMessenger& messenger);

}  // namespace ferrowyn::ui
