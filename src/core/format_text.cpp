/*
 * Copies the format byte by byte; each directive except "%%" takes the next argument, whose kind
 * must match it.
 */
#include "core/format_text.h"

#include "core/format/errors.h"

namespace qz {

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  auto next = args.begin();
  const auto invalid = [&] {
    return Exception("Format '" + std::string(format) + "' invalid or incompatible with argument");
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out.push_back(format[i]);
      continue;
    }
    // Steps onto the directive byte; a "%" that ends the format has none and raises.
    if (++i >= format.size()) {
      throw invalid();
    }
    const char directive = format[i];
    // Comes before the argument check because "%%" uses up no argument: "%d %%" with 37 gives "37
    // %".
    if (directive == '%') {
      out.push_back('%');
      continue;
    }
    if (next == args.end()) {
      throw invalid();
    }
    if (directive == 's' && next->IsText()) {
      out.append(next->Text());
    } else if (directive == 'd' && !next->IsText()) {
      out.append(std::to_string(next->Number()));
    } else {
      throw invalid();
    }
    ++next;
  }
  return out;
}

}  // namespace qz
