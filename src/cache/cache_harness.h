// For harnesses only: the reading of a data source name into its connection
// options, for the fuzzing harness that drives it from inside. The program's own
// code goes through cache.h alone.
#pragma once

#include "cache/connection_options.h"
