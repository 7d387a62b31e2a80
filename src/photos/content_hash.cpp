/*
 * Hashes an opened photo piece by piece with SHA-256 and keeps only as many leading bytes as a
 * ContentHash holds.
 */
#include <algorithm>
#include <vector>

#include "photos/photos.h"
#include "platform/platform.h"

namespace photo_scorer {

namespace {

// The piece read at a time: photos may be hundreds of megabytes.
constexpr std::size_t kHashPieceBytes = 1 << 16;

}  // namespace

Result<ContentHash> photoContentHash(OpenedPhoto& photo) {
  auto digest = Sha256Digest::start();
  if (!digest) return std::unexpected(digest.error());
  // The caller may have read part of the photo already; without this the hash would cover only the
  // rest.
  if (Status rewound = photo.rewind(); !rewound) return std::unexpected(rewound.error());
  std::vector<std::uint8_t> piece(kHashPieceBytes);
  for (;;) {
    auto got = photo.read(piece);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    digest->add(std::span(piece.data(), *got));
  }
  // Puts the photo back at its first byte, so the caller can read it whole afterwards.
  if (Status rewound = photo.rewind(); !rewound) return std::unexpected(rewound.error());
  auto full = digest->finish();
  ContentHash hash;
  std::copy_n(full.begin(), hash.size(), hash.begin());
  return hash;
}

}  // namespace photo_scorer
