#include "model/ort_runtime.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace photo_scorer {

namespace {

constexpr char kLogIdentifier[] = "photo-scorer";
// What the runtime's own loader reports when the library lacks the API version.
constexpr int kApiVersionMissing = 2;

using GetApiBaseFunction = const OrtApiBase* (*)();

Error platformError(Error cause) { return Error::wrap(kOrtPlatformFailed, std::move(cause)); }

}  // namespace

Result<std::unique_ptr<OrtRuntime>> OrtRuntime::start(const std::string& libPath) {
  Result<std::unique_ptr<Library>> library = Library::load(libPath);
  if (!library) return std::unexpected(std::move(library.error()));
  return std::unique_ptr<OrtRuntime>(new OrtRuntime(std::move(*library)));
}

OrtRuntime::OrtRuntime(std::unique_ptr<Library> library) : library_(std::move(library)) {}

OrtRuntime::~OrtRuntime() = default;

Result<std::unique_ptr<OrtRuntime::Library>> OrtRuntime::Library::load(const std::string& libPath) {
  // Builds of the runtime with telemetry write a device id under the user's cache
  // folder and look up a telemetry host unless this is set before the library
  // loads; DisableTelemetryEvents alone stops neither. A value the user chose stays.
  setEnvironmentDefault("ORT_DISABLE_TELEMETRY", "1");
  Result<LibraryHandle> loaded = loadLibrary(libPath);
  if (!loaded) {
    return std::unexpected(
        platformError(Error::wrap(ortLibraryLoadError(libPath), std::move(loaded.error()))));
  }
  LibraryHandle library = *loaded;

  Result<void*> function = findLibraryFunction(library, "OrtGetApiBase");
  if (!function) {
    Error error =
        platformError(Error::wrap(ortApiBaseMissingError(libPath), std::move(function.error())));
    unloadLibrary(library);
    return std::unexpected(std::move(error));
  }
  auto getApiBase = reinterpret_cast<GetApiBaseFunction>(*function);

  errno = 0;
  const OrtApiBase* apiBase = getApiBase();
  if (apiBase == nullptr) {
    Error error = platformError(Error::wrap(kOrtApiBaseCallFailed, Error(std::strerror(errno))));
    unloadLibrary(library);
    return std::unexpected(std::move(error));
  }

  const OrtApi* api = apiBase->GetApi(kOrtApiVersion);
  if (api == nullptr) {
    unloadLibrary(library);
    return std::unexpected(platformError(Error(ortApiVersionError(kApiVersionMissing))));
  }

  // From here on the destructor undoes whatever has been made.
  std::unique_ptr<Library> runtime(new Library(library, api));
  if (OrtStatus* status = api->CreateEnv(ORT_LOGGING_LEVEL_ERROR, kLogIdentifier, &runtime->env_)) {
    return std::unexpected(Error::wrap(kOrtEnvFailed, runtime->takeError(status)));
  }
  // A second guard for runtimes that honour it; the variable above is what keeps
  // the data here, so a refusal is no reason to refuse to score.
  if (OrtStatus* status = api->DisableTelemetryEvents(runtime->env_)) api->ReleaseStatus(status);
  if (OrtStatus* status =
          api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &runtime->memoryInfo_)) {
    return std::unexpected(Error::wrap(kOrtMemoryInfoFailed, runtime->takeError(status)));
  }
  return runtime;
}

OrtRuntime::Library::~Library() {
  if (memoryInfo_ != nullptr) api_->ReleaseMemoryInfo(memoryInfo_);
  if (env_ != nullptr) api_->ReleaseEnv(env_);
  unloadLibrary(library_);
}

Error OrtRuntime::Library::takeError(OrtStatus* status) const {
  Error error(api_->GetErrorMessage(status));
  api_->ReleaseStatus(status);
  return error;
}

}  // namespace photo_scorer
