// Checking the syntax of a JSON value that no field wants, without the parser:
// it only has to be well formed. Open containers are kept on a stack of one byte
// each, so no depth of nesting can exhaust the thread's stack or pass a limit of
// the parser's.
#pragma once

namespace photo_scorer {

// One past the end of the JSON value that starts at `at` (after any white space),
// or nullptr when no well-formed value ends before `end`. The text must have
// passed the parser's first stage and the check of its escapes: every string in it
// ends at its first unescaped quotation mark.
const char* jsonValueEnd(const char* at, const char* end);

}  // namespace photo_scorer
