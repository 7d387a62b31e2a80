/*
 * Gives the Linux null device as a string literal, which callers must not free.
 */
#include "platform/null_device.h"

namespace photo_scorer {

const char* nullDevicePath() { return "/dev/null"; }

}  // namespace photo_scorer
