// JpegFrame: what a JPEG frame header (SOF) says about the picture: its size and
// each component's identifier and sampling factors.
#pragma once

#include <cstdint>

namespace photo_scorer {

struct JpegFrameComponent {
  std::uint8_t id = 0;
  int h = 0;  // horizontal sampling factor, 1..4
  int v = 0;  // vertical sampling factor, 1..4
};

struct JpegFrame {
  int width = 0;
  int height = 0;
  int componentCount = 0;
  JpegFrameComponent components[4];
};

}  // namespace photo_scorer
