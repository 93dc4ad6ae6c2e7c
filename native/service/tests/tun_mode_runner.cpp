// The runner's connection engine alone, for tests that install it as InstallRoot's runner: it
// reads one command a line on stdin and answers one line on stdout.
//   connect     TUN connect with a fixed profile: "ok" or "error <code>|<message>|<details>"
//   disconnect  "ok" or "error ..."
//   state       the state's name
//   health      "true" or "false"
// End of input (or "quit") destroys the engine, which disconnects.
#include <iostream>
#include <string>

#include "native/channel/encodable_value.h"
#include "native/engine/vpn_runtime.h"
#include "native/platform/process_env.h"

namespace {

using ferrowyn::EncodableMap;
using ferrowyn::EncodableValue;
using ferrowyn::RuntimeResult;

EncodableValue TunProfile() {
  return EncodableValue(EncodableMap{{"address", "exit.example.net"},
                                     {"port", int32_t{443}},
                                     {"uuid", "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c"},
                                     {"sni", "www.example.com"},
                                     {"public_key", "PuBkEy"},
                                     {"short_id", "ab12"},
                                     {"network", "tcp"},
                                     {"routing_mode", "global"},
                                     {"capture_mode", "tun"}});
}

std::string Answer(const RuntimeResult& result) {
  if (result.ok) return "ok";
  return "error " + result.code + "|" + result.message + "|" + result.details;
}

}  // namespace

int main(int argc, char** argv) {
  ferrowyn::InitSystemProcessEnv(argc, argv);
  ferrowyn::VpnRuntime runtime(ferrowyn::EngineRole::kRunner, ferrowyn::VpnRuntimePlatform());
  std::string command;
  while (std::getline(std::cin, command) && command != "quit") {
    std::string answer;
    if (command == "connect") {
      const EncodableValue profile = TunProfile();
      answer = Answer(runtime.Connect(&profile));
    } else if (command == "disconnect") {
      answer = Answer(runtime.Disconnect());
    } else if (command == "state") {
      answer = std::get<std::string>(runtime.GetState().value);
    } else if (command == "health") {
      answer = runtime.CheckHealth() ? "true" : "false";
    } else {
      answer = "unknown command";
    }
    std::cout << answer << std::endl;
  }
  return 0;
}
