// Reading the JPEG fixtures that tests/fixtures/make_jpegs.py and
// make_oriented_jpegs.py make.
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

// A file of the fixture folder `folder`, the one that make_FOLDER.py fills.
inline std::vector<std::uint8_t> readFixture(const std::string& folder, const std::string& name) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/" + folder + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> readJpegFixture(const std::string& name) {
  return readFixture("jpegs", name);
}

inline std::vector<std::uint8_t> readOrientedJpeg(const std::string& name) {
  return readFixture("oriented_jpegs", name);
}

}  // namespace photo_scorer
