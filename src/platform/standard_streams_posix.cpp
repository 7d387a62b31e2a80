#include "platform/standard_streams.h"

namespace photo_scorer {

void writeStandardStreamsAsBytes() {}

}  // namespace photo_scorer
