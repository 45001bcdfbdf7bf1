#include "server/StaticFiles.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace skyserver {
namespace {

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
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  File file{ContentTypeFor(*path), std::string(std::istreambuf_iterator<char>(in), {})};
  if (in.bad()) return std::nullopt;
  return file;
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
  const std::string extension = file.extension().string();
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

}  // namespace skyserver
