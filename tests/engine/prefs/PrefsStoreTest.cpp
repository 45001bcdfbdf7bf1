/*
 * Runs PrefsStore against real files in a fresh folder and checks both its answers and what it
 * leaves on disk. A store loads its file when constructed, setters change memory, and Flush, Close
 * or the destructor writes the changes out. Several tests therefore use inner scopes or
 * short-lived second stores to see the file independently of the first store's memory. Log lines
 * are collected by the fixture, so warnings can be counted and ordinary use shown to be silent.
 * The last group feeds in unusable files, which must be moved aside and not overwritten.
 */
#include "engine/prefs/PrefsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/Log.h"
#include "tests/engine/prefs/TempFolder.h"

namespace sky {
namespace {

// Binary mode keeps the bytes as they are, which the comparison of set-aside files relies on. A
// file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// Directory iteration has no specified order, so the names are sorted to let tests compare by
// position. Only the last path component is kept.
std::vector<std::filesystem::path> FolderContents(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Member order matters: file_ is built from folder_, so the folder must come first. Destruction
// runs in reverse, so the folder is removed after the log is gone, and stores local to a test body
// have already written by then.
class PrefsStoreTest : public ::testing::Test {
 protected:
  PrefsStoreTest() { Log::SetStderr(false); }
  ~PrefsStoreTest() override { Log::SetStderr(true); }

  test::TempFolder folder_;
  std::filesystem::path file_ = folder_ / "prefs.json";
  MemoryLog log_;
};

TEST_F(PrefsStoreTest, EachKeyHoldsOneTypeAndOtherTypesReadAsTheDefault) {
  PrefsStore store(file_);
  EXPECT_FALSE(store.HasKey("a"));
  EXPECT_EQ(store.GetInt("a", 7), 7);
  EXPECT_EQ(store.GetFloat("a", -1.0f), -1.0f);
  EXPECT_EQ(store.GetString("a"), "");
  EXPECT_EQ(store.GetString("a", " "), " ");

  store.SetInt("level", 3);
  store.SetFloat("time", 12.5f);
  store.SetString("name", "Ada");
  EXPECT_EQ(store.GetInt("level", 0), 3);
  EXPECT_EQ(store.GetFloat("level", -1.0f), -1.0f);
  EXPECT_EQ(store.GetString("level", "d"), "d");
  EXPECT_EQ(store.GetFloat("time", 0.0f), 12.5f);
  EXPECT_EQ(store.GetInt("time", -5), -5);
  EXPECT_EQ(store.GetString("name"), "Ada");
  EXPECT_EQ(store.GetInt("name", 9), 9);
  EXPECT_TRUE(store.HasKey("level"));

  // A write with another type replaces the key and its type.
  store.SetString("level", "three");
  EXPECT_EQ(store.GetInt("level", -1), -1);
  EXPECT_EQ(store.GetString("level"), "three");
  // Reading a missing key or one of another type is ordinary use and logs nothing.
  EXPECT_EQ(log_.lines().size(), 0u);
}

TEST_F(PrefsStoreTest, FlushedValuesReadBackBitIdenticalInANewStore) {
  // These are values that a decimal text form easily loses: the sign of zero, the smallest
  // denormal, the largest finite float, and the infinities, for which JSON has no number.
  const std::vector<float> floats = {0.1f, -0.0f, 1.0f / 3.0f, std::numeric_limits<float>::denorm_min(),
                                     std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                     -123456.789f, std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity()};
  {
    PrefsStore store(file_);
    for (std::size_t i = 0; i < floats.size(); ++i) store.SetFloat("f" + std::to_string(i), floats[i]);
    // NaN stays out of the list because its exact bits need not survive; it is checked with isnan
    // below.
    store.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    store.SetInt("min", std::numeric_limits<std::int32_t>::min());
    store.SetInt("max", std::numeric_limits<std::int32_t>::max());
    store.SetString("text", "caf\xc3\xa9 \"quoted\"\n\\");
    store.SetString("", "empty key");
    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(store.dirty());
  }
  PrefsStore again(file_);
  // The default 7.0f is not in the list, so a key missing from the file cannot pass as a match.
  for (std::size_t i = 0; i < floats.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(again.GetFloat("f" + std::to_string(i), 7.0f)),
              std::bit_cast<std::uint32_t>(floats[i]))
        << "float " << i;
  EXPECT_TRUE(std::isnan(again.GetFloat("nan", 0.0f)));
  EXPECT_EQ(again.GetInt("min", 0), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(again.GetInt("max", 0), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(again.GetString("text"), "caf\xc3\xa9 \"quoted\"\n\\");
  EXPECT_EQ(again.GetString(""), "empty key");
  EXPECT_EQ(log_.lines().size(), 0u);
}

TEST_F(PrefsStoreTest, FileHasTheDocumentedShapeAndNoTemporaryIsLeft) {
  {
    PrefsStore store(file_);
    store.SetInt("LevelPreviousGame", 3);
    store.SetFloat("TimePreviousGame", 0.5f);
    store.SetString("PlayerName", "Ada");
    store.Flush();
  }
  // Both sides are parsed before comparison, so whitespace and key order in the file do not
  // matter.
  const auto doc = nlohmann::json::parse(ReadFile(file_));
  const auto expected = nlohmann::json::parse(R"({"version":1,"entries":{
      "LevelPreviousGame":{"type":"int","value":3},
      "TimePreviousGame":{"type":"float","value":0.5},
      "PlayerName":{"type":"string","value":"Ada"}}})");
  EXPECT_EQ(doc, expected);
  EXPECT_EQ(FolderContents(folder_.path()), std::vector<std::filesystem::path>{"prefs.json"});
}

TEST_F(PrefsStoreTest, UnflushedWritesReachTheFileOnlyAtFlushCloseOrDestruction) {
  // Each call opens another store on the same path, so it sees what is on disk and not what the
  // first store holds in memory.
  auto readBack = [&](std::string_view key) { return PrefsStore(file_).GetInt(key, -1); };
  {
    PrefsStore store(file_);
    store.SetInt("a", 1);
    EXPECT_EQ(readBack("a"), -1);  // nothing on disk yet
    store.Flush();
    EXPECT_EQ(readBack("a"), 1);
    store.SetInt("b", 2);
    EXPECT_EQ(readBack("b"), -1);
    store.Close();
    EXPECT_EQ(readBack("b"), 2);
    store.SetInt("c", 3);  // still usable after Close; the destructor writes it
  }
  EXPECT_EQ(readBack("c"), 3);
}

TEST_F(PrefsStoreTest, DeleteAllEmptiesTheStoreAndIsDurableAtTheNextFlush) {
  {
    PrefsStore store(file_);
    store.SetInt("money", 40);
    store.Flush();
  }
  {
    PrefsStore store(file_);
    store.DeleteAll();
    EXPECT_FALSE(store.HasKey("money"));
    // The first store is already empty in memory, while a new one still loads 40 from the file.
    EXPECT_EQ(PrefsStore(file_).GetInt("money", 0), 40);  // not flushed yet
    store.SetInt("FirstGame", 1);
    store.Flush();
  }
  PrefsStore store(file_);
  EXPECT_FALSE(store.HasKey("money"));
  EXPECT_EQ(store.GetInt("FirstGame", 0), 1);
}

TEST_F(PrefsStoreTest, ObserverSeesEverySetFlushAndClearInOrder) {
  PrefsStore store(file_);
  std::vector<std::string> seen;
  // Turns each event into one line. Only events that carry a value get the key, type and value
  // added, as in "set TimePreviousGame float 41.25"; flush and clear stay single words.
  store.SetObserver([&](const PrefsEvent& e) {
    std::string line = ToString(e.op);
    if (e.value) {
      line += std::string(" ") + e.key + " " + ToString(TypeOf(*e.value)) + " ";
      std::visit([&](const auto& v) {
        std::ostringstream s;
        s << v;
        line += s.str();
      }, *e.value);
    }
    seen.push_back(line);
  });
  store.SetInt("LevelPreviousGame", 3);
  store.SetFloat("TimePreviousGame", 41.25f);
  store.Flush();
  store.Flush();  // a flush with nothing new is still reported
  store.SetString("PlayerName", "Ada");
  store.DeleteAll();
  store.Close();  // shutdown is not a game flush
  EXPECT_EQ(seen, (std::vector<std::string>{"set LevelPreviousGame int 3", "set TimePreviousGame float 41.25",
                                            "flush", "flush", "set PlayerName string Ada", "clear"}));
}

TEST_F(PrefsStoreTest, FailedFlushWarnsKeepsValuesAndSucceedsLater) {
  // The parent folder does not exist yet, which is what makes the first Flush fail.
  const auto missingFolder = folder_ / "not-yet";
  PrefsStore store(missingFolder / "prefs.json");
  store.SetInt("money", 5);
  EXPECT_FALSE(store.Flush());
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1);
  // Staying dirty is what lets the later Flush write the 5 without another SetInt.
  EXPECT_TRUE(store.dirty());
  EXPECT_EQ(store.GetInt("money", 0), 5);

  std::filesystem::create_directory(missingFolder);
  EXPECT_TRUE(store.Flush());
  EXPECT_EQ(PrefsStore(missingFolder / "prefs.json").GetInt("money", 0), 5);
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1);
}

TEST_F(PrefsStoreTest, TemporariesLeftByACrashAreRemovedOnLoad) {
  // The first name is the store's own file name followed by a temporary suffix, so it is deleted
  // on load. The second belongs to another file in the same folder and must survive.
  WriteFile(folder_ / "prefs.json.tmp-Ab12Cd", "{\"version\":1,");
  WriteFile(folder_ / "other.json.tmp-Ab12Cd", "not ours");
  PrefsStore store(file_);
  EXPECT_EQ(FolderContents(folder_.path()), std::vector<std::filesystem::path>{"other.json.tmp-Ab12Cd"});
}

TEST_F(PrefsStoreTest, DefaultPathUsesTheUserDataFolderAndCreatesIt) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  // The values are copied because setenv may invalidate the pointers that getenv returned. From
  // here on the pointers serve only to tell an unset variable from an empty one.
  const std::string savedXdg = oldXdg ? oldXdg : "";
  const std::string savedHome = oldHome ? oldHome : "";

