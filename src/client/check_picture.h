// The picture that --check-model scores: a landscape drawn by the program itself
// (sky, sun, textured ground) and encoded as a JPEG, so that checking a model needs
// no photo of the user's and no file beside the binary.
#pragma once

#include <string>

#include "common/common.h"

namespace photo_scorer {

inline constexpr int kCheckPictureWidth = 320;
inline constexpr int kCheckPictureHeight = 240;

// The JPEG file's bytes; the same on every call.
Result<std::string> drawCheckPicture();

}  // namespace photo_scorer
