// The file that reads as empty and takes every write: "/dev/null" on Linux, "NUL"
// on Windows. Any thread may call this.
#pragma once

namespace photo_scorer {

const char* nullDevicePath();

}  // namespace photo_scorer
