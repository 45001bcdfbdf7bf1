/*
 * Keeps unconfirmed uploads as one JSON string in the preferences store and holds no copy of the
 * list between calls. Add and Remove each read the whole state, change it in memory and write it
 * all back, while uploads() only reads. The run counter is stored beside the list, so numbering
 * goes on after a restart. Add leaves flushing to its caller; Remove flushes by itself.
 */
#include "sdk/leaderboard/PendingUploads.h"

#include <algorithm>
#include <limits>
#include <random>

#include <nlohmann/json.hpp>

namespace sky::sdk {

namespace {
constexpr size_t kPrefixDigits = 16;
// The longest run Add can make is 16 + 1 + 20 = 37 characters, as a 64-bit counter has at most 20
// decimal digits, so the limit of 40 never rejects one.
constexpr size_t kMaxRunLength = 40;

std::string Hex64(std::uint64_t value) {
  constexpr const char* kDigits = "0123456789abcdef";
  std::string text(kPrefixDigits, '0');
  // Fills from the last digit backwards, four bits a step: 0x2f gives fourteen zeros and then
  // "2f". The test `i-- > 0` ends the loop before the unsigned index can wrap.
  for (size_t i = kPrefixDigits; i-- > 0; value >>= 4) text[i] = kDigits[value & 0xFu];
  return text;
}

bool IsPrefix(const std::string& text) {
  return text.size() == kPrefixDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsRun(const std::string& run) {
  return !run.empty() && run.size() <= kMaxRunLength &&
         std::all_of(run.begin(), run.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'; });
}

std::uint64_t SystemRandom() {
  std::random_device device;
  // The cast must come before the shift, because shifting a 32-bit value by 32 is undefined.
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}
}  // namespace

PendingUploads::PendingUploads(PrefsStore& prefs, RandomSource random)
    : prefs_(prefs), random_(random ? std::move(random) : RandomSource(SystemRandom)) {}

PendingUploads::State PendingUploads::Read() const {
  State state;
  // With exceptions off, text that does not parse gives a discarded value, which fails the
  // is_object test.
  const nlohmann::json root = nlohmann::json::parse(prefs_.GetString(kPrefsKey, ""), nullptr, false);
  if (!root.is_object()) return state;
  const auto prefix = root.find("prefix");
  const auto next = root.find("next");
  const auto uploads = root.find("uploads");
  if (prefix == root.end() || !prefix->is_string() || !IsPrefix(prefix->get<std::string>())) return state;
  if (next == root.end() || !next->is_number_unsigned()) return state;
  // The prefix is taken only once the counter has passed its check too. Add reads an empty prefix
  // as "draw a new one"; an old prefix with a restarted counter would hand out runs already used.
  state.prefix = prefix->get<std::string>();
  state.next = next->get<std::uint64_t>();
  if (uploads == root.end() || !uploads->is_array()) return state;
  for (const nlohmann::json& item : *uploads) {
    // An entry of another shape is skipped: the rest still go out.
    if (!item.is_object()) continue;
    const auto run = item.find("run");
    const auto board = item.find("board");
    const auto name = item.find("name");
    const auto score = item.find("score");
    if (run == item.end() || !run->is_string() || !IsRun(run->get<std::string>())) continue;
    if (board == item.end() || !board->is_string() || name == item.end() || !name->is_string()) continue;
    if (score == item.end() || !score->is_number_integer()) continue;
    // Read as 64 bits so that 3000000000 is rejected by the range test instead of being narrowed
    // to a wrong int.
    const std::int64_t seconds = score->get<std::int64_t>();
    if (seconds < 0 || seconds > std::numeric_limits<int>::max()) continue;
    state.uploads.push_back({run->get<std::string>(), board->get<std::string>(), name->get<std::string>(),
                             static_cast<int>(seconds)});
  }
  return state;
}

void PendingUploads::Write(const State& state) {
  nlohmann::json uploads = nlohmann::json::array();
  for (const PendingUpload& u : state.uploads)
    uploads.push_back({{"run", u.run}, {"board", u.publicKey}, {"name", u.username}, {"score", u.score}});
  prefs_.SetString(kPrefsKey, nlohmann::json{{"prefix", state.prefix}, {"next", state.next}, {"uploads", uploads}}.dump());
}

PendingUpload PendingUploads::Add(const std::string& publicKey, const std::string& username, int score) {
  State state = Read();
  if (state.prefix.empty()) {
    state.prefix = Hex64(random_());
    state.next = 1;
  }
  PendingUpload upload{state.prefix + "-" + std::to_string(state.next++), publicKey, username, score};
  // Lower is better: with 95 and 90 pending, adding 92 drops 95 and keeps 90, and 92 is queued as
  // well.
  std::erase_if(state.uploads, [&](const PendingUpload& u) {
    return u.publicKey == publicKey && u.username == username && u.score >= score;
  });
  state.uploads.push_back(upload);
  if (state.uploads.size() > kMaxUploads) state.uploads.erase(state.uploads.begin());
  Write(state);
  return upload;
}

void PendingUploads::Remove(const std::string& run) {
  State state = Read();
  if (std::erase_if(state.uploads, [&](const PendingUpload& u) { return u.run == run; }) == 0) return;
  Write(state);
  // Without this flush a restart could bring the run back and send it again.
  prefs_.Flush();
}

std::vector<PendingUpload> PendingUploads::uploads() const { return Read().uploads; }

}  // namespace sky::sdk
