/* A stand-in for the ONNX Runtime library that offers no usable API: built as one
   library whose GetApi gives null for every version (a runtime older than the one
   the service needs), and, with FAKE_ORT_NULL_BASE, as one whose OrtGetApiBase
   itself gives null. */
#include <stddef.h>
#include <stdint.h>

struct FakeApiBase {
  const void* (*GetApi)(uint32_t version);
  const char* (*GetVersionString)(void);
};

#ifdef FAKE_ORT_NULL_BASE

__attribute__((visibility("default"))) const struct FakeApiBase* OrtGetApiBase(void) {
  return NULL;
}

#else

static const void* noApi(uint32_t version) {
  (void)version;
  return NULL;
}

static const char* versionString(void) { return "1.17.0"; }

static const struct FakeApiBase apiBase = {noApi, versionString};

__attribute__((visibility("default"))) const struct FakeApiBase* OrtGetApiBase(void) {
  return &apiBase;
}

#endif
