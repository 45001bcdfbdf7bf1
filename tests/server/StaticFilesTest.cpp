/*
 * Builds small web folders on disk and checks which request paths StaticFiles answers, with which
 * bytes, and when it reads a file again. The files are written before StaticFiles is constructed,
 * because its constructor throws unless the root is an existing folder. Load gives an optional
 * holding a shared body; an empty optional stands for a refusal and for a missing file alike.
 */
#include "server/StaticFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/server/TempFolder.h"

namespace skyserver {
namespace {

// The stream is a temporary, closed at the end of its statement, so the text is on disk before the
// next Load. An existing file is overwritten.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(StaticFilesTest, ServesOnlyFilesInsideTheFolder) {
  test::TempFolder temp;
  const auto web = temp.path() / "web";
  WriteFile(web / "index.html", "home");
  WriteFile(web / "game.wasm", "wasm");
  WriteFile(web / "levels" / "index.html", "levels");
  WriteFile(web / ".env", "hidden");
  // This file lies beside the web folder, not in it; the ".." paths and both symlinks below lead
  // to it or its folder.
  WriteFile(temp.path() / "secret.txt", "outside");
  std::filesystem::create_symlink(temp.path() / "secret.txt", web / "link.txt");
  std::filesystem::create_directory_symlink(temp.path(), web / "up");

  const StaticFiles files(web);
  struct Case {
    const char* path;
    const char* body;  ///< null: refused
  };
  // Dot segments are refused even when they stay inside: "/levels/../index.html" would resolve to
  // the home page and still gets nothing.
  const Case cases[] = {
      {"/", "home"},
      {"/index.html", "home"},
      {"//index.html", "home"},
      {"/levels", "levels"},
      {"/levels/", "levels"},
      {"/game.wasm", "wasm"},
      {"/../secret.txt", nullptr},
      {"/levels/../../secret.txt", nullptr},
      {"/levels/../index.html", nullptr},
      {"/./index.html", nullptr},
      {"/.env", nullptr},
      {"/..\\secret.txt", nullptr},
      {"/link.txt", nullptr},
      {"/up/secret.txt", nullptr},
      {"/missing.html", nullptr},
      {"index.html", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto file = files.Load(c.path);
    if (c.body == nullptr) {
      EXPECT_FALSE(file.has_value()) << c.path;
    } else {
      ASSERT_TRUE(file.has_value()) << c.path;
      EXPECT_EQ(*file->body, c.body) << c.path;
    }
  }
  // The length is given because a plain literal would end at the NUL and ask for the valid
  // "/index.html": 11 characters, the NUL and 4 more make 16.
  EXPECT_FALSE(files.Load(std::string("/index.html\0.png", 16)).has_value());
  EXPECT_STREQ(StaticFiles::ContentTypeFor("a/game.wasm"), "application/wasm");
  EXPECT_STREQ(StaticFiles::ContentTypeFor("index.html"), "text/html; charset=utf-8");
  EXPECT_STREQ(StaticFiles::ContentTypeFor("blob.bin"), "application/octet-stream");
}

TEST(StaticFilesTest, AFileIsReadOnceAndSharedUntilItChanges) {
  test::TempFolder temp;
  const auto web = temp.path() / "web";
  WriteFile(web / "game.data", "first");
  const StaticFiles files(web);
  const auto first = files.Load("/game.data");
  const auto again = files.Load("/game.data");
  ASSERT_TRUE(first && again);
  // Comparing pointers, not text, shows that both answers share one buffer.
  EXPECT_EQ(first->body.get(), again->body.get());
  // The new text is longer (14 bytes against 5), so the file's size changes even if both writes
  // fall within one timestamp tick.
  WriteFile(web / "game.data", "second version");
  const auto changed = files.Load("/game.data");
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed->body, "second version");
  EXPECT_EQ(*first->body, "first");  // an answer being sent keeps its bytes
}

TEST(StaticFilesTest, RefusesARootThatIsNotAFolder) {
  test::TempFolder temp;
  WriteFile(temp.path() / "file.txt", "x");
  EXPECT_THROW(StaticFiles(temp.path() / "file.txt"), std::runtime_error);
  EXPECT_THROW(StaticFiles(temp.path() / "absent"), std::runtime_error);
}

}  // namespace
}  // namespace skyserver
