// The limits that protect the machine from input built to exhaust it, each with
// what it guards against. Kept together so that the bounds on one request's cost
// can be read in one place.
#pragma once

#include <cstdint>

// Decoding one JPEG photo.
// Memory the decoder may hold for it: a multi-scan file keeps every coefficient.
inline constexpr std::uint64_t kMaxDecoderMemoryBytes = std::uint64_t{1} << 30;
// Scans in one file: each is another pass over the whole frame, however few its bytes.
inline constexpr int kMaxJpegScans = 100;
