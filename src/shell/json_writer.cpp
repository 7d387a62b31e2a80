#include "shell/json_writer.h"

#include <cstdint>
#include <string_view>

#include "common/utf8_sequence.h"
#include "shell/float_format.h"

namespace {

void appendUnicodeEscape(std::string& out, unsigned codeUnit) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(codeUnit >> shift) & 0xF]);
}

// Appends `text` as a quoted JSON string. <, > and & are escaped so that the reply
// can be embedded in HTML safely; U+2028 and U+2029 so that it is valid JavaScript.
void appendString(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[pos]);
    if (byte >= 0x80) {
      const std::size_t length = utf8SequenceLength(text, pos);
      if (length == 0) {
        // Not reachable with text that came through the reader, which replaced
        // malformed bytes already; kept so that the reply is always valid UTF-8.
        appendUnicodeEscape(out, kReplacementCharacter);
        pos += 1;
        continue;
      }
      const std::string_view sequence = text.substr(pos, length);
      if (sequence == "\u2028" || sequence == "\u2029") {
        appendUnicodeEscape(out, sequence == "\u2028" ? 0x2028 : 0x2029);
      } else {
        out += sequence;
      }
      pos += length;
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
      case '>':
      case '&':
        appendUnicodeEscape(out, byte);
        break;
      default:
        if (byte < 0x20) {
          appendUnicodeEscape(out, byte);
        } else {
          out.push_back(static_cast<char>(byte));
        }
    }
    pos += 1;
  }
  out.push_back('"');
}

}  // namespace

std::string encodeScoreResponse(const ScoreResponse& response) {
  std::string out = "{\"results\":[";
  for (std::size_t i = 0; i < response.Results.size(); ++i) {
    const ScoreResult& result = response.Results[i];
    if (i > 0) out.push_back(',');
    out += "{\"id\":";
    appendString(out, result.ID);
    out += ",\"score\":";
    appendFloat32(out, result.Score);
    out += ",\"cached\":";
    out += result.Cached ? "true" : "false";
    out.push_back('}');
  }
  out += "]}\n";
  return out;
}
