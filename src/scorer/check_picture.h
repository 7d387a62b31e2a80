// The built-in picture of the model's fit check: a landscape drawn by the program
// itself (sky, sun, textured ground) and encoded as a JPEG, so that checking a
// model needs no photo of the user's and no file beside the binary. Its size,
// kCheckPictureWidth x kCheckPictureHeight, is in scorer.h. Safe from any thread.
#pragma once

#include <string>

#include "common/common.h"
#include "scorer/scorer.h"

namespace photo_scorer {

// The JPEG file's bytes; the same on every call.
Result<std::string> drawCheckPicture();

}  // namespace photo_scorer
