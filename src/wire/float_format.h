// Writing a float32 as JSON: the shortest decimal that reads back as the same float.
#pragma once

#include <string>

namespace photo_scorer {

// Appends `value` (finite) in plain notation, or in exponent notation ("1e-7",
// "1e+21") when it is not zero and its magnitude is below 1e-6 or at least 1e21.
void appendFloat32(std::string& out, float value);

}  // namespace photo_scorer
