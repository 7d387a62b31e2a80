#include "client/photo_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/hex_digits.h"
#include "common/read_file.h"
#include "common/utf8_sequence.h"

namespace photo_scorer {

namespace fs = std::filesystem;

namespace {

std::int64_t mtimeOf(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

Result<PhotoFile> describe(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return fail("cannot access '" + path.string() + "': " + ec.message());
  struct stat info;
  if (stat(canonical.c_str(), &info) != 0) {
    return fail("cannot access '" + path.string() + "': " + std::strerror(errno));
  }
  return PhotoFile{canonical.string(), mtimeOf(info)};
}

Status collectFolder(const fs::path& folder, std::vector<PhotoFile>& photos) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!hasJpegExtension(it->path().filename().string())) continue;
    std::error_code typeEc;
    if (it->is_directory(typeEc)) continue;
    // Anything else with a JPEG name (a broken link, a file that vanished) is kept,
    // so that reading it reports the trouble for that photo.
    auto photo = describe(it->path());
    if (photo) {
      photos.push_back(std::move(*photo));
    } else {
      photos.push_back(PhotoFile{fs::absolute(it->path()).lexically_normal().string(), 0});
    }
  }
  if (ec) return fail("cannot search '" + folder.string() + "': " + ec.message());
  return {};
}

}  // namespace

std::string photoId(std::string_view path) {
  std::string id;
  id.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    std::size_t length = utf8SequenceLength(path, i);
    if (length == 0) {
      auto byte = static_cast<unsigned char>(path[i]);
      id.push_back('\0');
      appendHexDigits(id, byte, 2);
      ++i;
    } else {
      id.append(path.substr(i, length));
      i += length;
    }
  }
  return id;
}

bool hasJpegExtension(const std::string& name) {
  auto endsWith = [&](std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
      return a == std::tolower(static_cast<unsigned char>(b));
    });
  };
  return endsWith(".jpg") || endsWith(".jpeg");
}

Result<std::vector<PhotoFile>> collectPhotos(const std::vector<std::string>& paths) {
  std::vector<PhotoFile> photos;
  for (const std::string& given : paths) {
    std::error_code ec;
    fs::file_status status = fs::status(given, ec);
    if (ec || !fs::exists(status)) {
      std::string reason = ec ? ec.message() : "No such file or directory";
      return fail("cannot access '" + given + "': " + reason);
    }
    if (fs::is_directory(status)) {
      auto found = collectFolder(given, photos);
      if (!found) return std::unexpected(found.error());
      continue;
    }
    auto photo = describe(given);
    if (!photo) return std::unexpected(photo.error());
    photos.push_back(std::move(*photo));
  }
  std::sort(photos.begin(), photos.end(),
            [](const PhotoFile& a, const PhotoFile& b) { return a.path < b.path; });
  photos.erase(std::unique(photos.begin(), photos.end(),
                           [](const PhotoFile& a, const PhotoFile& b) { return a.path == b.path; }),
               photos.end());
  return photos;
}

Result<PhotoContent> readPhoto(const std::string& path) {
  // Non-blocking, so that a FIFO with a JPEG name cannot stall the run; it is refused
  // below, and regular files ignore the flag.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::string("cannot read: ") + std::strerror(errno));
  PhotoContent content;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int err = errno;
    close(fd);
    return fail(std::string("cannot read: ") + std::strerror(err));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return fail("cannot read: not a regular file");
  }
  content.mtimeNs = mtimeOf(info);
  auto bytes = readToEnd(fd);
  close(fd);
  if (!bytes) return fail("cannot read: " + bytes.error().message());
  content.bytes = std::move(*bytes);
  return content;
}

}  // namespace photo_scorer
