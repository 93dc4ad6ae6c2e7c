/*
 * Runs the HTTPS client that leaves its work to a helper program, mostly with shell scripts
 * written into a temporary folder in the helper's place. The script's printed line, its exit or
 * its silence is what the client has to turn into an HTTP status or a win:: error code. One test
 * instead sends a real request through a tunnel proxy to a local TLS server, using the system's
 * own client. Others ask the client what it lacks before any request is made.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "native/platform/durable_file.h"
#include "native/platform/https_client.h"
#include "native/platform/linux/https_client_linux.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/tests/test_https_server.h"
#include "native/platform/tests/tunnel_proxy.h"

namespace ferrowyn {
namespace {

// Reads to the end of the stream rather than by file size, which suits /proc files, whose reported
// size is 0. A file that cannot be opened gives an empty string, on which std::stoi in the
// deadline test would throw.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

HttpsProxyRequest RequestThrough(uint16_t proxy_port) {
  HttpsProxyRequest request;
  request.host = "localhost";
  request.port = 443;
  request.proxy_port = proxy_port;
  request.user_agent = "FerrowynExitProbe";
  // Short, because the deadline test has to sit through it; the test with a real server raises it
  // to 3000 ms.
  request.phase_timeout_ms = 100;
  return request;
}

// A helper program of the test's own: a shell script with the given body.
std::string WriteHelper(const testing::TempFolder& dir, const std::string& body) {
  const std::string path = dir / "helper";
  EXPECT_TRUE(SystemDurableFile().Write(path, "#!/bin/sh\n" + body + "\n"));
  // Without its execute bit the file counts as a helper that is not executable, which
  // AMissingHelperIsNamed brings about on purpose.
  chmod(path.c_str(), 0700);
  return path;
}

TEST(HttpsClientLinux, ARequestLeavesNoTlsLibraryInTheCallersProcess) {
  testing::TestHttpsServer server;
  ASSERT_TRUE(server.valid());
  testing::TunnelProxy proxy(server.port(), testing::TunnelProxy::Mode::kTunnel);
  HttpsProxyRequest request = RequestThrough(proxy.port());
  // The request has to name the port the test server really listens on, so the default of 443 is
  // replaced.
  request.port = server.port();
  request.path = "/generate_204";
  request.ca_bundle_path = server.ca_bundle_path();
  request.phase_timeout_ms = 3000;
  const OsResult<uint32_t> result = SystemHttpsClient().HttpsGetViaProxy(request);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, 204u);
  // The list of mapped files is read after the request, since a library loaded on demand would not
  // be there earlier.
  const std::string maps = ReadFile("/proc/self/maps");
  for (const char* library : {"libcurl", "libgnutls", "libldap"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
  }
}

TEST(HttpsClientLinux, AHelperThatSaysNothingUsableIsAnInternalError) {
  testing::TempFolder dir;
  const struct {
    const char* what;
    std::string helper;
  } cases[] = {
      {"no helper program", dir / "missing"},
      {"no helper known", ""},
      {"an answer the helper never gives", WriteHelper(dir, "echo 'status two hundred'")},
      {"an error without a number", WriteHelper(dir, "echo 'error 0'")},
      {"no answer at all", WriteHelper(dir, "exit 3")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeHelperHttpsClient(c.helper)->HttpsGetViaProxy(RequestThrough(9)).error(),
              win::kWinHttpInternalError)
        << c.what;
  }
}

// A client without its helper says what it lacks, so that the probe's details can name it; a
// helper in place (whatever it answers) lacks nothing.
TEST(HttpsClientLinux, AMissingHelperIsNamed) {
  testing::TempFolder dir;
  const std::string missing = dir / "ferrowyn_https_get";
  EXPECT_EQ(MakeHelperHttpsClient(missing)->MissingPart(), "HTTPS helper missing: " + missing);
  EXPECT_EQ(MakeHelperHttpsClient(dir.path())->MissingPart(), "HTTPS helper missing: " + dir.path())
      << "a folder is no program";
  // With an empty path there is nothing to quote, so the message names the program itself and
  // gives another reason.
  EXPECT_EQ(MakeHelperHttpsClient("")->MissingPart(),
            "HTTPS helper ferrowyn_https_get missing: the program's folder is unknown");
  const std::string helper = WriteHelper(dir, "exit 3");
  EXPECT_EQ(MakeHelperHttpsClient(helper)->MissingPart(), "");
  chmod(helper.c_str(), 0600);  // no execute bit: not even root may run it
  EXPECT_EQ(MakeHelperHttpsClient(helper)->MissingPart(), "HTTPS helper not executable: " + helper);
  EXPECT_EQ(SystemHttpsClient().MissingPart(), "") << "the helper beside the tests";
}

TEST(HttpsClientLinux, TheHelpersAnswerIsTheOutcome) {
  testing::TempFolder dir;
  // The arguments arrive as the helper reads them: host, port, path, proxy port, user agent,
  // CA bundle, phase time-out.
  const auto client = MakeHelperHttpsClient(WriteHelper(
      dir,
      "[ \"$*\" = 'localhost 443 /generate_204 9 FerrowynExitProbe /ca.pem 100' ] || exit 1\n"
      "echo \"$ANSWER\""));
  // The script joins its arguments with "$*" and compares them with one fixed line. A wrong value
  // or a wrong order makes it exit 1 without an answer, so the status check below fails too.
  HttpsProxyRequest request = RequestThrough(9);
  request.path = "/generate_204";
  request.ca_bundle_path = "/ca.pem";
  // The script prints ANSWER from the environment it inherits, so one client can be given two
  // answers: "status 204" becomes the value 204, "error 12029" becomes the error
  // kWinHttpCannotConnect.
  setenv("ANSWER", "status 204", 1);
  const OsResult<uint32_t> status = client->HttpsGetViaProxy(request);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(*status, 204u);
  setenv("ANSWER", "error 12029", 1);
  EXPECT_EQ(client->HttpsGetViaProxy(request).error(), win::kWinHttpCannotConnect);
  unsetenv("ANSWER");
}

TEST(HttpsClientLinux, AHelperThatHangsIsEndedAtTheDeadline) {
  testing::TempFolder dir;
  const std::string pid_file = dir / "pid";
  // The shell writes its own process id and then becomes sleep through exec, so the id in the file
  // is that of the process which hangs.
  const auto client =
      MakeHelperHttpsClient(WriteHelper(dir, "echo $$ > '" + pid_file + "'\nexec sleep 60"));
  EXPECT_EQ(client->HttpsGetViaProxy(RequestThrough(9)).error(), win::kWinHttpTimeout);
  const int pid = std::stoi(ReadFile(pid_file));
  // Signal 0 sends nothing and only asks whether the process exists. ESRCH also shows that the
  // helper was reaped, as a zombie would still be found.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace ferrowyn
