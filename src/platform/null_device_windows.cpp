/*
 * Gives the Windows null device by its reserved name, which needs no folder.
 */
#include "platform/null_device.h"

namespace photo_scorer {

const char* nullDevicePath() { return "NUL"; }

}  // namespace photo_scorer
