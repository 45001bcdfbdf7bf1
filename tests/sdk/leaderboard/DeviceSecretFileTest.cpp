// The device secret's file: created owner-only in one step, shared by racing first uses, never
// replaced when it exists but cannot be read, set aside (not overwritten) when it holds no
// secret, narrowed when copied with wider permissions.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "sdk/leaderboard/DeviceSecret.h"
#include "tests/sdk/TempFolder.h"

namespace sky::sdk {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777u;
}

size_t EntriesIn(const TempFolder& folder) {
  const std::filesystem::path path = folder / "";
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path), {}));
}

TEST(DeviceSecretFileTest, IsCreatedReadableByTheUserOnlyWhateverTheUmask) {
  TempFolder folder;
  const std::string file = folder / "profile/device-secret";  // the folder is made as well
  const mode_t previous = ::umask(0);
  std::string error, warning;
  const std::string secret = DeviceSecret::LoadOrCreate(file, error, warning);
  ::umask(previous);
  ASSERT_TRUE(DeviceSecret::LooksValid(secret)) << error;
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ReadFile(file), secret + "\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "profile"), {}), 1)
      << "no temporary file is left behind";
}

TEST(DeviceSecretFileTest, FirstUsesRacingEachOtherAllGetTheOneSecretThatIsStored) {
  constexpr int kThreads = 12;
  for (int round = 0; round < 10; ++round) {
    TempFolder folder;
    const std::string file = folder / "device-secret";
    std::vector<std::string> secrets(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::string> warnings(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        secrets[i] = DeviceSecret::LoadOrCreate(file, errors[i], warnings[i]);
      });
    for (auto& t : threads) t.join();
    const std::set<std::string> distinct(secrets.begin(), secrets.end());
    ASSERT_EQ(distinct.size(), 1u) << "round " << round << ": " << errors[0];
    EXPECT_TRUE(DeviceSecret::LooksValid(secrets[0]));
    EXPECT_EQ(ReadFile(file), secrets[0] + "\n");
    EXPECT_EQ(EntriesIn(folder), 1u);
  }
}

TEST(DeviceSecretFileTest, ASecretThatExistsButCannotBeReadIsKeptAndReported) {
  TempFolder folder;
  const std::string file = folder / "device-secret";
  // Something at the path that cannot be read as a file now (a read error, a FIFO...) may
  // still be the secret this device's names are bound to.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  std::string error, warning;
  EXPECT_EQ(DeviceSecret::LoadOrCreate(file, error, warning), "");
  EXPECT_NE(error.find(file), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_fifo(file)) << "left as it was";
}

TEST(DeviceSecretFileTest, ACopyWithWiderPermissionsIsNarrowedToTheUser) {
  TempFolder folder;
  const std::string file = folder / "device-secret";
  const std::string secret(64, 'c');
  WriteFile(file, secret + "\n");
  ::chmod(file.c_str(), 0644);
  std::string error, warning;
  EXPECT_EQ(DeviceSecret::LoadOrCreate(file, error, warning), secret);
  EXPECT_EQ(ModeOf(file), 0600u);
}

TEST(DeviceSecretFileTest, AFileThatCannotBeASecretIsSetAsideWithAWarningAndAFreshOneMade) {
  for (const std::string& junk : {std::string("not hex at all"), std::string(5000, 'a')}) {
    TempFolder folder;
    const std::string file = folder / "device-secret";
    WriteFile(file, junk);
    std::string error, warning;
    const std::string secret = DeviceSecret::LoadOrCreate(file, error, warning);
    ASSERT_TRUE(DeviceSecret::LooksValid(secret)) << error;
    EXPECT_EQ(ReadFile(file), secret + "\n");
    EXPECT_EQ(ModeOf(file), 0600u);
    // The old content is kept under a name that says what happened, and the warning names it.
    std::string aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder / ""))
      if (entry.path().filename().string().rfind("device-secret.invalid-", 0) == 0) aside = entry.path().string();
    ASSERT_FALSE(aside.empty()) << "set aside";
    EXPECT_EQ(ReadFile(aside), junk);
    EXPECT_NE(warning.find(file), std::string::npos) << warning;
    EXPECT_NE(warning.find(aside), std::string::npos) << warning;
    EXPECT_EQ(EntriesIn(folder), 2u);

    std::string again;
    EXPECT_EQ(DeviceSecret::LoadOrCreate(file, error, again), secret);
    EXPECT_TRUE(again.empty()) << "a good secret is read without a word";
  }
}

}  // namespace
}  // namespace sky::sdk
