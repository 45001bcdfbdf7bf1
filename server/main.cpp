// skyhop-server: the online leaderboard, analytics intake and web hosting. Flags in
// CommandLine.h; the first line on stdout names the address it listens on.
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "server/CommandLine.h"
#include "server/ServerApp.h"

namespace {

/// Every open connection is a file descriptor; the usual soft limit of 1,024 would refuse
/// connections long before --max-connections does, so take what the hard limit allows.
void RaiseFileLimit(int wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t target = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(wanted));
  if (limit.rlim_cur < target) {
    limit.rlim_cur = target;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

/// The last line on stdout. A reader that stopped reading (a full pipe) must not keep the
/// process from ending, so stdout stops blocking first; the line is then lost, not waited for.
void WriteLastLine(const std::string& line) {
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const skyserver::CommandLineResult command = skyserver::ParseCommandLine(arguments);
  if (command.showHelp) {
    std::cout << skyserver::UsageText();
    return 0;
  }
  if (!command.error.empty()) {
    std::cerr << "skyhop-server: " << command.error << "\n" << skyserver::UsageText();
    return 2;
  }
  if (command.operatorRequest.action != skyserver::OperatorAction::None) {
    return skyserver::RunOperatorCommand(command.operatorRequest, command.settings.database,
                                         std::cout, std::cerr);
  }

  // SIGINT and SIGTERM are taken by one thread with sigwait, so shutting down never runs
  // inside a signal handler. The mask is set before any thread starts and is inherited.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Connections, the database's files and a margin for the log and the listening socket.
  constexpr int kSpareDescriptors = 256;
  RaiseFileLimit(command.settings.http.maxConnections + kSpareDescriptors);

  try {
    skyserver::ServerApp app(command.settings);
    const int port = app.Bind();
    std::cout << "listening on " << command.settings.http.host << ":" << port << std::endl;

    std::atomic<bool> runReturned{false};
    std::atomic<int> stopSignal{0};
    std::thread signalWaiter([&] {
      int received = 0;
      sigwait(&stopSignals, &received);
      if (runReturned) return;
      stopSignal = received;
      app.Stop();
    });
    app.Run();  // returns with the access log written out
    // Run also ends when serving fails; wake the waiter so it can be joined.
    runReturned = true;
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    const std::string stopped =
        stopSignal != 0 ? "skyhop-server stopped on SIG" + std::string(sigabbrev_np(stopSignal)) + "\n"
                        : std::string("skyhop-server stopped\n");
    WriteLastLine(stopped);
  } catch (const std::exception& error) {
    std::cerr << "skyhop-server: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