  setenv("XDG_DATA_HOME", (folder_ / "xdg").c_str(), 1);
  EXPECT_EQ(PrefsStore::DefaultPath(), folder_ / "xdg" / "skyhop" / "prefs.json");
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "xdg" / "skyhop"));

  // A relative XDG_DATA_HOME is ignored in favour of ~/.local/share.
  setenv("XDG_DATA_HOME", "relative/path", 1);
  setenv("HOME", (folder_ / "home").c_str(), 1);
  EXPECT_EQ(PrefsStore::DefaultPath(), folder_ / "home" / ".local" / "share" / "skyhop" / "prefs.json");
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "home" / ".local" / "share" / "skyhop"));

  // A variable that was unset is removed again and not set to an empty string, so later tests see
  // the environment as it was.
  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

// ---- files that cannot be used ----

struct BadFile {
  // Also used as the test name suffix, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // A std::string, since contents may include zero bytes.
  std::string contents;
};

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// The value is pasted in as raw JSON, so the caller supplies any quotes: "3.5" becomes a number,
// while "\"3\"" becomes the string "3".
std::string Entry(const std::string& type, const std::string& value) {
  return R"({"version":1,"entries":{"k":{"type":")" + type + R"(","value":)" + value + "}}}";
}

// Binary passes its length, 4 escaped bytes plus 7 letters, because the leading zero byte would
// otherwise end the string at once. 2147483648 is one past the largest 32-bit integer, and 1e300
// fits a double but not a float. In InvalidUtf8, C3 opens a two-byte sequence that 28 cannot
// continue; such bytes are replaced when encoding but rejected when loading. DeeplyNested has
// 1048576 open brackets, enough to exhaust the stack of a naive recursive parser. TooLarge is
// well-formed and fails by size alone.
std::vector<BadFile> BadFiles() {
  const std::string good = R"({"version":1,"entries":{"a":{"type":"int","value":1},"b":{"type":"string","value":"x"}}})";
  return {
      {"Empty", ""},
      {"Truncated", good.substr(0, good.size() / 2)},
      {"Binary", std::string("\x00\xff\x13\x37garbage", 11)},
      {"NotAnObject", "[1,2,3]"},
      {"NoVersion", R"({"entries":{}})"},
      {"FutureVersion", R"({"version":2,"entries":{}})"},
      {"EntriesNotAnObject", R"({"version":1,"entries":[]})"},
      {"EntryNotAnObject", R"({"version":1,"entries":{"k":5}})"},
      {"MissingValue", R"({"version":1,"entries":{"k":{"type":"int"}}})"},
      {"UnknownType", Entry("bool", "true")},
      {"IntGivenAsString", Entry("int", "\"3\"")},
      {"IntWithFraction", Entry("int", "3.5")},
      {"IntOutOfRange", Entry("int", "2147483648")},
      {"FloatGivenAsBool", Entry("float", "true")},
      {"FloatOutOfRange", Entry("float", "1e300")},
      {"FloatUnknownWord", Entry("float", "\"fast\"")},
      {"StringGivenAsNumber", Entry("string", "12")},
      {"InvalidUtf8", Entry("string", "\"\xc3\x28\"")},
      {"DeeplyNested", std::string(1 << 20, '[')},
      {"TooLarge", R"({"version":1,"entries":{"k":{"type":"string","value":")" +
                       std::string(PrefsStore::kMaxFileBytes, 'x') + "\"}}}"},
  };
}

