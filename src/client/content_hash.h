// What recognises a photo by its content: the first 128 bits of the SHA-256 of its
// bytes, the same whatever the file is named or wherever it sits.
//
// Any thread may call it, each on its own OpenedPhoto.
#pragma once

#include <array>
#include <cstdint>

#include "client/photo_files.h"
#include "common/common.h"

namespace photo_scorer {

using ContentHash = std::array<std::uint8_t, 16>;

// The hash of every byte of `photo`, read in pieces from its first byte; the photo is
// then back at its first byte, ready to be read again. Fails as reading fails.
Result<ContentHash> photoContentHash(OpenedPhoto& photo);

}  // namespace photo_scorer
