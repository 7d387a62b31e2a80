// What an installed client finds beside itself.
#pragma once

#include <string>

namespace photo_scorer {

// The ONNX Runtime library installed with the client (PREFIX/lib/photo-scorer/ for
// PREFIX/bin/photo-scorer-client), or empty when there is none, as in a build folder.
std::string installedOrtLibrary();

}  // namespace photo_scorer
