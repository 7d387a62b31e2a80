// decoderMemoryBytes: the memory that decoding a JPEG holds at its peak, estimated
// from the frame header before anything is allocated for it.
//
// A file decoded in several passes (progressive, or sequential with a first scan
// that leaves out a component) keeps every DCT coefficient of the frame until its
// last scan: 64 coefficients of 2 bytes per 8 x 8 block of each component, at the
// component's stored resolution, padded to whole MCUs as the decoding library lays
// them out. A file decoded in one pass keeps one MCU of them, too few to count. Either way the
// band buffers that JpegDecoder hands the library add one MCU row of samples per
// component. A photo turned upright (upright_planes.h) also holds every plane's
// samples at the plane's stored resolution, one byte each, until its last band.
// Pure function; safe from any thread.
#pragma once

#include <cstdint>

#include "jpeg/jpeg_frame.h"

namespace photo_scorer {

// `frame` must have passed the marker walk's checks (1 to 4 components, sampling
// factors 1 to 4).
std::uint64_t decoderMemoryBytes(const JpegFrame& frame, bool keepsEveryCoefficient,
                                 bool holdsUprightPlanes);

}  // namespace photo_scorer
