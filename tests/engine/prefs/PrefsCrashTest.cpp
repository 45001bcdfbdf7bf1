// A process killed at an arbitrary moment, most likely in the middle of a flush, must leave a
// file that loads cleanly and holds at least everything it had flushed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "engine/core/Log.h"
#include "engine/prefs/PrefsStore.h"
#include "tests/engine/prefs/TempFolder.h"

namespace sky {
namespace {

// Big enough that a write takes a while, derived from the counter so a mixed file shows.
std::string Payload(std::int32_t i) { return std::string(20000 + i % 97, static_cast<char>('a' + i % 26)); }

[[noreturn]] void WriterChild(const std::filesystem::path& file, int ackFd) {
  PrefsStore store(file);
  for (std::int32_t i = 1;; ++i) {
    store.SetInt("counter", i);
    store.SetString("payload", Payload(i));
    store.SetFloat("ratio", static_cast<float>(i) * 0.1f);
    store.Flush();
    if (::write(ackFd, &i, sizeof i) != sizeof i) ::_exit(3);
    store.SetInt("unflushed", i);  // may or may not survive the kill
  }
}

TEST(PrefsCrashTest, SigkillNeverLosesFlushedValuesNorDamagesTheFile) {
  Log::SetStderr(false);
  for (std::int32_t killAfter : {1, 5, 17, 40}) {
    SCOPED_TRACE(killAfter);
    test::TempFolder folder;
    const auto file = folder / "prefs.json";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      WriterChild(file, fds[1]);
    }
    ::close(fds[1]);

    std::int32_t lastAck = 0;
    std::int32_t ack = 0;
    while (lastAck < killAfter && ::read(fds[0], &ack, sizeof ack) == sizeof ack) lastAck = ack;
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself with status " << status;
    // Acknowledgements written just before the kill still count as flushed.
    while (::read(fds[0], &ack, sizeof ack) == sizeof ack) lastAck = ack;
    ::close(fds[0]);
    ASSERT_GE(lastAck, killAfter);

    MemoryLog log;
    PrefsStore store(file);
    EXPECT_EQ(log.lines().size(), 0u) << "the file was damaged: " << log.lines()[0].text;
    const std::int32_t counter = store.GetInt("counter", -1);
    EXPECT_GE(counter, lastAck);
    EXPECT_EQ(store.GetString("payload"), Payload(counter));
    EXPECT_EQ(store.GetFloat("ratio", -1.0f), static_cast<float>(counter) * 0.1f);
    // "unflushed" = i is set after flush i, so only flush i+1 can have written it.
    if (store.HasKey("unflushed")) {
      EXPECT_EQ(store.GetInt("unflushed", -1), counter - 1);
    }
  }
  Log::SetStderr(true);
}

}  // namespace
}  // namespace sky
