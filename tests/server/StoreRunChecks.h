/*
 * Takes one store through a fixed sequence of previews, uploads, reads and a removal, where each
 * step relies on the entries the steps before it left. Lower scores are better and rank 1 is the
 * best, so the scores chosen decide which rank is read back.
 */
#pragma once
// What every store does with the run uploaded with a score (LeaderboardStore.h): kept with the
// entry, replaced only with a better score, gone with the entry; and what Preview says an
// upload would do. Shared by the SQLite and PostgreSQL store tests.
#include <gtest/gtest.h>

#include <string>

#include "server/LeaderboardStore.h"

namespace skyserver::test {

// The board must start empty, since the first upload has to be Created and land at rank 1. A
// failed ASSERT returns from this function only, not from the calling test.
inline void CheckRunsAreKeptWithTheirEntries(LeaderboardStore& store, const std::string& board) {
  const std::string device = "device-runs-0123456789";
  const auto put = [&](const std::string& name, std::int64_t score, std::string_view recording, std::string_view ghost,
                       const std::string& by) {
    UploadRequest upload{board, name, score, by, 1000 + score};
    upload.recording = recording;
    upload.ghost = ghost;
    return store.Upload(upload).outcome;
  };
  // A preview carries no recording or ghost, and its time is 0.
  const auto preview = [&](const std::string& name, std::int64_t score, const std::string& by) {
    return store.Preview({board, name, score, by, 0});
  };

  EXPECT_EQ(preview("Runner", 100, device), UploadOutcome::Created);
  ASSERT_EQ(put("Runner", 100, "recording 1", "ghost 1", device), UploadOutcome::Created);
  EntryRun run = store.ReadRun(board, 1);
  ASSERT_TRUE(run.found);
  EXPECT_EQ(run.name, "Runner");
  EXPECT_EQ(run.score, 100);
  EXPECT_EQ(run.recording, "recording 1");
  EXPECT_EQ(run.ghost, "ghost 1");
  EXPECT_EQ(run.version, store.BoardVersion(board));

  // Taken after the upload, so any write by the four previews below would show as a different
  // version.
  const std::int64_t version = store.BoardVersion(board);
  // Equalling the best of 100 is not an improvement; 99 is.
  EXPECT_EQ(preview("Runner", 100, device), UploadOutcome::Kept);
  EXPECT_EQ(preview("Runner", 99, device), UploadOutcome::Improved);
  // A score of 50 would win, but the name belongs to the first device, and ownership decides
  // before the score.
  EXPECT_EQ(preview("Runner", 50, "another-device-0123456789"), UploadOutcome::NameTaken);
  EXPECT_EQ(preview("runner", 50, "another-device-0123456789"), UploadOutcome::NameTaken) << "a look-alike";
  EXPECT_EQ(store.BoardVersion(board), version) << "a preview changes nothing";

  EXPECT_EQ(put("Runner", 120, "recording 2", "", device), UploadOutcome::Kept);
  EXPECT_EQ(store.ReadRun(board, 1).recording, "recording 1") << "a slower run does not replace the stored one";
  EXPECT_EQ(put("Runner", 90, "recording 3", "", device), UploadOutcome::Improved);
  run = store.ReadRun(board, 1);
  EXPECT_EQ(run.recording, "recording 3");
  EXPECT_EQ(run.ghost, "");
  // An improvement without a recording has to clear the stored one.
  EXPECT_EQ(put("Runner", 80, "", "", device), UploadOutcome::Improved);
  EXPECT_EQ(store.ReadRun(board, 1).recording, "") << "the old run did not make the new score";

  // 95 is behind Runner's 80, so this entry takes rank 2.
  ASSERT_EQ(put("Second", 95, "recording of Second", "", "device-second-0123456789"), UploadOutcome::Created);
  run = store.ReadRun(board, 2);
  ASSERT_TRUE(run.found);
  EXPECT_EQ(run.name, "Second");
  EXPECT_EQ(run.recording, "recording of Second");
  // With two entries rank 3 is past the end, ranks start at 1, and a board without entries has no
  // run at all.
  EXPECT_FALSE(store.ReadRun(board, 3).found);
  EXPECT_FALSE(store.ReadRun(board, 0).found);
  EXPECT_FALSE(store.ReadRun(std::string(64, 'f'), 1).found);

  ASSERT_TRUE(store.RemoveName(board, "Second"));
  EXPECT_FALSE(store.ReadRun(board, 2).found);
  // Another device can take the name once it is removed, and the same 95 puts it back at rank 2,
  // where a leftover recording would show.
  ASSERT_EQ(put("Second", 95, "", "", "device-other-0123456789"), UploadOutcome::Created);
  EXPECT_EQ(store.ReadRun(board, 2).recording, "") << "a removed entry's run went with it";
}

}  // namespace skyserver::test
