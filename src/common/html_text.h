// Texts written into HTML. Pure function, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace photo_scorer {

// `text` with &, <, >, " and ' written as character references (&amp; &lt; &gt;
// &#34; &#39;), for text and quoted attribute values alike.
std::string escapeHtml(std::string_view text);

}  // namespace photo_scorer
