/*
 * Tests the dev server as a program: how it starts and stops, which exit codes it gives, and
 * whether its HTTPS probe is trusted through the CA file it writes. Tests of a working server hold
 * a DevServerProcess, while those that expect a refused start use RunToExit to collect the exit
 * code and stderr. ProbeOverTls acts as a verifying TLS client and tells a failed handshake from
 * an HTTP answer. Files go into temporary folders named after the process id, so test programs
 * running side by side do not meet.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tools/provider-devserver/tests/devserver_test_client.h"

// POSIX leaves this declaration to the program; it is passed to posix_spawn so that the child gets
// the same environment.
extern char** environ;

namespace ferrowyn::devserver_testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// An exit_code of -1 means there was no normal exit: the pipe or the spawn failed, or a signal
// ended the process.
struct RunResult {
  int exit_code = -1;
  std::string stderr_text;
};

// Runs the binary to its end with the given arguments (it must exit on its own).
RunResult RunToExit(std::vector<std::string> args) {
  // Must come before argv is filled: argv points into these strings, and an insert afterwards
  // could move them.
  args.insert(args.begin(), FERROWYN_DEVSERVER_PATH);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int err_pipe[2];
  RunResult result;
  // With O_CLOEXEC the child does not inherit the two pipe ends as such; the copy that dup2 puts
  // on stderr lacks the flag and stays open.
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(err_pipe[0]);
    return result;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char buffer[512];
  for (;;) {
    pollfd pfd{err_pipe[0], POLLIN, 0};
    // Waits 100 ms at most, so the deadline below is also checked while the child prints nothing.
    if (::poll(&pfd, 1, 100) > 0) {
      ssize_t n = ::read(err_pipe[0], buffer, sizeof(buffer));
      // Zero means that no write end is open any more: ours was closed right after the spawn, the
      // child's goes when it exits.
      if (n <= 0) break;
      result.stderr_text.append(buffer, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);  // a server that did not refuse its flags
      break;
    }
  }
  ::close(err_pipe[0]);
  // Needed after a kill as well, or the child would remain as a zombie.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed at the deadline gives -1, which matches neither of the codes 1 and 2 the tests
  // look for.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The status stays 0 when the handshake fails or the reply does not begin as HTTP/1.1.
struct TlsAnswer {
  bool handshake_ok = false;
  int status = 0;
};

// One HTTPS GET of /generate_204, verifying the server against ca_file (or the system's roots).
TlsAnswer ProbeOverTls(int port, const std::string& ca_file, const std::string& host) {
  TlsAnswer answer;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // With SSL_VERIFY_PEER an untrusted chain or a wrong name makes SSL_connect itself fail.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (ca_file.empty()) {
    SSL_CTX_set_default_verify_paths(ctx);
  } else {
    EXPECT_EQ(SSL_CTX_load_verify_locations(ctx, ca_file.c_str(), nullptr), 1);
  }
  SSL* ssl = SSL_new(ctx);
  // An address is matched against the certificate's IP entries and has no place in SNI; a name is
  // matched against its DNS entries and is sent as SNI.
  if (host == "127.0.0.1") {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
  } else {
    SSL_set1_host(ssl, host.c_str());
    SSL_set_tlsext_host_name(ssl, host.c_str());
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // The connection goes to loopback whatever host says, so "example.com" is never looked up and
  // only tests the name check.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1 && SSL_get_verify_result(ssl) == X509_V_OK) {
      answer.handshake_ok = true;
      std::string request = "GET /generate_204 HTTP/1.1\r\nHost: " + host +
                            "\r\nUser-Agent: FerrowynExitProbe\r\nConnection: close\r\n\r\n";
      SSL_write(ssl, request.data(), static_cast<int>(request.size()));
      std::string reply;
      char buffer[512];
      for (int n; (n = SSL_read(ssl, buffer, sizeof(buffer))) > 0;)
        reply.append(buffer, static_cast<size_t>(n));
      // "HTTP/1.1 " is 9 characters long, so for "HTTP/1.1 204 No Content" the number is read from
      // "204 No Content".
      if (reply.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(reply.c_str() + 9);
    }
  }
  // SSL_set_fd does not give the socket to the SSL object, so freeing that leaves the socket to be
  // closed separately.
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(fd);
  return answer;
}

TEST(DevServerProcessTest, StartsAndStopsCleanlyOnSigterm) {
  DevServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  EXPECT_EQ(server.base_url(), "http://127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(server.probe_url(), "https://127.0.0.1:" + std::to_string(server.probe_port()));
  // An absolute path still works for a client that runs in another folder.
  EXPECT_TRUE(fs::path(server.ca_file()).is_absolute());
  std::ifstream ca(server.ca_file());
  std::string first_line;
  std::getline(ca, first_line);
  EXPECT_EQ(first_line, "-----BEGIN CERTIFICATE-----");
  // Zero shows that the server handled the signal and left by itself; a process ended by the
  // signal would have no exit code.
  EXPECT_EQ(server.Stop(), 0);
}

TEST(DevServerProcessTest, SigtermDuringASlowAnswerStillExitsCleanly) {
  DevServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  ASSERT_EQ(
      server.Control(
          "POST", "/__control/script",
          R"({"method":"GET","path":"/api/v1/plans","body":"0123456789","drip_bytes_per_s":1})"),
      204);
  std::thread slow([&server] {
    HttpRequest request;
    request.target = "/api/v1/plans";
    server.Send(request);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the answer start
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server.Stop(), 0);
  // Ten bytes at one per second need about ten seconds, so stopping in under five means the server
  // did not wait for the answer to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The thread uses server by reference and has to end before it is destroyed; destroying an
  // unjoined thread would also terminate the program.
  slow.join();
}

TEST(DevServerProcessTest, BadFlagsGiveUsageAndExitCode2) {
  // In turn: not a number, above 65535, negative, digits with a tail, a flag without its value, an
  // unknown flag, a stray word and an empty file name.
  std::vector<std::vector<std::string>> cases = {
      {"--port", "abc"}, {"--port", "70000"}, {"--port", "-1"}, {"--probe-port", "1x"},
      {"--port"},        {"--verbose", "1"},  {"extra"},        {"--fixture", ""},
  };
  for (const auto& args : cases) {
    auto result = RunToExit(args);
    EXPECT_EQ(result.exit_code, 2) << args[0];
    EXPECT_NE(result.stderr_text.find("usage: provider-devserver"), std::string::npos)
        << result.stderr_text;
  }
}

TEST(DevServerProcessTest, UnreadableOrMalformedFixtureStopsTheStart) {
  fs::path dir = fs::temp_directory_path() / ("devserver-fixture-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // server reads it.
  std::ofstream(dir / "broken.json") << "{\"users\": [";
  std::ofstream(dir / "wrong.json") << R"({"users": [{"id": "u", "email": 5, "password": "x"}]})";
  for (const auto& file : {dir / "missing.json", dir / "broken.json", dir / "wrong.json"}) {
    // Port 0 leaves the choice to the system; a taken port also gives exit code 1 and would hide
    // what is tested here.
    auto result = RunToExit({"--port", "0", "--fixture", file.string(), "--ca-dir", dir.string()});
    EXPECT_EQ(result.exit_code, 1) << file;
    EXPECT_FALSE(result.stderr_text.empty()) << file;
  }
  fs::remove_all(dir);
}

TEST(DevServerProcessTest, FixtureFileSeedsTheState) {
  fs::path dir = fs::temp_directory_path() / ("devserver-seed-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "seed.json") << R"({
    "countries": [{"code": "DE", "name": "Germany"}],
    "plans": [{"id": "p1", "name": "7天", "duration_days": 7, "price_cents": 100}],
    "users": [{"id": "u-9", "email": "only@test.example", "password": "only-password", "expires_in_days": 1}]
  })";
  {
    // The inner block destroys the server before the folder with its fixture is removed.
    DevServerProcess::Options options;
    options.fixture_file = (dir / "seed.json").string();
    DevServerProcess server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    ApiClient api(server);
    auto countries = DataOf(api.Get("/api/v1/countries"));
    ASSERT_EQ(countries.size(), 1u);
    EXPECT_EQ(countries[0]["code"], "DE");
    EXPECT_EQ(DataOf(api.Get("/api/v1/plans"))[0]["id"], "p1");
    EXPECT_FALSE(api.LoginToken("only@test.example", "only-password").empty());
    // The file replaces the built-in fixture rather than adding to it, so the demo account is
    // unknown here.
    EXPECT_TRUE(api.LoginToken(kDemoEmail, kDemoPassword).empty());
  }
  fs::remove_all(dir);
}

TEST(DevServerProbeTest, GeneratesA204OverHttpsTrustedThroughTheTestCa) {
  DevServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  // The one certificate has to cover both the address and the name.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto answer = ProbeOverTls(server.probe_port(), server.ca_file(), host);
    EXPECT_TRUE(answer.handshake_ok) << host;
    EXPECT_EQ(answer.status, 204) << host;
  }
  // Without the test CA the certificate is not trusted, so the check above is a real one.
  EXPECT_FALSE(ProbeOverTls(server.probe_port(), "", "localhost").handshake_ok);
  // A host name the certificate does not carry fails too.
  EXPECT_FALSE(ProbeOverTls(server.probe_port(), server.ca_file(), "example.com").handshake_ok);
}

TEST(DevServerProbeTest, EachStartHasItsOwnCa) {
  DevServerProcess first;
  DevServerProcess second;
  // Both servers run at the same time, so the second start must not disturb the file of the first.
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first.ca_file(), second.ca_file());
  // The probe is up and the CA file is readable; the handshake fails because the second
  // certificate was signed by another CA.
  EXPECT_FALSE(ProbeOverTls(second.probe_port(), first.ca_file(), "127.0.0.1").handshake_ok);
}

// Run scripts use fixed ports and keep the CA in one fixed folder: a second start on a port the
// first holds fails (rather than sharing the port) and leaves the running server's CA file as it
// was.
TEST(DevServerProbeTest, AStartOnATakenPortFailsAndKeepsTheRunningServersCa) {
  const fs::path dir = fs::temp_directory_path() / ("devserver-ca-" + std::to_string(::getpid()));
  // Process ids come round again, and a folder left by an earlier run would upset the file count
  // at the end.
  fs::remove_all(dir);
  DevServerProcess::Options options;
  options.extra_args = {"--ca-dir", dir.string()};
  DevServerProcess running(options);
  ASSERT_TRUE(running.ok()) << running.error();
  ASSERT_EQ(running.ca_file(), (dir / "ca.pem").string());

  const std::string api = std::to_string(running.port());
  const std::string probe = std::to_string(running.probe_port());
  // Each round asks for one taken port and leaves the other to the system, so the API and the
  // probe listener are tested apart.
  for (const auto& [port, probe_port] :
       {std::pair{api, std::string("0")}, std::pair{std::string("0"), probe}}) {
    RunResult second =
        RunToExit({"--port", port, "--probe-port", probe_port, "--ca-dir", dir.string()});
    EXPECT_EQ(second.exit_code, 1) << port << " " << probe_port << ": " << second.stderr_text;
    EXPECT_NE(second.stderr_text.find("cannot listen"), std::string::npos) << second.stderr_text;
  }
  // Had a refused start rewritten ca.pem, the running server's certificate would no longer verify
  // against it.
  EXPECT_TRUE(ProbeOverTls(running.probe_port(), running.ca_file(), "127.0.0.1").handshake_ok);
  // Counts the folder's entries; the one expected is ca.pem.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "no temporary file is left beside ca.pem";
  // Stopped before the folder that holds its CA file is deleted.
  running.Stop();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ferrowyn::devserver_testing
