/*
 * Empty bodies let callers run the same start-up steps on either platform.
 */
#include "platform/standard_streams.h"

namespace photo_scorer {

void writeStandardStreamsAsBytes() {}

void showUtf8OnConsole() {}

}  // namespace photo_scorer
