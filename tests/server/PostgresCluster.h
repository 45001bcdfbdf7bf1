#pragma once
// A throw-away PostgreSQL cluster for one test process: initdb in a temporary folder, started on
// a free loopback port with its socket in that folder, stopped and removed at the end. initdb
// refuses to run as root, so as root the cluster belongs to Debian's `postgres` user. When
// PostgreSQL is not installed, skipReason() says so and the tests skip.
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace skyserver::test {

class PostgresCluster {
 public:
  PostgresCluster() {
    const std::string bin = FindBin();
    if (bin.empty()) {
      skipReason_ = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb): make deps";
      return;
    }
    std::string run;  // how the cluster's commands are run
    if (::geteuid() == 0) {
      passwd* user = ::getpwnam("postgres");
      if (user == nullptr) {
        skipReason_ = "running as root and there is no postgres user to own the cluster";
        return;
      }
      run = "runuser -u postgres -- ";
      owner_ = user;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "skyhop-pg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      skipReason_ = "mkdtemp failed";
      return;
    }
    folder_ = pattern;
    if (owner_ && ::chown(folder_.c_str(), owner_->pw_uid, owner_->pw_gid) != 0) {
      skipReason_ = "cannot hand " + folder_ + " to the postgres user";
      return;
    }
    const std::string data = folder_ + "/data";
    port_ = FreePort();
    pgCtl_ = run + bin + "/pg_ctl -D " + data;
    const std::string init = run + bin + "/initdb -D " + data +
                             " -A trust -U skyhop -E UTF8 --locale=C --no-sync > " + folder_ +
                             "/initdb.log 2>&1";
    const std::string start = pgCtl_ + " -w -l " + folder_ + "/server.log -o '-c listen_addresses=127.0.0.1 -p " +
                              std::to_string(port_) + " -k " + folder_ + "' start > /dev/null 2>&1";
    if (std::system(init.c_str()) != 0) {
      skipReason_ = "initdb failed, see " + folder_ + "/initdb.log";
      return;
    }
    startCommand_ = start;
    if (std::system(start.c_str()) != 0) {
      skipReason_ = "the cluster did not start, see " + folder_ + "/server.log";
      return;
    }
    started_ = true;
    url_ = "postgresql://skyhop@127.0.0.1:" + std::to_string(port_) + "/postgres";
  }
  ~PostgresCluster() {
    if (started_) std::system((pgCtl_ + " -m immediate stop > /dev/null 2>&1").c_str());
    std::error_code ignored;
    if (!folder_.empty() && skipReason_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  /// Stops and starts the cluster (fast stop: as a crash would leave it).
  bool Stop() { return std::system((pgCtl_ + " -m immediate stop > /dev/null 2>&1").c_str()) == 0; }
  bool Start() { return std::system(startCommand_.c_str()) == 0; }
  /// The cluster's data folder.
  std::string dataFolder() const { return folder_ + "/data"; }

  /// Empty when the cluster runs.
  const std::string& skipReason() const { return skipReason_; }
  const std::string& url() const { return url_; }

 private:
  static std::string FindBin() {
    std::error_code ignored;
    for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
      const auto bin = version.path() / "bin";
      if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl")) {
        return bin.string();
      }
    }
    return {};
  }
  /// A port nobody listens on right now (the kernel's choice for port 0).
  static int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
  }

  passwd* owner_ = nullptr;
  std::string folder_;
  std::string pgCtl_;
  std::string startCommand_;
  int port_ = 0;
  bool started_ = false;
  std::string url_;
  std::string skipReason_;
};

}  // namespace skyserver::test
