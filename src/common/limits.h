// Limits that protect the machine from what peers send and files hold. Each is
// set here once, with what it guards against; the code that enforces it takes
// it from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace photo_scorer {

// Request line and header block, every line end and the empty line that ends the
// block included: a peer cannot make a connection hold a header without end.
inline constexpr std::uint32_t kMaxHeaderBytes = (1u << 20) + 4096;
// One request body: a single request cannot take more memory than this.
inline constexpr std::uint64_t kMaxBodyBytes = std::uint64_t{1} << 30;
// All request bodies being read at once: many requests together cannot exhaust memory.
inline constexpr std::uint64_t kMaxBodyBytesInFlight = std::uint64_t{2} << 30;
// Connections served at once, each on a thread: idle sockets cannot exhaust threads and memory.
inline constexpr std::size_t kMaxConnections = 1024;

// Decoding one JPEG photo.
// Pixels in its frame: a few header bytes cannot claim a frame whose buffers exhaust memory.
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t{1} << 28;
// Memory the decoder may hold for it: a multi-scan file keeps every coefficient.
inline constexpr std::uint64_t kMaxDecoderMemoryBytes = std::uint64_t{1} << 30;
// Scans in one file: each is another pass over the whole frame, however few its bytes.
inline constexpr int kMaxJpegScans = 100;

}  // namespace photo_scorer
