// A scratch folder for tests.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace photo_scorer {

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "photo-scorer-test-" + std::to_string(random()) + std::to_string(random());
      path_ = std::filesystem::temp_directory_path() / name;
      // False means the name already exists, so another is drawn; other failures throw at once.
      if (std::filesystem::create_directory(path_)) return;
    }
    throw std::runtime_error("no fresh temporary folder");
  }
  ~TempDir() {
    std::error_code ignored;
    // A test may have taken away the owner's rights to the folder, which would block the removal.
    // Errors are ignored because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace photo_scorer
