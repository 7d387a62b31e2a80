// Exiv2, the library that reads and writes the XMP of sidecars and reads a photo's
// own metadata, made ready once per process.
//
// Exiv2's XMP parser keeps process-wide state: the code that uses Exiv2 runs on one
// thread at a time (the client's main thread).
#pragma once

namespace photo_scorer {

// This program's own XMP namespace, which holds the score and the rating it wrote.
// An identifier only, never fetched; a URN claims no one's web domain.
inline constexpr const char* kOwnXmpNamespace = "urn:photo-scorer:xmp:1.0/";
inline constexpr const char* kOwnXmpPrefix = "photoscorer";

// Mutes Exiv2's warnings (failures come back as errors), starts its XMP parser and
// registers this program's namespace; only the first call does anything. Exiv2 may
// throw: the caller catches.
void prepareExiv2();

}  // namespace photo_scorer
