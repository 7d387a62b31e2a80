// For harnesses only: the per-thread workspace behind preprocessImage, for a
// benchmark that makes one afresh for each photo. The program's own code goes
// through scorer.h alone.
#pragma once

#include "scorer/preprocess_workspace.h"
