#pragma once

#include <QLocalServer>
#include <functional>
#include <memory>
#include <string>

namespace ferrowyn {

// Serves the window's command socket: each client sends one line ("restore" or "exit") and
// gets "ok" once the command has been taken. Only the user's own programs reach the socket (it
// lies in the session's private folder).
class WindowCommandServer : public QObject {
 public:
  // on_command gets the command line; false for a command it does not know.
  using CommandHandler = std::function<bool(const std::string& command)>;

  explicit WindowCommandServer(CommandHandler on_command);
  ~WindowCommandServer() override;

  // Listens at path. A socket file left by a program that is gone is replaced; one that still
  // answers is left alone and listening fails.
  bool Listen(const std::string& path);

 private:
  void Accept();

  CommandHandler on_command_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace ferrowyn