// Takes WithParamInterface and not TestWithParam, because the fixture already derives from Test
// and a second Test base would be ambiguous.
class PrefsBadFileTest : public PrefsStoreTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(PrefsBadFileTest, IsSetAsideWithOneWarningAndTheStoreStartsEmpty) {
  const std::string contents = GetParam().contents;
  WriteFile(file_, contents);
  {
    PrefsStore store(file_);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(log_.lines().size(), 1u);
    EXPECT_EQ(log_.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log_.Contains(file_.string()));
    // The bad file is moved during construction, before anything is written, so the Flush below
    // creates a new file and does not replace the evidence.
    EXPECT_FALSE(std::filesystem::exists(file_));
    store.SetInt("fresh", 1);
    EXPECT_TRUE(store.Flush());
  }
  const auto names = FolderContents(folder_.path());
  // Exactly the new file and the one set aside. The shorter name is a prefix of the other and so
  // sorts first.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "prefs.json");
  EXPECT_TRUE(names[1].string().starts_with("prefs.json.corrupt-")) << names[1];
  EXPECT_EQ(ReadFile(folder_.path() / names[1]), contents);  // the bad file is kept for inspection
  EXPECT_EQ(PrefsStore(file_).GetInt("fresh", 0), 1);
  // Loading the fresh file adds no line, so the count is still the one warning from the bad file.
  EXPECT_EQ(log_.lines().size(), 1u);
}

