// skyhop-server: the online leaderboard, analytics intake and web hosting. Flags in
// CommandLine.h; the first line on stdout names the address it listens on.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "server/CommandLine.h"
#include "server/ServerApp.h"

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

  try {
    skyserver::ServerApp app(command.settings);
    const int port = app.Bind();
    std::cout << "listening on " << command.settings.http.host << ":" << port << std::endl;

    std::thread signalWaiter([&] {
      int received = 0;
      sigwait(&stopSignals, &received);
      app.Stop();
    });
    app.Run();
    // Run also ends when serving fails; wake the waiter so it can be joined.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
  } catch (const std::exception& error) {
    std::cerr << "skyhop-server: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
