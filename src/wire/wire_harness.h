// For harnesses only: the vector fast path of base64 decoding, for the fuzzing
// harness that holds it to its contract. The program's own code goes through
// wire.h alone.
#pragma once

#include "wire/base64_blocks.h"
