// Limits that protect the machine from what peers send and files hold. Each is
// set here once, with what it guards against; the code that enforces it takes
// it from here.
#pragma once

#include <chrono>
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
// Fewer are served when the limit of open files leaves too little room for them (below).
inline constexpr std::size_t kMaxConnections = 1024;
// Open files kept out of the connections' reach: the standard streams, the listening
// socket and its spare descriptor, the model, the cache's idle connections and
// whatever ONNX Runtime and the system libraries open, so that connections never
// leave the cache, the model or the log without a descriptor.
inline constexpr std::size_t kReservedDescriptors = 64;
// Open files one connection may take at once: its socket, and the cache's database
// file and journal while its request looks up or stores a score.
inline constexpr std::size_t kDescriptorsPerConnection = 3;

// Time limits on waiting for a peer. Only what the peer sends or must read is
// timed; a handler's work (a slow model) never is. The first three are defaults
// that options of the service change, zero waiting without limit.
// A request line and header block, from its first byte: a peer cannot hold a
// connection and its thread by sending its header a byte at a time.
inline constexpr std::chrono::seconds kHeaderTimeout{30};
// A connection waiting for its next request, or its first: idle sockets cannot
// hold threads for ever.
inline constexpr std::chrono::seconds kIdleTimeout{60};
// Progress of a request body being read or of a reply being written: a peer that
// stops sending its body, or never reads its reply, cannot hold a connection.
inline constexpr std::chrono::seconds kIoTimeout{60};
// Reading past what a peer still sends once the reply of a closing connection is
// sent, so that closing does not reset the reply: a peer that keeps its end open
// cannot hold the connection longer than this.
inline constexpr std::chrono::seconds kDrainTimeout{5};

// Photos of one request worked on together: a request is served a part of this
// many at a time, so that what it holds beyond its body (the photos read, their
// results, their decoded bytes) never grows with how many photos it lists, even
// for a body of nothing but empty photos.
inline constexpr std::size_t kPhotosPerPart = 1024;
// A reply body held before it is sent: a reply that grows past this is sent as it
// is made, in pieces, so that a request whose reply is many times its body (its
// results, each id escaped) cannot make the service hold it all.
inline constexpr std::size_t kMaxHeldReplyBytes = 64u << 20;

// One photo's id: an id is echoed, logged and stored as the cache's key, so a huge
// one would cost its size again at every step and grow the cache file by as much.
// The client spells each byte of a path that is not UTF-8 as three, so a path's
// 4096 bytes take at most 12 KiB.
inline constexpr std::size_t kMaxPhotoIdBytes = 16 * 1024;
// How much of an id over that limit its log line shows.
inline constexpr std::size_t kLoggedIdPrefixBytes = 256;

// Decoding one JPEG photo.
// Pixels in its frame: a few header bytes cannot claim a frame whose buffers exhaust memory.
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t{1} << 28;
// Memory the decoder may hold for it: a multi-scan file keeps every coefficient.
inline constexpr std::uint64_t kMaxDecoderMemoryBytes = std::uint64_t{1} << 30;
// Scans in one file: each is another pass over the whole frame, however few its bytes.
inline constexpr int kMaxJpegScans = 100;

// The client.
// One score request's body as the client builds it: the photos of a batch go out in
// several requests rather than one that would pass this, so that neither the client
// nor the service holds a batch of large photos in memory at once. A photo whose body
// alone passes it goes in a request of its own, one such request at a time.
inline constexpr std::uint64_t kMaxBatchBodyBytes = std::uint64_t{64} << 20;
// Photos offered to the cache in one request, without their bytes: such a request
// costs a few hundred bytes a photo each way, so a library of many photos already
// scored takes few requests, while photos that missed still go `--batch` at a time.
inline constexpr std::size_t kPhotosPerCacheOffer = 4096;
// One XMP sidecar read before it is rewritten: a real one holds a few KB, and a huge
// file beside a photo must not take the client's time and memory.
inline constexpr std::uint64_t kMaxSidecarBytes = std::uint64_t{16} << 20;
// One photo read whole to make its thumbnail: each of the client's thumbnail threads
// holds one, so a folder of huge files cannot fill its memory. A larger photo is
// listed without a thumbnail.
inline constexpr std::uint64_t kMaxThumbnailPhotoBytes = std::uint64_t{256} << 20;

}  // namespace photo_scorer
