/*
 * Writes the score and stars of each scored photo into an XMP file named after it. For one photo
 * the old sidecar is read, its text updated in memory and the result renamed into place, so a
 * failure at any step leaves the old file as it was. The batch goes on past failures and gathers
 * them in a tally, which becomes a one-line summary.
 */
#include "client/rating_sidecars.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/common.h"

namespace photo_scorer {
namespace {

std::string systemError(int err) { return std::strerror(err); }

struct ExistingSidecar {
  std::string text;  // empty when there is no sidecar yet
  // Empty for a new sidecar, which tells replaceFile to leave the mode to the umask.
  std::optional<mode_t> permissions;
};

Result<ExistingSidecar> readExisting(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    // Only a missing file counts as an empty sidecar. Any other error stops here, so that a
    // sidecar that cannot be reached is not taken for a new one and overwritten.
    if (errno == ENOENT) return ExistingSidecar{};
    return fail("cannot read: " + systemError(errno));
  }
  if (!S_ISREG(status.st_mode)) return fail("cannot read: not a regular file");
  auto text = readFile(path);
  if (!text) return fail("cannot read: " + text.error().message());
  // The mask drops the file type and keeps the mode bits: 0100644 becomes 0644.
  return ExistingSidecar{std::move(*text), status.st_mode & 07777};
}

Status writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(systemError(errno));
    // A write may take only part: after 600 of 1000 bytes the next one starts at 600 and asks for
    // 400.
    written += static_cast<std::size_t>(n);
  }
  return {};
}

// Puts `text` in place of the file at `path` in one rename. A new file gets the
// permissions the umask allows, a replaced one keeps its own.
Status replaceFile(const std::string& path, const std::string& text,
                   std::optional<mode_t> permissions) {
  std::filesystem::path target(path);
  // In the same folder, because rename cannot cross file systems: "/p/a.xmp" is written as
  // "/p/.a.xmp.photo-scorer-new".
  std::string temporary =
      (target.parent_path() / ("." + target.filename().string() + ".photo-scorer-new")).string();
  // O_TRUNC clears what an interrupted run left under this name, and O_NOFOLLOW refuses a link
  // there instead of writing through it.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fail("cannot write: " + systemError(errno));
  Status done = writeAll(fd, text);
  // Set separately because the umask cuts the mode given to open: under 022 a file of 0664 would
  // come back as 0644.
  if (done && permissions && ::fchmod(fd, *permissions) != 0) {
    done = fail(systemError(errno));
  }
  // Closed whatever happened before, but its error counts only when nothing failed earlier, so the
  // first cause is the one told. It comes before the rename because close can report a failed
  // write.
  if (::close(fd) != 0 && done) done = fail(systemError(errno));
  if (done && ::rename(temporary.c_str(), path.c_str()) != 0) done = fail(systemError(errno));
  if (!done) {
    ::unlink(temporary.c_str());
    return fail("cannot write: " + done.error().message());
  }
  return {};
}

}  // namespace

std::string sidecarPath(std::string_view photoPath, SidecarName name) {
  std::filesystem::path photo(photoPath);
  // "/p/a.jpg" gives "/p/a.xmp" here and "/p/a.jpg.xmp" below.
  if (name == SidecarName::kStemAndXmp) return photo.replace_extension(".xmp").string();
  return std::string(photoPath) + ".xmp";
}

Result<RatingChange> writeRatingSidecar(const std::string& photoPath, double score,
                                        const SidecarSettings& settings) {
  std::string path = sidecarPath(photoPath, settings.name);
  auto failed = [&path](const Error& cause) {
    return std::unexpected(Error::wrap("sidecar '" + path + "': ", cause));
  };
  auto existing = readExisting(path);
  if (!existing) return failed(existing.error());
  auto updated = updateRatingPacket(
      existing->text, {score, starsFor(score, settings.stars), settings.overwriteHandRatings});
  if (!updated) return failed(updated.error());
  // The file is replaced even when a hand-set rating is kept; `change` only tells which case it
  // was.
  if (auto replaced = replaceFile(path, updated->text, existing->permissions); !replaced) {
    return failed(replaced.error());
  }
  return updated->change;
}

SidecarTally writeRatingSidecars(const std::vector<PhotoOutcome>& outcomes,
                                 const SidecarSettings& settings) {
  SidecarTally tally;
  for (const PhotoOutcome& outcome : outcomes) {
    // A photo without a score appears in none of the three counts.
    if (!outcome.score) continue;
    auto change = writeRatingSidecar(outcome.path, *outcome.score, settings);
    if (!change) {
      tally.failures.push_back(change.error().message());
    } else if (*change == RatingChange::kKeptHandRating) {
      ++tally.keptHandRatings;
    } else {
      ++tally.written;
    }
  }
  return tally;
}

std::string formatSidecarTally(const SidecarTally& tally) {
  return "XMP sidecars: " + std::to_string(tally.written) + " rated, " +
         std::to_string(tally.keptHandRatings) + " hand-set rating" +
         (tally.keptHandRatings == 1 ? "" : "s") + " kept, " +
         std::to_string(tally.failures.size()) + " failed";
}

}  // namespace photo_scorer
