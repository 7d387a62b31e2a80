/*
 * Turns the command line into Options, or into an exit status with the text to print. One table
 * serves both the usage text and the parser: an argument's name is looked up there, and its kind
 * decides whether it needs a value and how that value is read. Parsing runs from left to right and
 * ends at the first error, at a help request or at the first argument that is not an option. Each
 * value is stored as soon as it is read, so a repeated option keeps its last one.
 */
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "common/common.h"
#include "service/service.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// A yes/no option is true when named alone and never takes the next argument;
// "-name=false" turns it off. A time limit is a whole number of seconds, written
// as an integer literal from 0 to 4294967295.
enum class Kind { kString, kInt, kBool, kSeconds };

// One row of the option table. The name also picks the field of Options that gets the value, and
// those choices end in a plain else: a new string option without a branch of its own in
// parseOptions would be stored in `model`, and a new time limit unknown to secondsOption in
// `ioTimeout`.
struct OptionDefinition {
  std::string_view name;
  Kind kind;
  std::string_view help;
  // The default that the usage text names, for a time limit.
  std::chrono::seconds defaultSeconds{0};
};

// Alphabetical, the order in which the usage text lists them. The usage text keeps
// its wording: scripts and users read it.
constexpr std::array<OptionDefinition, 9> kOptionDefinitions{{
    {"apply-orientation", Kind::kBool,
     "turn each photo upright by its EXIF orientation before scoring"},
    {"cache", Kind::kString, "path to score cache SQLite file"},
    {"header-timeout", Kind::kSeconds,
     "seconds a request header may take from its first byte; 0 = no limit", kHeaderTimeout},
    {"idle-timeout", Kind::kSeconds,
     "seconds a connection may wait for its next request; 0 = no limit", kIdleTimeout},
    {"io-timeout", Kind::kSeconds,
     "seconds a request body or a reply may go without progress; 0 = no limit", kIoTimeout},
    {"lib", Kind::kString, "path to ONNX Runtime shared library"},
    {"model", Kind::kString, "path to nima.onnx"},
    {"port", Kind::kInt, "HTTP listen port (0 = OS-assigned)"},
    {"require-model", Kind::kBool,
     "end at start-up when the model does not load or does not fit"},
}};

// Matches the exact name without dashes, case included. The result points into the constant table,
// so it stays valid; null means that there is no such option.
const OptionDefinition* findOption(std::string_view name) {
  for (const OptionDefinition& option : kOptionDefinitions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The spellings of yes and no that a yes/no option's value may take.
std::optional<bool> parseYesNo(std::string_view value) {
  // Only these spellings count: "yes", "tRUE" and an empty value are in neither list and give
  // nullopt, which the caller reports as an error.
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (value == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (value == no) return false;
  }
  return std::nullopt;
}

// The most seconds a time limit may be given.
constexpr std::int64_t kMaxSeconds = UINT32_MAX;

// Returns a reference for the caller to assign through. To be called only with the name of a
// kSeconds option, as any other name would yield ioTimeout.
std::chrono::seconds& secondsOption(Options& options, std::string_view name) {
  if (name == "header-timeout") return options.headerTimeout;
  if (name == "idle-timeout") return options.idleTimeout;
  return options.ioTimeout;
}

// Status 2 marks a command line that was refused; a help request leaves with status 0 and the
// usage text alone.
std::unexpected<OptionsExit> optionError(const std::string& message, std::string_view programPath) {
  return std::unexpected(OptionsExit{2, message + "\n" + usageText(programPath)});
}

}  // namespace

std::string usageText(std::string_view programPath) {
  std::string text = "Usage of ";
  text.append(programPath);
  text += ":\n";
  for (const OptionDefinition& option : kOptionDefinitions) {
    text += "  -";
    text.append(option.name);
    switch (option.kind) {
      case Kind::kInt:
        text += " int\n";
        break;
      case Kind::kString:
        text += " string\n";
        break;
      case Kind::kBool:
        text += '\n';
        break;
      case Kind::kSeconds:
        text += " seconds\n";
        break;
    }
    text += "    \t";
    text.append(option.help);
    if (option.kind == Kind::kSeconds) {
      // Only time limits show their default, for example " (default 30)" for a limit of 30
      // seconds.
      text += " (default " + std::to_string(option.defaultSeconds.count()) + ")";
    }
    text += '\n';
  }
  return text;
}

std::expected<Options, OptionsExit> parseOptions(std::span<const std::string_view> args,
                                                 std::string_view programPath) {
  Options options;
  std::size_t next = 0;
  while (next < args.size()) {
    std::string_view arg = args[next];
    // The length test comes first, so that arg[0] and, below, arg[1] exist; it also ends parsing
    // at an empty argument.
    if (arg.size() < 2 || arg[0] != '-') break;  // a non-option or a lone "-"
    std::size_t dashes = arg[1] == '-' ? 2 : 1;
    if (arg == "--") break;
    std::string_view name = arg.substr(dashes);
    // At most two dashes were removed, so "---model" leaves "-model" and "-=x" leaves "=x"; both
    // are refused with the argument quoted as given.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return optionError(badFlagSyntaxError(arg), programPath);
    }
    // Moves past the option now, so that `next` already points at its value if that is a separate
    // argument.
    ++next;

    std::string_view value;
    bool hasValue = false;
    // The value has to be cut out before the name is shortened: "cache=a=b" gives the value "a=b"
    // and then the name "cache".
    if (std::size_t equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      hasValue = true;
    }

    const OptionDefinition* option = findOption(name);
    if (option == nullptr) {
      // Asked only once the table has no such name. A value is ignored here, so "-help=yes" is a
      // help request too.
      if (name == "h" || name == "help")
        return std::unexpected(OptionsExit{0, usageText(programPath)});
      return optionError(undefinedFlagError(name), programPath);
    }
    if (option->kind == Kind::kBool) {
      // A bare name means true, and `next` stays put, so the following argument is parsed on its
      // own.
      std::optional<bool> yes = hasValue ? parseYesNo(value) : true;
      if (!yes) {
        return optionError(invalidBooleanError(value, name), programPath);
      }
      (name == "apply-orientation" ? options.applyOrientation : options.requireModel) = *yes;
      continue;
    }
    // Goes by hasValue, not by an empty value: "-model=" gives an empty string and leaves the next
    // argument alone.
    if (!hasValue) {
      if (next == args.size()) {
        return optionError(flagNeedsArgumentError(name), programPath);
      }
      value = args[next++];  // taken whatever it holds, even "-x"
    }

    if (option->kind == Kind::kInt || option->kind == Kind::kSeconds) {
      Result<std::int64_t> number = parseIntLiteral(value);
      if (number && option->kind == Kind::kSeconds) {
        // A negative number counts as a parse error and one above the limit as out of range. The
        // next line tests `number` again because this one may have turned it into an error, which
        // has no value to compare.
        if (*number < 0) number = fail(kParseError);
        if (number && *number > kMaxSeconds) number = fail(kValueOutOfRange);
      }
      if (!number) {
        return optionError(invalidFlagValueError(value, name, number.error().message()),
                           programPath);
      }
      if (option->kind == Kind::kInt) {
        options.port = *number;
      } else {
        secondsOption(options, name) = std::chrono::seconds(*number);
      }
    } else if (name == "cache") {
      options.cache = value;
    } else if (name == "lib") {
      options.lib = value;
    } else {
      options.model = value;
    }
  }
  return options;
}

}  // namespace photo_scorer
