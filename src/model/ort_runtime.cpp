#include "model/ort_runtime.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace photo_scorer {

namespace {

// Kept wordings: the error texts of this file are quoted by the service's start-up
// log line and matched exactly by its readers and the tests, so they never change.

constexpr char kLogIdentifier[] = "photo-scorer";
// What the runtime's own loader reports when the library lacks the API version.
constexpr int kApiVersionMissing = 2;

using GetApiBaseFunction = const OrtApiBase* (*)();

Error platformError(Error cause) {
  return Error::wrap("Platform-specific initialization failed: ", std::move(cause));
}

// The loader's text for its last failure.
Error loaderError() {
  const char* text = dlerror();
  return Error(text != nullptr ? text : "unknown dynamic loader error");
}

}  // namespace

Result<std::unique_ptr<OrtRuntime>> OrtRuntime::start(const std::string& libPath) {
  // Builds of the runtime with telemetry write a device id under the user's cache
  // folder and look up a telemetry host unless this is set before the library
  // loads; DisableTelemetryEvents alone stops neither. A value the user chose stays.
  setenv("ORT_DISABLE_TELEMETRY", "1", /*overwrite=*/0);
  void* library = dlopen(libPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return std::unexpected(platformError(
        Error::wrap("Error loading ONNX shared library \"" + libPath + "\": ", loaderError())));
  }

  dlerror();
  auto getApiBase = reinterpret_cast<GetApiBaseFunction>(dlsym(library, "OrtGetApiBase"));
  if (getApiBase == nullptr) {
    Error error = platformError(
        Error::wrap("Error finding OrtGetApiBase function in " + libPath + ": ", loaderError()));
    dlclose(library);
    return std::unexpected(std::move(error));
  }

  errno = 0;
  const OrtApiBase* apiBase = getApiBase();
  if (apiBase == nullptr) {
    Error error =
        platformError(Error::wrap("Error calling OrtGetApiBase: ", Error(std::strerror(errno))));
    dlclose(library);
    return std::unexpected(std::move(error));
  }

  const OrtApi* api = apiBase->GetApi(kOrtApiVersion);
  if (api == nullptr) {
    dlclose(library);
    return std::unexpected(
        platformError(Error("Error setting ORT API base: " + std::to_string(kApiVersionMissing))));
  }

  // From here on the destructor undoes whatever has been made.
  std::unique_ptr<OrtRuntime> runtime(new OrtRuntime(library, api));
  if (OrtStatus* status = api->CreateEnv(ORT_LOGGING_LEVEL_ERROR, kLogIdentifier, &runtime->env_)) {
    return std::unexpected(
        Error::wrap("Error creating ORT environment: ", runtime->takeError(status)));
  }
  // A second guard for runtimes that honour it; the variable above is what keeps
  // the data here, so a refusal is no reason to refuse to score.
  if (OrtStatus* status = api->DisableTelemetryEvents(runtime->env_)) api->ReleaseStatus(status);
  if (OrtStatus* status =
          api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &runtime->memoryInfo_)) {
    return std::unexpected(
        Error::wrap("Error creating ORT memory info: ", runtime->takeError(status)));
  }
  return runtime;
}

OrtRuntime::~OrtRuntime() {
  if (memoryInfo_ != nullptr) api_->ReleaseMemoryInfo(memoryInfo_);
  if (env_ != nullptr) api_->ReleaseEnv(env_);
  dlclose(library_);
}

Error OrtRuntime::takeError(OrtStatus* status) const {
  Error error(api_->GetErrorMessage(status));
  api_->ReleaseStatus(status);
  return error;
}

}  // namespace photo_scorer
