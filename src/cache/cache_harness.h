// For harnesses only (fuzzing), never for the cache's users, who include
// cache/cache.h: the one unit of the cache a harness drives from inside, the
// reading of a data source name into its connection options.
#pragma once

#include "cache/connection_options.h"
