// OrtRuntime::Library: what an OrtRuntime holds of ONNX Runtime, the library
// handle, its API table of version 18 (through which every ONNX Runtime call goes),
// the environment and the CPU memory info; and owners that release ONNX Runtime's
// objects through that table.
#pragma once

#include <onnxruntime_c_api.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/common.h"
#include "model/model.h"
#include "platform/platform.h"

namespace photo_scorer {

inline constexpr std::uint32_t kOrtApiVersion = 18;

class OrtRuntime::Library {
 public:
  // What OrtRuntime::start does.
  static Result<std::unique_ptr<Library>> load(const std::string& libPath);

  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  // Releases the memory info, then the environment, then unloads the library.
  ~Library();

  const OrtApi& api() const { return *api_; }
  const OrtEnv* env() const { return env_; }
  const OrtMemoryInfo* memoryInfo() const { return memoryInfo_; }

  // The runtime's text for a failed status; the status is released.
  Error takeError(OrtStatus* status) const;

 private:
  Library(LibraryHandle library, const OrtApi* api) : library_(library), api_(api) {}

  LibraryHandle library_;
  const OrtApi* api_;
  OrtEnv* env_ = nullptr;
  OrtMemoryInfo* memoryInfo_ = nullptr;
};

// Releases an ONNX Runtime object through the API table that made it.
template <typename T, auto Release>
struct OrtReleaser {
  const OrtApi* api;
  void operator()(T* object) const { (api->*Release)(object); }
};

template <typename T, auto Release>
using OrtOwned = std::unique_ptr<T, OrtReleaser<T, Release>>;

using OrtValuePtr = OrtOwned<OrtValue, &OrtApi::ReleaseValue>;
using OrtSessionOptionsPtr = OrtOwned<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>;
using OrtTypeAndShapePtr =
    OrtOwned<OrtTensorTypeAndShapeInfo, &OrtApi::ReleaseTensorTypeAndShapeInfo>;

}  // namespace photo_scorer
