// Exiv2, the library that reads and writes the XMP of sidecars and reads a photo's
// own metadata, made ready once per process.
//
// Exiv2's XMP parser keeps process-wide state: the code that uses Exiv2 runs on one
// thread at a time (the client's main thread).
#pragma once

#include <exception>
#include <exiv2/image.hpp>
#include <string>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

// This program's own XMP namespace, which holds the score and the rating it wrote.
// An identifier only, never fetched; a URN claims no one's web domain.
inline constexpr const char* kOwnXmpNamespace = "urn:photo-scorer:xmp:1.0/";
inline constexpr const char* kOwnXmpPrefix = "photoscorer";

// Mutes Exiv2's warnings (failures come back as errors), starts its XMP parser and
// registers this program's namespace; only the first call does anything. Exiv2 may
// throw: the caller catches.
void prepareExiv2();

// Runs `step`, a function giving a Result, with Exiv2 ready. Exiv2 reports with
// exceptions; they stop here, as an error whose message starts with `context`.
template <typename Step>
auto withExiv2(std::string_view context, Step step) -> decltype(step()) {
  try {
    prepareExiv2();
    return step();
  } catch (const std::exception& e) {
    return fail(std::string(context) + e.what());
  }
}

// The photo file at `photoPath` with its metadata read: always a file of its own,
// never a URL that Exiv2 would fetch. Exiv2 may throw: call it within withExiv2.
Result<Exiv2::Image::AutoPtr> readPhotoMetadata(const std::string& photoPath);

}  // namespace photo_scorer
