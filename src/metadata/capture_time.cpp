/*
 * Turns a photo's Exif date and sub-second texts into nanoseconds since 1970, counting the
 * camera's clock as UTC. readCaptureTime runs readTags inside withExiv2; readTags fetches the two
 * texts and passes them to captureTimeFromTags, which works on strings alone and touches no file.
 * A missing or unusable date is a success holding an empty optional, while metadata that cannot be
 * read is an error.
 */
#include <cctype>
#include <chrono>
#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <memory>

#include "metadata/exiv2_library.h"
#include "metadata/metadata.h"

namespace photo_scorer {

namespace {

// The number of `count` digits at `text[at]`, or -1.
int digitsAt(const std::string& text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    // Signs and spaces are refused too, and the -1 falls below every lower bound
    // captureTimeFromTags checks. The cast is needed because isdigit is undefined for negative
    // chars.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string tagText(const Exiv2::ExifData& exif, const char* key) {
  // An absent tag reads as empty text, which captureTimeFromTags rejects as a date but takes as
  // zero sub-seconds.
  auto found = exif.findKey(Exiv2::ExifKey(key));
  return found == exif.end() ? std::string() : found->toString();
}

Result<std::optional<std::int64_t>> readTags(const std::string& photoPath) {
  auto image = readPhotoMetadata(photoPath);
  if (!image) return std::unexpected(image.error());
  // The reference points into the image, so `image` must stay alive until both texts are copied
  // out.
  const Exiv2::ExifData& exif = (*image)->exifData();
  return captureTimeFromTags(tagText(exif, "Exif.Photo.DateTimeOriginal"),
                             tagText(exif, "Exif.Photo.SubSecTimeOriginal"));
}

}  // namespace

std::optional<std::int64_t> captureTimeFromTags(const std::string& dateTime,
                                                const std::string& subSeconds) {
  // "YYYY:MM:DD HH:MM:SS"
  if (dateTime.size() < 19 || dateTime[4] != ':' || dateTime[7] != ':' || dateTime[10] != ' ' ||
      dateTime[13] != ':' || dateTime[16] != ':') {
    return std::nullopt;
  }
  int year = digitsAt(dateTime, 0, 4), month = digitsAt(dateTime, 5, 2);
  int day = digitsAt(dateTime, 8, 2), hour = digitsAt(dateTime, 11, 2);
  int minute = digitsAt(dateTime, 14, 2), second = digitsAt(dateTime, 17, 2);
  // Nanoseconds since 1970 hold the years 1678 to 2261; a camera's clock that says
  // otherwise is wrong.
  if (year < 1900 || year > 2200 || month < 1 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60) {
    return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                   std::chrono::day(day)};
  // Month 13 or 29 February 2023 passes the range checks above and is caught here.
  if (!date.ok()) return std::nullopt;
  // Fields are added as durations, so a leap second carries over: 12:00:60 equals 12:01:00.
  std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(hour) +
                        std::chrono::minutes(minute) + std::chrono::seconds(second))
                        .count();
  // The sub-seconds are the leading digits of a decimal fraction: "5" is half a
  // second, "050" fifty milliseconds. Spaces before them and anything after them
  // are ignored.
  std::int64_t fraction = 100'000'000;
  std::size_t start = subSeconds.find_first_not_of(' ');
  // Blank text starts at its own size, giving an empty substring; substr would throw on npos.
  for (char c : subSeconds.substr(start == std::string::npos ? subSeconds.size() : start)) {
    // The weight reaches 0 after nine digits, so finer digits are cut off, not rounded.
    if (!std::isdigit(static_cast<unsigned char>(c)) || fraction == 0) break;
    ns += (c - '0') * fraction;
    fraction /= 10;
  }
  return ns;
}

Result<std::optional<std::int64_t>> readCaptureTime(const std::string& photoPath) {
  constexpr std::string_view kContext = "cannot read the photo's capture time: ";
  return withExiv2(kContext, [&]() -> Result<std::optional<std::int64_t>> {
    auto time = readTags(photoPath);
    if (!time) return std::unexpected(Error::wrap(kContext, time.error()));
    return time;
  });
}

}  // namespace photo_scorer
