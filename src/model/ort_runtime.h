// OrtRuntime: ONNX Runtime loaded from a shared library at run time.
//
// Holds the library handle, its API table of version 18 (through which every ONNX
// Runtime call goes), one environment and one CPU memory info used for every input
// tensor. Built before any worker starts and only read while workers run, so the
// accessors are safe from any thread; destroying it releases the memory info, then
// the environment, then unloads the library, so every session must be gone first.
#pragma once

#include <onnxruntime_c_api.h>

#include <memory>
#include <string>

#include "common/common.h"
#include "platform/platform.h"

namespace photo_scorer {

inline constexpr std::uint32_t kOrtApiVersion = 18;

class OrtRuntime {
 public:
  // Loads the library at `libPath` and makes the environment and the memory info,
  // with the runtime's telemetry turned off: nothing it does leaves the machine.
  // Sets ORT_DISABLE_TELEMETRY in the process environment unless already set, so
  // it must run before other threads start.
  static Result<std::unique_ptr<OrtRuntime>> start(const std::string& libPath);

  OrtRuntime(const OrtRuntime&) = delete;
  OrtRuntime& operator=(const OrtRuntime&) = delete;
  ~OrtRuntime();

  const OrtApi& api() const { return *api_; }
  const OrtEnv* env() const { return env_; }
  const OrtMemoryInfo* memoryInfo() const { return memoryInfo_; }

  // The runtime's text for a failed status; the status is released.
  Error takeError(OrtStatus* status) const;

 private:
  OrtRuntime(LibraryHandle library, const OrtApi* api) : library_(library), api_(api) {}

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
using OrtSessionPtr = OrtOwned<OrtSession, &OrtApi::ReleaseSession>;
using OrtSessionOptionsPtr = OrtOwned<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>;
using OrtTypeAndShapePtr =
    OrtOwned<OrtTensorTypeAndShapeInfo, &OrtApi::ReleaseTensorTypeAndShapeInfo>;

}  // namespace photo_scorer
