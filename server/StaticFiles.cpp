/*
 * Turns a decoded request path into a file under the root folder and hands back its bytes with a
 * content type. Load asks Resolve for the file, takes its size and time, and sends the kept body
 * when both still match; otherwise it reads the file and keeps the result. The kept map and its
 * byte total change together under keptMutex_, while the disk read runs outside that lock.
 * Refusals and read failures alike come back as an empty optional.
 */
#include "server/StaticFiles.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace skyserver {
namespace {

// Compares whole path elements, so /srv/web-old does not count as lying under /srv/web, as it
// would by text prefix. Both paths must already be canonical.
bool IsUnder(const std::filesystem::path& file, const std::filesystem::path& root) {
  return std::mismatch(root.begin(), root.end(), file.begin(), file.end()).first == root.end();
}

}  // namespace

StaticFiles::StaticFiles(const std::filesystem::path& root) {
  std::error_code error;
  root_ = std::filesystem::canonical(root, error);
  if (error || !std::filesystem::is_directory(root_)) {
    throw std::runtime_error("web folder " + root.string() + " is not a folder");
  }
}

std::optional<std::filesystem::path> StaticFiles::Resolve(std::string_view urlPath) const {
  if (urlPath.empty() || urlPath.front() != '/') return std::nullopt;
  if (urlPath.find('\0') != std::string_view::npos ||
      urlPath.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  std::filesystem::path relative;
  std::size_t start = 1;
  // Empty segments are skipped: "/a//b/" gives a/b, and "/" leaves relative empty, which means the
  // root itself.
  while (start <= urlPath.size()) {
    std::size_t end = urlPath.find('/', start);
    if (end == std::string_view::npos) end = urlPath.size();
    const std::string_view segment = urlPath.substr(start, end - start);
    if (!segment.empty()) {
      if (segment.front() == '.') return std::nullopt;  // "..", "." and hidden names
      relative /= std::string(segment);
    }
    start = end + 1;
  }

  std::error_code error;
  std::filesystem::path candidate = root_ / relative;
  if (std::filesystem::is_directory(candidate, error)) candidate /= "index.html";
  // canonical follows symbolic links and fails for an absent file. The IsUnder test has to use its
  // result, since a link inside the folder may lead out of it.
  const std::filesystem::path resolved = std::filesystem::canonical(candidate, error);
  if (error || !IsUnder(resolved, root_)) return std::nullopt;
  if (!std::filesystem::is_regular_file(resolved, error)) return std::nullopt;
  return resolved;
}

std::optional<StaticFiles::File> StaticFiles::Load(std::string_view urlPath) const {
  const auto path = Resolve(urlPath);
  if (!path) return std::nullopt;
  std::error_code error;
  // Size and time are taken before the read, so a file rewritten meanwhile no longer matches its
  // entry and is read again next time.
  const std::uintmax_t size = std::filesystem::file_size(*path, error);
  if (error || size > kMaxFileBytes) return std::nullopt;
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(*path, error);
  if (error) return std::nullopt;
  const std::string key = path->string();
  {
    std::lock_guard lock(keptMutex_);
    const auto found = kept_.find(key);
    if (found != kept_.end() && found->second.size == size && found->second.written == written) {
      return File{ContentTypeFor(*path), found->second.body};
    }
  }
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  auto body = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  std::lock_guard lock(keptMutex_);
  // Another request may have kept this file during the read. The old bytes come off the total
  // before the limit test, or a replaced file would count twice.
  if (const auto old = kept_.find(key); old != kept_.end()) {
    keptBytes_ -= old->second.body->size();
    kept_.erase(old);
  }
  // With 400 MB kept, a 150 MB file would pass the 512 MB limit, so the map is emptied and the
  // total restarts at 150 MB. Answers still being sent hold their own shared_ptr to the body.
  if (keptBytes_ + body->size() > kMaxKeptBytes) {
    kept_.clear();
    keptBytes_ = 0;
  }
  kept_[key] = {size, written, body};
  keptBytes_ += body->size();
  return File{ContentTypeFor(*path), std::move(body)};
}

const char* StaticFiles::ContentTypeFor(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<const char*, const char*>, 17> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".data", "application/octet-stream"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".ogg", "audio/ogg"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
  }};
  // Only the last extension counts: "app.js.map" is looked up as ".map" and gets the fallback
  // type.
  const std::string extension = file.extension().string();
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

}  // namespace skyserver
