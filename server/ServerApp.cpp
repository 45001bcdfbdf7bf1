/*
 * Assembles the service in dependency order: stores, web folder, verifier, router, then the HTTP
 * server, because each later part is handed pointers or references to earlier ones. The verifier
 * exists only when some board has a course to re-run uploads on. Teardown first stops serving and
 * joins the background thread, then silences the verifier and the router's timer before the HTTP
 * server is destroyed.
 */
#include "server/ServerApp.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "engine/scene/SceneLoader.h"

namespace skyserver {
namespace {

/// The skyhop-sim built with this server: beside it (an installed pair) or in the build tree's
/// apps/skyhop-sim.
std::string SimulatorBesideServer() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "skyhop-sim";
  const std::filesystem::path folder = self.parent_path();
  // For a server at /opt/bin/server this tries /opt/bin/skyhop-sim, then
  // /opt/apps/skyhop-sim/skyhop-sim.
  for (const std::filesystem::path& candidate :
       {folder / "skyhop-sim", folder.parent_path() / "apps" / "skyhop-sim" / "skyhop-sim"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return (folder / "skyhop-sim").string();
}

std::string MakeScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "skyhop-server-runs-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for the re-runs in " + pattern);
  return pattern;
}

void CheckCourses(const VerificationPolicy& policy) {
  for (const auto& [board, scene] : policy.sceneByBoard) {
    std::string bytes, error;
    // Only readability and the 64 MiB cap are checked; the bytes are dropped.
    if (!sky::ReadFileCapped(scene, 64u << 20, bytes, error))
      throw std::runtime_error("--verify-board " + board + "=" + scene + ": " + error);
  }
}

}  // namespace

ServerApp::ServerApp(const ServerSettings& settings)
    : stores_(StoreSet::Open(settings.database)) {
  if (!settings.webFolder.empty()) web_ = std::make_unique<StaticFiles>(settings.webFolder);
  if (!settings.router.verification.sceneByBoard.empty()) {
    CheckCourses(settings.router.verification);
    VerifierSettings verifier = settings.verifier;
    if (verifier.simulator.empty()) verifier.simulator = SimulatorBesideServer();
    // The member is set only for a folder made here, so the destructor leaves a configured one
    // alone.
    if (verifier.scratchFolder.empty()) verifier.scratchFolder = scratchFolder_ = MakeScratchFolder();
    verifier_ = std::make_unique<ReplayVerifier>(verifier);
  }
  router_ = std::make_unique<ServiceRouter>(*stores_.boards, *stores_.events, web_.get(),
                                            stores_.boards->instanceId(), settings.router,
                                            ServiceClock{}, verifier_.get());
  http_ = std::make_unique<HttpServer>(*router_, settings.http);
}

ServerApp::~ServerApp() {
  Stop();
  // The verifier's answers go to connections of the HTTP side, so it stops while that side
  // still exists; workers that hand it an upload after that get their answer at once.
  if (verifier_) verifier_->Shutdown();
  // Stops the timer behind late 202 answers, which uses both the verifier and the HTTP side.
  router_->Shutdown();
  http_.reset();
  verifier_.reset();
  if (!scratchFolder_.empty()) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder_, ignored);
  }
}

int ServerApp::Start() {
  const int port = http_->Bind();
  thread_ = std::thread([this] { http_->Run(); });
  return port;
}

void ServerApp::Stop() {
  http_->Stop();
  // Not joinable without Start or after an earlier Stop, so repeated calls skip the join.
  if (thread_.joinable()) thread_.join();
}

}  // namespace skyserver
