// The pending uploads' key in the saved progress: written with the caller's flush, one run id
// per upload, a better time replacing a worse one of the same name, and a damaged key read as
// nothing pending.
#include "sdk/leaderboard/PendingUploads.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/core/Log.h"
#include "tests/sdk/TempFolder.h"

namespace sky::sdk {
namespace {

// Two board keys of 64 characters each. The tests compare them whole, so all that matters is that
// they differ.
const std::string kBoard(64, 'a');
const std::string kOtherBoard(64, 'b');

// Leaves out the run ids so that expected lists can be written by hand, and keeps the stored
// order, which the replacement test relies on.
std::vector<std::pair<std::string, int>> NamesAndScores(const PendingUploads& pending) {
  std::vector<std::pair<std::string, int>> out;
  for (const PendingUpload& u : pending.uploads()) out.emplace_back(u.username, u.score);
  return out;
}

TEST(PendingUploadsTest, AnUploadIsDurableWithTheCallersFlushAndGoneOnceRemoved) {
  test::TempFolder folder;
  const std::string file = folder / "prefs.json";
  std::string run;
  {
    PrefsStore prefs(file);
    // A fixed draw makes the run id predictable: the number as 16 hexadecimal digits, a dash, then
    // a count that starts at 1.
    PendingUploads pending(prefs, [] { return 0x0123456789abcdefull; });
    run = pending.Add(kBoard, "ann", 125).run;
    EXPECT_EQ(run, "0123456789abcdef-1");
    EXPECT_TRUE(prefs.dirty()) << "written, not flushed: the caller's flush carries it";
    prefs.SetFloat("CurrentTime", 125.5f);
    ASSERT_TRUE(prefs.Flush());
  }
  // A second store on the same file sees only what the flush wrote, so the upload and CurrentTime
  // are both shown to have reached the disk.
  PrefsStore reopened(file);
  PendingUploads pending(reopened);
  EXPECT_EQ(pending.uploads(), (std::vector<PendingUpload>{{run, kBoard, "ann", 125}}));
  EXPECT_EQ(reopened.GetFloat("CurrentTime"), 125.5f);

  pending.Remove("no-such-run");
  EXPECT_FALSE(reopened.dirty()) << "nothing to forget, nothing written";
  pending.Remove(run);
  EXPECT_FALSE(reopened.dirty()) << "forgetting flushes at once";
  // Reads the file once more, so the removal is checked on disk and not just in memory. The
  // temporary store lives until the end of the full expression, long enough for empty() to use it.
  EXPECT_TRUE(PendingUploads(*std::make_unique<PrefsStore>(file)).empty());
}

TEST(PendingUploadsTest, EachUploadHasItsOwnRunAndABetterTimeReplacesAWorseOneOfTheSameName) {
  test::TempFolder folder;
  PrefsStore prefs(folder / "prefs.json");
  int draws = 0;
  // The counter goes up with each draw, so it shows below how many draws the five calls to Add
  // needed.
  PendingUploads pending(prefs, [&draws] { return ++draws * 0x1111ull; });
  std::set<std::string> runs;
  runs.insert(pending.Add(kBoard, "ann", 125).run);
  runs.insert(pending.Add(kBoard, "bob", 90).run);
  runs.insert(pending.Add(kOtherBoard, "ann", 200).run);
  runs.insert(pending.Add(kBoard, "ann", 100).run);  // replaces ann's 125 on this board
  runs.insert(pending.Add(kBoard, "ann", 110).run);  // slower than the pending 100: both stay
  EXPECT_EQ(runs.size(), 5u);
  EXPECT_EQ(draws, 1) << "one prefix for the device, then a count";
  // A lower score is better. The replacement goes to the end and does not take the old slot: ann's
  // 100 stands after the 200 of the other board, where her 125 had been first.
  EXPECT_EQ(NamesAndScores(pending),
            (std::vector<std::pair<std::string, int>>{{"bob", 90}, {"ann", 200}, {"ann", 100}, {"ann", 110}}));

  // Four are pending already, so 20 more make 24. With n4 at the front, those four and n0 to n3
  // have been dropped, which leaves 16.
  for (int i = 0; i < 20; ++i) pending.Add(kBoard, "n" + std::to_string(i), i);
  const auto kept = pending.uploads();
  ASSERT_EQ(kept.size(), PendingUploads::kMaxUploads);
  EXPECT_EQ(kept.front().username, "n4") << "the oldest go first";
  EXPECT_EQ(kept.back().username, "n19");
}

TEST(PendingUploadsTest, AKeyOfAnotherShapeReadsAsNothingPendingAndTheNextAddStartsItAfresh) {
  test::TempFolder folder;
  PrefsStore prefs(folder / "prefs.json");
  PendingUploads pending(prefs, [] { return 7ull; });
  const std::string good = R"({"prefix":"00000000000000aa","next":3,"uploads":[)";
  const std::string entry = R"({"run":"00000000000000aa-2","board":"b","name":"ann","score":12})";
  struct Case {
    std::string value;
    size_t pending;
  };
  // A bad prefix discards the whole key, even with a good entry in it. Under a good prefix bad
  // entries are skipped one by one: the 7, the run id with a space and the negative score go, and
  // ann's entry stays.
  const Case cases[] = {
      {"not json", 0},
      {"[]", 0},
      {R"({"prefix":"xyz","next":1,"uploads":[)" + entry + "]}", 0},
      {good + entry + "]}", 1},
      {good + R"(7, {"run":"bad run!","board":"b","name":"x","score":1}, {"run":"a-1","board":"b","name":"x","score":-4}, )" +
           entry + "]}",
       1},
  };
  // One PendingUploads serves all the rows, so uploads() has to follow the key as it now stands in
  // the store and not an earlier reading.
  for (const Case& c : cases) {
    prefs.SetString(PendingUploads::kPrefsKey, c.value);
    EXPECT_EQ(pending.uploads().size(), c.pending) << c.value;
  }
  prefs.SetString(PendingUploads::kPrefsKey, "{broken");
  // The broken key has no prefix to carry on from, so Add draws a new one, 7 padded to 16 digits,
  // and counts from 1 again.
  EXPECT_EQ(pending.Add(kBoard, "ann", 5).run, "0000000000000007-1");
  EXPECT_EQ(pending.uploads().size(), 1u);
}

}  // namespace
}  // namespace sky::sdk
