/*
 * Holds the preferences in memory, reading the file once at construction and rewriting it whole
 * when something has changed. The typed setters all pass through Set, which updates the table,
 * marks it dirty and then tells the observer. Flush, Close and the destructor share WriteIfDirty,
 * which clears the dirty mark only after a successful write, so a failed save is tried again at
 * the next call.
 */
#include "engine/prefs/PrefsStore.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "engine/core/Log.h"
#include "engine/prefs/DurableFile.h"

namespace sky {

namespace {

// Tries HOME, then the user database, then the current folder. An empty HOME counts as unset.
std::filesystem::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  // getpwuid_r puts the strings of entry into this buffer, so pw_dir is valid only while buf
  // lives; the return copies it into a path first.
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives result 0 with found still null, so both need checking.
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return ".";
}

// Returns null both for an absent key and for a value of another type, which is how the getters
// fall back to the default in either case. The pointer refers into the table, so use it before the
// entry changes.
template <class T>
const T* Find(const PrefsEntries& entries, std::string_view key) {
  const auto it = entries.find(key);
  return it == entries.end() ? nullptr : std::get_if<T>(&it->second);
}

}  // namespace

PrefsStore::PrefsStore(std::filesystem::path file) : path_(std::move(file)) { Load(); }

PrefsStore::~PrefsStore() { Close(); }

std::filesystem::path PrefsStore::DefaultPath() {
  std::filesystem::path base;
  // Relative values are to be ignored, as the XDG base-directory rules say.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && std::filesystem::path(xdg).is_absolute())
    base = xdg;
  else
    base = HomeFolder() / ".local" / "share";
  const auto folder = base / "skyhop";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) Log::Warning("Preferences: cannot create " + folder.string() + ": " + ec.message());
  return folder / "prefs.json";
}

// Matches on prefix and exact length. For "prefs.json" the prefix is 15 characters, so only
// 21-character names qualify: "prefs.json.tmp-aB3xZ9" is removed, "prefs.json.tmp-old" stays.
void PrefsStore::RemoveStaleTemporaries() const {
  const std::string prefix = path_.filename().string() + DurableFile::kTemporarySuffix;
  std::error_code ec;
  // A bare file name has an empty parent path, which cannot be listed.
  const auto folder = path_.parent_path().empty() ? std::filesystem::path(".") : path_.parent_path();
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + DurableFile::kTemporaryTagLength && name.starts_with(prefix)) {
      // A separate error code, so that one failed removal does not end the loop, which stops when
      // ec is set.
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

// On every path but a successful decode, entries_ and dirty_ keep their initial values, so a bad
// file leaves an empty, clean store. A missing file is the normal first run and logs nothing.
void PrefsStore::Load() {
  RemoveStaleTemporaries();
  const auto read = DurableFile::Read(path_, kMaxFileBytes);
  std::string problem;
  switch (read.status) {
    case DurableFile::ReadStatus::Missing: return;
    case DurableFile::ReadStatus::Ok: {
      auto decoded = PrefsCodec::Decode(read.data);
      if (decoded.error.empty()) {
        entries_ = std::move(decoded.entries);
        return;
      }
      problem = decoded.error;
      break;
    }
    case DurableFile::ReadStatus::TooLarge:
    case DurableFile::ReadStatus::Unreadable: problem = read.error; break;
  }
  std::string moveError;
  const auto aside = DurableFile::MoveAside(path_, moveError);
  std::string message = "Preferences file " + path_.string() + " could not be used (" + problem + "); ";
  if (!aside.empty())
    message += "moved it to " + aside.string() + " and started with empty preferences.";
  else
    message += "could not move it aside (" + moveError + "); started with empty preferences, and the next flush replaces it.";
  Log::Warning(message);
}

std::int32_t PrefsStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
  const auto* v = Find<std::int32_t>(entries_, key);
  return v ? *v : defaultValue;
}

float PrefsStore::GetFloat(std::string_view key, float defaultValue) const {
  const auto* v = Find<float>(entries_, key);
  return v ? *v : defaultValue;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  const auto* v = Find<std::string>(entries_, key);
  return v ? *v : std::string(defaultValue);
}

void PrefsStore::SetInt(std::string_view key, std::int32_t value) { Set(key, value); }
void PrefsStore::SetFloat(std::string_view key, float value) { Set(key, value); }
void PrefsStore::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }

// Marks the store dirty even when the new value equals the old one. The observer runs last and so
// sees the updated table; the event holds its own copies of key and value.
void PrefsStore::Set(std::string_view key, PrefsValue value) {
  auto it = entries_.find(key);
  if (it == entries_.end())
    it = entries_.emplace(std::string(key), std::move(value)).first;
  else
    it->second = std::move(value);
  dirty_ = true;
  Notify({PrefsOp::Set, it->first, it->second});
}

bool PrefsStore::HasKey(std::string_view key) const { return entries_.find(key) != entries_.end(); }

// Also marks an already empty table dirty, so the next flush writes a file with no entries.
void PrefsStore::DeleteAll() {
  entries_.clear();
  dirty_ = true;
  Notify({PrefsOp::Clear, {}, std::nullopt});
}

// The observer is told after the attempt, whether it wrote, failed or had nothing to do; only the
// return value carries the outcome.
bool PrefsStore::Flush() {
  const bool ok = WriteIfDirty();
  Notify({PrefsOp::Flush, {}, std::nullopt});
  return ok;
}

void PrefsStore::Close() { WriteIfDirty(); }

bool PrefsStore::WriteIfDirty() {
  if (!dirty_) return true;
  const std::string error = DurableFile::Replace(path_, PrefsCodec::Encode(entries_));
  if (!error.empty()) {
    Log::Warning("Preferences: could not save " + path_.string() + " (" + error +
                 "); the values stay in memory until the next flush.");
    return false;
  }
  dirty_ = false;
  return true;
}

void PrefsStore::Notify(const PrefsEvent& event) const {
  // Calling an empty std::function would throw.
  if (observer_) observer_(event);
}

}  // namespace sky
