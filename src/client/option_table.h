// The client's options as a table, one row per option: its names, whether it takes
// a value, its lines in the usage text, and how its value is checked and stored.
// Read by the parser and the usage text of command_line.cpp; the table is constant,
// so any thread may read it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "client/client_options.h"
#include "common/common.h"

namespace photo_scorer {

// The command line read so far, with what the checks after the last option need.
struct ParseState {
  ParsedCommand parsed;
  // --xmp-stem, --overwrite-ratings or --stars, which go with --write-xmp.
  bool sidecarChoiceGiven = false;
  // --unrated, which also goes with --write-xmp.
  const char* sidecarOptionGiven = nullptr;
  // --stars, which goes with --write-xmp or --html.
  bool starsGiven = false;
  // --group-window, which goes with --group.
  bool groupWindowGiven = false;

  ClientOptions& options() { return parsed.options; }
};

// Checks and stores one option's value (empty for an option that takes none). `name`
// is the option's long name, for the error, whose text is one line for the user.
using StoreValue = Status (*)(ParseState& state, const char* name, const std::string& value);

// The default a help line ends with, known only when the usage text is made.
enum class ShownDefault { kNone, kModel, kLibrary, kCache };

// One option, as the parser reads it and the usage text shows it.
struct OptionRow {
  // The heading of the usage text's group of options this one belongs to.
  std::string_view group;
  const char* longName;
  // '\0' for an option without a short name.
  char shortName;
  // What the usage text calls the value; nullptr for an option that takes none.
  const char* valueName;
  // The usage text's lines for the option, separated by '\n'.
  std::string_view help;
  ShownDefault shownDefault;
  StoreValue store;
};

// Every option, in the order of the usage text.
std::span<const OptionRow> optionRows();

}  // namespace photo_scorer
