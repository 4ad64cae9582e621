/*
 * Turns the raw facts of start-up into decisions without calling the system itself: parameters
 * become a SetupCommandLine, version numbers become a refusal text or nothing, and a counter
 * becomes a file name. What has to be asked of the disk comes in as a callback (writable, taken),
 * so the functions keep no state between calls. ParseSetupCommandLine leaves the two /SL offsets
 * as text, and ParseDecimalInt is the strict converter for such texts. A bad number or an
 * exhausted name space leaves as an Exception, while a refused Windows version is an ordinary
 * return value.
 */
#include "core/startup_rules.h"

#include <cctype>
#include <string>

#include "core/format/errors.h"
#include "core/setup_options.h"
#include "core/text.h"

namespace qz {
namespace {

std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FormatVersion(unsigned major, unsigned minor) {
  return std::to_string(major) + "." + MinorVersionText(minor);
}

}  // namespace

SetupCommandLine ParseSetupCommandLine(const std::string& programPath,
                                       const std::vector<std::string>& params) {
  SetupCommandLine cmd;
  std::size_t firstOption = 0;
  // The /SL form is recognised only in first place, in upper case and with three values behind it;
  // otherwise "/SL" goes through the option loop like any other parameter.
  if (params.size() >= 4 && params[0] == "/SL") {
    cmd.slMode = true;
    cmd.setupFileName = params[1];
    cmd.sourceDir = DirectoryPart(params[1]);
    cmd.setupInfoOffset = params[2];
    cmd.fileDataOffset = params[3];
    firstOption = 4;
  } else {
    cmd.sourceDir = DirectoryPart(programPath);
  }
  // DirectoryPart leaves the final backslash on: "C:\Temp\setup.exe" gives "C:\Temp\" and here
  // "C:\Temp". "C:\" stays whole, because "C:" alone means the current directory of that drive.
  cmd.sourceDir = StripTrailingBackslashKeepRoot(cmd.sourceDir);
  for (std::size_t i = firstOption; i < params.size(); ++i) {
    const std::string& param = params[i];
    std::size_t valueAt = 0;
    switch (ClassifySetupOption(param.data(), param.size(), valueAt)) {
      case TSetupOption::kDir:
        cmd.dirParam = param.substr(valueAt);
        break;
      case TSetupOption::kGroup:
        cmd.groupParam = param.substr(valueAt);
        break;
      case TSetupOption::kLog:
        cmd.logFile = param.substr(valueAt);
        break;
      case TSetupOption::kSilent:
        cmd.silent = true;
        break;
      case TSetupOption::kNoRestart:
        cmd.noRestart = true;
        break;
      case TSetupOption::kUnknown:
        cmd.unknown.push_back(param);
        break;
    }
  }
  return cmd;
}

std::int32_t ParseDecimalInt(const std::string& text) {
  // Optional sign, then decimal digits, within the 32-bit range; nothing
  // else (no blanks, no empty text).
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  const std::size_t digitsStart = i;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < '0' || c > '9') {
      break;
    }
    value = value * 10 + (c - '0');
    // Stopping here keeps value far from a 64-bit overflow however long the text is. i still
    // points at a digit, so the test against text.size() below rejects the number.
    if (value > 2147483648LL) {
      break;
    }
  }
  // The negative side reaches one further: "-2147483648" is accepted, while "2147483648" gets
  // through the loop but exceeds this limit and throws.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  if (i != text.size() || i == digitsStart || value > limit) {
    throw Exception("'" + text + "' is not a valid integer value");
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string EncodeBase32(std::uint32_t n) {
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string text(5, '0');
  // Fills from the right, five bits a step: 33 gives the digit 1 and leaves 1, so the text is
  // "00011".
  for (int i = 4; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kAlphabet[n & 31];
    n >>= 5;
  }
  return text;
}

std::string MinorVersionText(unsigned minor) {
  std::string text = std::to_string(minor);
  // The padding must come before the zeros are cut, or 5 ("05") and 50 ("5") would read the same.
  if (text.size() < 2) {
    text.insert(0, 1, '0');
  }
  while (!text.empty() && text.back() == '0') {
    text.pop_back();
  }
  return text.empty() ? "0" : text;
}

std::optional<std::string> VersionRefusal(const WindowsVersion& running,
                                          const MinimumVersions& minimum) {
  if (running.nt) {
    // A minimum major version of 0 bars the whole NT family; winMajor does the same for the other
    // one below.
    if (minimum.ntMajor == 0) {
      return std::string("这个程序不能运行于Windows NT.");
    }
    // The minor number counts only when the major numbers are equal: 5.0 satisfies a minimum of
    // 4.51.
    if (running.major < minimum.ntMajor ||
        (running.major == minimum.ntMajor && running.minor < minimum.ntMinor)) {
      return "这个程序要求Windows NT版本" + FormatVersion(minimum.ntMajor, minimum.ntMinor) +
             "或更新。";
    }
    return std::nullopt;
  }
  if (minimum.winMajor == 0) {
    return std::string("这个程序必须运行于Windows NT.");
  }
  if (running.major < minimum.winMajor ||
      (running.major == minimum.winMajor && running.minor < minimum.winMinor)) {
    return "这个程序要求Windows版本" + FormatVersion(minimum.winMajor, minimum.winMinor) +
           "或更新。";
  }
  return std::nullopt;
}

std::string ExceptionBoxText(std::string text) {
  // The cast matters where char is signed: a byte from 0x80 up would be negative and miss the full
  // stop.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E) {
    text.push_back('.');
  }
  return text;
}

std::string ChooseSystemDir(const std::string& winDir, const std::string& systemDir,
                            const std::function<bool(const std::string&)>& writable) {
  // An empty winDir would match as a prefix of every path, and writable would then never be asked.
  const bool inside = !winDir.empty() && systemDir.compare(0, winDir.size(), winDir) == 0;
  // A system directory elsewhere may be on a read-only network share.
  if (inside || writable(systemDir)) {
    return systemDir;
  }
  return winDir;
}

std::string MakeUniquePathFrom(const std::string& directory, const std::string& extension,
                               std::uint32_t start,
                               const std::function<bool(const std::string&)>& taken,
                               std::uint32_t nameSpace) {
  const std::string dir = EnsureTrailingBackslash(directory);
  // Without this reduction n could never come back to a start at or above nameSpace, and the loop
  // would not end when every name is taken. nameSpace must not be 0; above 2^25 the encoded names
  // would repeat.
  start %= nameSpace;
  std::uint32_t n = start;
  for (;;) {
    // Stepping first means start itself is never tried: with nameSpace 4 and start 2 the numbers
    // are 3, 0 and 1, then the throw.
    n = (n + 1) % nameSpace;
    if (n == start) {
      throw Exception("不能在目的目录建立文件, 因为它包含太多的文件");
    }
    std::string candidate = dir + "qz-" + EncodeBase32(n) + extension;
    if (!taken(candidate)) {
      return candidate;
    }
  }
}

std::string MachineWideObjectName(const std::string& name, unsigned windowsMajor) {
  return windowsMajor >= 5 ? "Global\\" + name : name;
}

}  // namespace qz
