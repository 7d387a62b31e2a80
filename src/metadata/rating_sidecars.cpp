/*
 * Brings sidecars up to date with the scores of a run and sums up what happened. For each scored
 * photo, writeRatingSidecars calls updateRatingSidecar, which reads the sidecar, looks into the
 * photo if needed, lets chooseRating decide and only then writes. The outcome it returns picks the
 * counter to raise, and previewLine and formatSidecarTally turn the results into text. A dry run
 * takes the same path up to the write, so its report rests on the same decisions.
 */
#include <charconv>
#include <filesystem>
#include <optional>

#include "metadata/embedded_rating.h"
#include "metadata/metadata.h"
#include "platform/platform.h"

namespace photo_scorer {
namespace {

std::string ratingText(const std::optional<double>& rating) {
  if (!rating) return "none";
  char text[64];
  // to_chars gives the shortest text that reads back as the same number, so 4.0 shows as "4".
  auto [end, ec] = std::to_chars(text, text + sizeof text, *rating);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

// What a dry run says of one photo's sidecar.
std::string previewLine(const std::string& photoPath, const SidecarUpdate& update) {
  const RatingChoice& choice = update.choice;
  std::string line = "dry run: " + photoPath + ": ";
  // Handled before the reasons, which do not say whether anything changes: an earlier rating of 2
  // may be replaced by the same 2.
  if (update.outcome == SidecarOutcome::kUnchanged) {
    return line + "unchanged, rating " + ratingText(choice.after);
  }
  std::string before = ratingText(choice.before);
  std::string change = "rating " + before + " -> " + ratingText(choice.after);
  switch (choice.reason) {
    case RatingReason::kNoRating:
      return line + change;
    case RatingReason::kUnrated:
      return line + change + " (" + before + " counts as unrated)";
    case RatingReason::kOwnEarlier:
      return line + change + " (this program's earlier rating)";
    case RatingReason::kHandReplaced:
      return line + change + " (set by hand, replaced as --overwrite-ratings asks)";
    case RatingReason::kHandKept:
      return line + "rating " + before + " kept (set by hand)";
    case RatingReason::kPhotoRatingKept:
      return line + "rating " + before + " kept (the photo's own, copied into the sidecar)";
    case RatingReason::kRejectKept:
      return line + "rating " + before + " kept (rejected)";
  }
  return line;
}

std::string plural(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string sidecarPath(std::string_view photoPath, SidecarName name) {
  std::filesystem::path photo(photoPath);
  // For "IMG_1.jpg" this gives "IMG_1.xmp", and the line below gives "IMG_1.jpg.xmp".
  if (name == SidecarName::kStemAndXmp) return photo.replace_extension(".xmp").string();
  return std::string(photoPath) + ".xmp";
}

Result<SidecarUpdate> updateRatingSidecar(const std::string& photoPath, double score,
                                          const SidecarSettings& settings) {
  std::string path = sidecarPath(photoPath, settings.name);
  auto failed = [&](const Error& cause) {
    return std::unexpected(
        Error("sidecar '" + path + "': " + cause.message() + " (photo '" + photoPath + "')"));
  };
  auto file = readSidecarFile(path);
  if (!file) return failed(file.error());
  auto existing = readSidecarRating(file->text);
  if (!existing) return failed(existing.error());
  // Stays empty when the photo is not read; chooseRating does not look at it in that case.
  std::optional<double> photoRating;
  // The photo is looked into only for a sidecar without a rating of the user's.
  if (needsPhotoRating(*existing, settings.rating)) {
    auto embedded = readEmbeddedRating(photoPath);
    // An unreadable photo stops the update. Treating it as unrated could put stars where the
    // photo's own rating belongs.
    if (!embedded) return failed(embedded.error());
    photoRating = *embedded;
  }
  SidecarUpdate update;
  update.choice = chooseRating(*existing, photoRating, score, settings.rating);
  // Comes before the read-only test, so a read-only sidecar that is already up to date is not
  // reported as a problem.
  if (!update.choice.changesSidecar) {
    update.outcome = SidecarOutcome::kUnchanged;
    return update;
  }
  // Comes before the dry-run exit, so that a dry run reports read-only sidecars too.
  if (file->readOnly()) {
    update.outcome = SidecarOutcome::kReadOnly;
    return update;
  }
  update.outcome =
      writesStars(update.choice.reason) ? SidecarOutcome::kRated : SidecarOutcome::kKept;
  // The outcome is already set, so a dry run returns what a real one would have aimed for.
  if (settings.dryRun) return update;
  auto text = writeSidecarRating(file->text, update.choice.changes);
  if (!text) return failed(text.error());
  if (auto replaced = replaceSidecarFile(path, *text, *file, photoPath); !replaced) {
    return failed(replaced.error());
  }
  return update;
}

SidecarTally writeRatingSidecars(const std::vector<PhotoOutcome>& outcomes,
                                 const SidecarSettings& settings) {
  SidecarTally tally;
  tally.dryRun = settings.dryRun;
  for (const PhotoOutcome& outcome : outcomes) {
    // A photo without a score enters no counter.
    if (!outcome.score) continue;
    auto update = updateRatingSidecar(outcome.filePath, *outcome.score, settings);
    if (!update) {
      // A failure is noted and the loop goes on, so one bad sidecar does not hold up the rest.
      ++tally.failed;
      tally.problems.push_back(update.error().message());
      continue;
    }
    switch (update->outcome) {
      case SidecarOutcome::kRated:
        ++tally.rated;
        break;
      case SidecarOutcome::kKept:
        ++tally.kept;
        break;
      case SidecarOutcome::kUnchanged:
        ++tally.unchanged;
        break;
      case SidecarOutcome::kReadOnly:
        ++tally.readOnly;
        tally.problems.push_back("sidecar '" + sidecarPath(outcome.filePath, settings.name) +
                                 "': read-only, left unchanged (photo '" + outcome.filePath + "')");
        // Goes on to the next photo, not just out of the switch: this one already has its line in
        // `problems` and must not get a second in `preview`.
        continue;
    }
    if (settings.dryRun) tally.preview.push_back(previewLine(outcome.filePath, *update));
  }
  return tally;
}

std::string formatSidecarTally(const SidecarTally& tally) {
  // "unchanged" is passed twice because it has no plural form. The kept count also covers rejects
  // and ratings carried over from the photo, since updateRatingSidecar reports each changed
  // sidecar that gets no stars as kKept.
  std::string counts = plural(tally.unchanged, "unchanged", "unchanged") + ", " +
                       plural(tally.kept, "hand-set rating", "hand-set ratings") +
                       (tally.dryRun ? " to keep, " : " kept, ") + std::to_string(tally.readOnly) +
                       " read-only, " + std::to_string(tally.failed) + " failed";
  if (tally.dryRun) {
    return "XMP sidecars, dry run: " + std::to_string(tally.rated) + " to rate, " + counts +
           "; nothing was written";
  }
  return "XMP sidecars: " + std::to_string(tally.rated) + " rated, " + counts;
}

}  // namespace photo_scorer
