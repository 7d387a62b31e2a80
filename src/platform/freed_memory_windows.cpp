#include "platform/freed_memory.h"

namespace photo_scorer {

// Windows' heap keeps freed blocks for reuse by itself and has no setting of the
// kind to change.
void keepFreedMemory() {}

}  // namespace photo_scorer
