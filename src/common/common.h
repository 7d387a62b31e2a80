// common: what every part of the project uses, and nothing that knows of HTTP,
// JSON, photos or the cache.
//
//   error.h          Error, Result and Status: errors as values, each able to wrap
//                    the failure beneath it
//   log.h            the process-wide logger on standard error
//   log_lines.h      the texts of log lines and errors that other programs read
//   limits.h         every limit that protects the machine, with what it guards
//   quoted_text.h    a text quoted on one readable line, for messages
//   control_characters.h  control characters escaped, for logs and terminals
//   percent_decode.h "%XX" escapes of URL paths and queries
//   html_text.h      texts escaped for HTML
//   text_escaping.h  the one loop of the escapers above (and of JSON strings),
//                    with each escaper's rules as its parameter
//   url_query.h      a URL query read into its name=value pairs
//   hex_digits.h     hexadecimal digits, written and read
//   utf8_sequence.h  single UTF-8 characters, read and written
//   tensor_shape.h   the layout of the model's input tensor
//
// Threads: everything here may be used from any thread (the logger writes each line
// whole).
#pragma once

#include "common/control_characters.h"
#include "common/error.h"
#include "common/hex_digits.h"
#include "common/html_text.h"
#include "common/limits.h"
#include "common/log.h"
#include "common/log_lines.h"
#include "common/percent_decode.h"
#include "common/quoted_text.h"
#include "common/tensor_shape.h"
#include "common/text_escaping.h"
#include "common/url_query.h"
#include "common/utf8_sequence.h"
