#include "model/model.h"

namespace photo_scorer {

float meanScore(std::span<const float> values) {
  // Each product is rounded to float before it is added, and the sum stays a float:
  // the score must come out the same to the bit wherever it is computed.
  float sum = 0.0f;
  for (std::size_t i = 0; i < values.size(); ++i) {
    float product = static_cast<float>(i + 1) * values[i];
    sum += product;
  }
  return sum;
}

}  // namespace photo_scorer
