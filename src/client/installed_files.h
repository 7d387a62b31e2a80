// What an installed client finds beside itself, and the service its user unit runs.
// The client knows it is installed when the files the install rules put beside it
// are there. Any thread may call these.
#pragma once

#include <string>

namespace photo_scorer {

// The ONNX Runtime library installed with the client (PREFIX/lib/photo-scorer/ for
// PREFIX/bin/photo-scorer-client), or empty when there is none, as in a build folder.
std::string installedOrtLibrary();

// The demo model installed with the client (PREFIX/share/photo-scorer/), or empty
// when there is none.
std::string installedModel();

// "127.0.0.1:PORT" of the service that the installed user unit runs.
std::string userServiceAddress();

}  // namespace photo_scorer
