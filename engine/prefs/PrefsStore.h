#pragma once
// The persistent key/value preferences store.
//
// Each key holds one value of one type (int, float or string); reading a key as another type
// gives the caller's default, and writing it with another type replaces it. Writes live in
// memory until Flush(), Close() or destruction writes the whole table to the file, durably and
// atomically. Main thread only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/prefs/PrefsCodec.h"
#include "engine/prefs/PrefsValue.h"

namespace sky {

class PrefsStore {
 public:
  using Observer = std::function<void(const PrefsEvent&)>;

  static constexpr std::size_t kMaxFileBytes = 4u << 20;  ///< bytes: larger files are set aside unread

  /// Loads the file at `file` if there is one. A file that cannot be used (damaged, truncated,
  /// wrongly typed, too large, unreadable) is renamed to "<file>.corrupt-<timestamp>", one
  /// warning is logged and the store starts empty. Temporary files that a write cut short by a
  /// crash left beside the file are removed.
  explicit PrefsStore(std::filesystem::path file);
  /// Writes unflushed values, as Close() does.
  ~PrefsStore();
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  /// "$XDG_DATA_HOME/skyhop/prefs.json", or "~/.local/share/skyhop/prefs.json" when that variable
  /// is unset or not absolute; the folders are created.
  static std::filesystem::path DefaultPath();

  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
  void SetInt(std::string_view key, std::int32_t value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  /// Removes every key (durable at the next flush).
  void DeleteAll();
  /// Makes every value written so far durable. Returns false (and logs a warning) when the file
  /// could not be written; the values then stay in memory for the next attempt.
  bool Flush();
  /// Clean shutdown: writes unflushed values. The store stays usable.
  void Close();

  /// Told about every Set, Flush and DeleteAll call (not about the write at Close).
  void SetObserver(Observer observer) { observer_ = std::move(observer); }

  const std::filesystem::path& path() const { return path_; }
  const PrefsEntries& entries() const { return entries_; }
  /// True while there are writes that are not yet in the file.
  bool dirty() const { return dirty_; }

 private:
  void Load();
  void RemoveStaleTemporaries() const;
  void Set(std::string_view key, PrefsValue value);
  bool WriteIfDirty();
  void Notify(const PrefsEvent& event) const;

  std::filesystem::path path_;
  PrefsEntries entries_;
  bool dirty_ = false;
  Observer observer_;
};

}  // namespace sky
