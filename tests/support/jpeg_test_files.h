// Reading the JPEG fixtures that tests/fixtures/make_jpegs.py makes.
#pragma once

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace photo_scorer {

// A fixture's name as a test name: without ".jpg", other punctuation as "_".
inline std::string testNameOfFixture(std::string name) {
  if (name.ends_with(".jpg")) name.resize(name.size() - 4);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

inline std::vector<std::uint8_t> readJpegFixture(const std::string& name) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/jpegs/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace photo_scorer
