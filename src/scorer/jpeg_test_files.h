// Reading the JPEG fixtures that tests/fixtures/make_jpegs.py makes.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A file that cannot be opened gives an empty vector rather than an error, so a test should assert
// non-emptiness first.
inline std::vector<std::uint8_t> readJpegFixture(const std::string& name) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/jpegs/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
