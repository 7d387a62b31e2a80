// For harnesses only: the weight tables of the resampling, for the tests that
// compute the tensor the plainest way to compare against. The program's own code
// goes through resample.h alone.
#pragma once

#include "resample/weight_table.h"
