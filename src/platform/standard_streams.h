// Standard output and standard error written byte for byte. Windows' C library
// would otherwise write each line feed written to them as a carriage return and
// a line feed; Linux writes bytes as they are anyway.
//
// Call once at start-up, before any thread is started.
#pragma once

namespace photo_scorer {

void writeStandardStreamsAsBytes();

}  // namespace photo_scorer