// The generator names each case after its file, as in Files/...Truncated, where the default would
// be an index.
INSTANTIATE_TEST_SUITE_P(Files, PrefsBadFileTest, ::testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsStoreTest, AFileOfExactlyTheCapIsRead) {
  const std::string head = R"({"version":1,"entries":{"k":{"type":"string","value":")";
  const std::string tail = "\"}}}";
  // The padding fills what the head and tail leave over, so the file is exactly kMaxFileBytes
  // long. The cap is inclusive: this size loads silently, while the TooLarge case exceeds it by
  // the length of its wrapping.
  const std::string padding(PrefsStore::kMaxFileBytes - head.size() - tail.size(), 'y');
  WriteFile(file_, head + padding + tail);
  PrefsStore store(file_);
  EXPECT_EQ(store.GetString("k"), padding);
  EXPECT_EQ(log_.lines().size(), 0u);
}

TEST_F(PrefsStoreTest, SomethingThatIsNotARegularFileIsSetAsideWithoutHanging) {
  for (const char* kind : {"fifo", "folder"}) {
    SCOPED_TRACE(kind);
    // The log lives as long as the test, so it is cleared for each kind to keep the expected count
    // at one.
    log_.Clear();
    if (std::string(kind) == "fifo") ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    else std::filesystem::create_directory(file_);
    PrefsStore store(file_);  // opening a FIFO for reading must not wait for a writer
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(log_.Count(LogLevel::Warning), 1);
    // symlink_status examines the path itself without following a link, so even a dangling link
    // left there would count as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file_)));
    store.SetInt("k", 2);
    EXPECT_TRUE(store.Flush());
    // Frees the path, now a regular file, so that the next kind can be created under the same
    // name.
    std::filesystem::remove(file_);
  }
}

TEST_F(PrefsStoreTest, TwoBadFilesInTheSameSecondGetDistinctAsideNames) {
  WriteFile(file_, "bad one");
  { PrefsStore store(file_); }
  WriteFile(file_, "bad two");
  { PrefsStore store(file_); }
  std::vector<std::string> asides;
  // Contents are compared because the suffixes are not known in advance. Had the names collided,
  // one bad file would have replaced the other and a single entry would remain.
  for (const auto& name : FolderContents(folder_.path())) asides.push_back(ReadFile(folder_.path() / name));
  std::sort(asides.begin(), asides.end());
  EXPECT_EQ(asides, (std::vector<std::string>{"bad one", "bad two"}));
  EXPECT_EQ(log_.Count(LogLevel::Warning), 2);
}

}  // namespace
}  // namespace sky
