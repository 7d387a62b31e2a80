#include <cstdint>
#include <string>
#include <vector>

#include "wire/field_names.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// A photo's bytes are encoded in pieces of this size, a multiple of 3, so that the
// base64 of the pieces put together is that of the whole photo.
constexpr std::size_t kPhotoPieceBytes = 3 * 256 * 1024;
// What a body ends with: the end of the list and of the object.
constexpr std::string_view kBodyEnd = "]}";
// What a photo's text ends with after its base64 bytes.
constexpr std::string_view kPhotoEnd = "\"}";
// The text of a cache probe: not base64.
constexpr std::string_view kCacheProbeText = "-";

std::uint64_t base64Size(std::uint64_t bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace

ScoreRequestWriter::ScoreRequestWriter() {
  body_ += kMemberStart<'{', kPhotosField>;
  body_.push_back('[');
}

std::string ScoreRequestWriter::photoStart(std::string_view id, std::int64_t fileMtime) {
  std::string start(kMemberStart<'{', kIdField>);
  appendJsonString(start, id, JsonEscaping::kMinimal);
  start += kMemberStart<',', kFileMtimeField>;
  start += std::to_string(fileMtime);
  start += kMemberStart<',', kJpegB64Field>;
  start.push_back('"');
  return start;
}

void ScoreRequestWriter::openPhoto(std::string_view id, std::int64_t fileMtime) {
  if (count_ > 0) body_.push_back(',');
  ++count_;
  body_.append(photoStart(id, fileMtime));
}

std::uint64_t ScoreRequestWriter::sizeWith(const std::string& start,
                                           std::uint64_t encodedBytes) const {
  return handedOver_ + body_.size() + (count_ > 0 ? 1 : 0) + start.size() + encodedBytes +
         kPhotoEnd.size() + kBodyEnd.size();
}

std::uint64_t ScoreRequestWriter::sizeWithPhoto(std::string_view id, std::int64_t fileMtime,
                                                std::uint64_t jpegBytes) const {
  return sizeWith(photoStart(id, fileMtime), base64Size(jpegBytes));
}

std::uint64_t ScoreRequestWriter::sizeWithCacheProbe(std::string_view id,
                                                     std::int64_t fileMtime) const {
  return sizeWith(photoStart(id, fileMtime), kCacheProbeText.size());
}

void ScoreRequestWriter::reserve(std::uint64_t bodyBytes) { body_.reserve(bodyBytes); }

Status ScoreRequestWriter::addPhoto(std::string_view id, std::int64_t fileMtime,
                                    const PhotoPieceReader& read) {
  const std::size_t bodyBefore = body_.size();
  openPhoto(id, fileMtime);
  auto undo = [&](Error error) {
    body_.resize(bodyBefore);
    --count_;
    return std::unexpected(std::move(error));
  };
  std::vector<std::uint8_t> piece(kPhotoPieceBytes);
  for (bool end = false; !end;) {
    // Each piece is filled whole, but at the end: only the last may leave bytes
    // over that base64 pads.
    std::size_t filled = 0;
    while (filled < piece.size()) {
      auto got = read(std::span(piece).subspan(filled));
      if (!got) return undo(got.error());
      if (*got == 0) {
        end = true;
        break;
      }
      filled += *got;
    }
    appendBase64(body_, std::span<const std::uint8_t>(piece.data(), filled));
  }
  body_.append(kPhotoEnd);
  return {};
}

void ScoreRequestWriter::addEncodedPhoto(std::string_view id, std::int64_t fileMtime,
                                         std::string_view jpegB64) {
  openPhoto(id, fileMtime);
  body_.append(jpegB64);
  body_.append(kPhotoEnd);
}

void ScoreRequestWriter::addCacheProbe(std::string_view id, std::int64_t fileMtime) {
  addEncodedPhoto(id, fileMtime, kCacheProbeText);
}

void ScoreRequestWriter::handOverWritten(const std::function<void(std::string_view bytes)>& send) {
  send(body_);
  handedOver_ += body_.size();
  body_.clear();
}

std::string ScoreRequestWriter::finish() {
  body_.append(kBodyEnd);
  return std::move(body_);
}

}  // namespace photo_scorer
