/*
 * Readies Exiv2 once per process and opens photos through it, leaving exceptions to the caller.
 */
#include "metadata/exiv2_library.h"

#include <exiv2/basicio.hpp>
#include <exiv2/error.hpp>
#include <exiv2/properties.hpp>
#include <exiv2/xmp_exiv2.hpp>
#include <mutex>

#include "platform/platform.h"

namespace photo_scorer {

void prepareExiv2() {
  static std::once_flag once;
  // If the setup throws, call_once leaves the flag unset and the next call tries again.
  std::call_once(once, [] {
    // Exiv2 would print its warnings on standard error; failures come back as errors.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    Exiv2::XmpProperties::registerNs(kOwnXmpNamespace, kOwnXmpPrefix);
  });
}

Result<Exiv2::Image::AutoPtr> readPhotoMetadata(const std::string& photoPath) {
  // An explicit FileIo makes Exiv2 treat the path as a local file whatever it looks like.
  Exiv2::BasicIo::AutoPtr file(new Exiv2::FileIo(pathFromUtf8(photoPath).native()));
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(std::move(file));
  if (image.get() == nullptr) return fail("not an image Exiv2 knows");
  image->readMetadata();
  return image;
}

}  // namespace photo_scorer
