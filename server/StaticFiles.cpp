#include "server/StaticFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <zlib.h>

namespace skyserver {
namespace {

/// FNV-1a over the content: the tag changes whenever a byte does (what revalidation needs; not
/// a defence against anyone, the files are public).
std::string EntityTagOf(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ull;
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return text;
}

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
  const std::filesystem::path resolved = std::filesystem::canonical(candidate, error);
  if (error || !IsUnder(resolved, root_)) return std::nullopt;
  if (!std::filesystem::is_regular_file(resolved, error)) return std::nullopt;
  return resolved;
}

std::optional<StaticFiles::File> StaticFiles::Load(std::string_view urlPath) const {
  const auto path = Resolve(urlPath);
  if (!path) return std::nullopt;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(*path, error);
  if (error || size > kMaxFileBytes) return std::nullopt;
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(*path, error);
  if (error) return std::nullopt;
  const std::string key = path->string();
  {
    std::lock_guard lock(keptMutex_);
    const auto found = kept_.find(key);
    if (found != kept_.end() && found->second.size == size && found->second.written == written) {
      return File{ContentTypeFor(*path), found->second.body, found->second.gzipped, found->second.etag};
    }
  }
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  auto body = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  const std::string contentType = ContentTypeFor(*path);
  std::shared_ptr<const std::string> gzipped;
  if (WorthCompressing(contentType)) gzipped = std::make_shared<const std::string>(Gzip(*body));
  const std::string etag = EntityTagOf(*body);
  std::lock_guard lock(keptMutex_);
  if (const auto old = kept_.find(key); old != kept_.end()) {
    keptBytes_ -= old->second.body->size();
    kept_.erase(old);
  }
  if (keptBytes_ + body->size() > kMaxKeptBytes) {
    kept_.clear();
    keptBytes_ = 0;
  }
  kept_[key] = {size, written, body, gzipped, etag};
  keptBytes_ += body->size() + (gzipped ? gzipped->size() : 0);
  return File{contentType, std::move(body), std::move(gzipped), etag};
}

const char* StaticFiles::ContentTypeFor(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<const char*, const char*>, 18> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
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
  const std::string extension = file.extension().string();
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

bool StaticFiles::WorthCompressing(const std::string& contentType) {
  return contentType.rfind("text/", 0) == 0 || contentType.rfind("application/", 0) == 0 ||
         contentType == "image/svg+xml";
}

std::string StaticFiles::Gzip(std::string_view bytes) {
  z_stream stream{};
  // 15 + 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib: deflateInit2 failed");
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib: deflate did not finish");
  return out;
}

}  // namespace skyserver
