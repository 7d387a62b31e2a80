#include "client/exiv2_library.h"

#include <exiv2/error.hpp>
#include <exiv2/properties.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <mutex>

namespace photo_scorer {

void prepareExiv2() {
  static std::once_flag once;
  // Should the setup throw, the flag stays unset and the next call runs it again.
  std::call_once(once, [] {
    // Exiv2 would print its warnings on standard error; failures come back as errors.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    Exiv2::XmpProperties::registerNs(kOwnXmpNamespace, kOwnXmpPrefix);
  });
}

}  // namespace photo_scorer
