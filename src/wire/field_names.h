// The field names of the wire formats, each spelt once here for the side that
// writes it and the side that reads it. All are lower-case ASCII, which keyMatchesField
// and every writer take as they are.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace photo_scorer {

// A "/score" request: {"photos":[{"id","file_mtime","jpeg_b64"}, ...]}.
inline constexpr std::string_view kPhotosField = "photos";
// A photo's id, in a request and again in its result of the reply.
inline constexpr std::string_view kIdField = "id";
inline constexpr std::string_view kFileMtimeField = "file_mtime";
inline constexpr std::string_view kJpegB64Field = "jpeg_b64";

// A "/score" reply: {"results":[{"id","score","cached","error"}, ...]}.
inline constexpr std::string_view kResultsField = "results";
inline constexpr std::string_view kScoreField = "score";
inline constexpr std::string_view kCachedField = "cached";
inline constexpr std::string_view kErrorField = "error";

// A "/model" reply: {"path","sha256","loaded","fits","problems","input","output",
// "ratings","orientation"}, each tensor {"name","type","shape"}.
inline constexpr std::string_view kPathField = "path";
inline constexpr std::string_view kSha256Field = "sha256";
inline constexpr std::string_view kLoadedField = "loaded";
inline constexpr std::string_view kFitsField = "fits";
inline constexpr std::string_view kProblemsField = "problems";
inline constexpr std::string_view kInputField = "input";
inline constexpr std::string_view kOutputField = "output";
inline constexpr std::string_view kRatingsField = "ratings";
inline constexpr std::string_view kOrientationField = "orientation";
inline constexpr std::string_view kTensorNameField = "name";
inline constexpr std::string_view kTensorTypeField = "type";
inline constexpr std::string_view kTensorShapeField = "shape";

// `"NAME":` after `Before` ('{' or ','), the start of a member (names need no
// escaping), made at compile time: a writer appends it as it would a literal, which
// keeps writing many small objects as fast.
template <char Before, const std::string_view& Name>
inline constexpr auto kMemberStartChars = [] {
  std::array<char, Name.size() + 4> text{};
  text[0] = Before;
  text[1] = '"';
  for (std::size_t i = 0; i < Name.size(); ++i) text[2 + i] = Name[i];
  text[Name.size() + 2] = '"';
  text[Name.size() + 3] = ':';
  return text;
}();
template <char Before, const std::string_view& Name>
inline constexpr std::string_view kMemberStart(kMemberStartChars<Before, Name>.data(),
                                               kMemberStartChars<Before, Name>.size());

// A name as messages give it, in quotation marks: "NAME".
inline std::string quotedFieldName(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

}  // namespace photo_scorer
