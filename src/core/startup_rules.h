// The pure rules of start-up: the command line, the Windows version check,
// fresh names and the text of the top-level error box.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// What the command line asks for.  `params` are the parameters behind the
// program name; `programPath` is the program's own full path.
struct SetupCommandLine {
  bool slMode = false;
  std::string setupFileName;    // /SL form: the file that holds the setup information
  std::string sourceDir;        // {src}: no trailing backslash unless a root
  std::string setupInfoOffset;  // decimal texts, converted by the caller
  std::string fileDataOffset;
  std::string dirParam;    // the last /DIR= value
  std::string groupParam;  // the last /GROUP= value
  bool silent = false;     // /S: no wizard, no window, no box
  bool noRestart = false;  // /NORESTART: never restart the computer
  std::string logFile;     // the last /LOG= value; empty: no run log
  std::vector<std::string> unknown;  // options it does not know, ignored
};

SetupCommandLine ParseSetupCommandLine(const std::string& programPath,
                                       const std::vector<std::string>& params);

// The decimal integer of a command-line offset; throws qz::Exception with
// "'%s' is not a valid integer value" for anything else.
std::int32_t ParseDecimalInt(const std::string& text);

// The five base-32 characters (0-9, A-V) of the low 25 bits of n, most
// significant first.
std::string EncodeBase32(std::uint32_t n);

// Minor version number as shown in messages: at least two digits, trailing
// zeros removed (10 -> "1", 51 -> "51", 5 -> "05").  A zero minor number is
// shown as "0", so a minimum of 4.0 reads "4.0".
std::string MinorVersionText(unsigned minor);

struct WindowsVersion {
  bool nt = false;
  unsigned major = 0, minor = 0;
};

struct MinimumVersions {
  unsigned winMajor = 0, winMinor = 0, ntMajor = 0, ntMinor = 0;
};

// The message that refuses to run on `running`, or nothing when it may run.
std::optional<std::string> VersionRefusal(const WindowsVersion& running,
                                          const MinimumVersions& minimum);

// The text of the top-level error box: a full stop is added when the last
// byte is above 0x2E (a letter, a digit, "?", a byte of a double-byte
// character).
std::string ExceptionBoxText(std::string text);

// {sys}: the system directory, unless it lies outside the Windows directory
// (WinDir is not where it begins, a case-sensitive test) and `writable`
// says no file can be made in it; then the Windows directory.  `writable`
// is only asked when the system directory lies outside.
std::string ChooseSystemDir(const std::string& winDir, const std::string& systemDir,
                            const std::function<bool(const std::string&)>& writable);

// Names "qz-" + five base-32 characters + `extension` in `directory`,
// starting after `start` and skipping every name `taken` reports, until one
// is free.  Throws when all the other numbers below `nameSpace` (2^25, tests
// use less) give taken names.
std::string MakeUniquePathFrom(const std::string& directory, const std::string& extension,
                               std::uint32_t start,
                               const std::function<bool(const std::string&)>& taken,
                               std::uint32_t nameSpace = 1u << 25);

// The name of a kernel object (a mutex, an event) that every session of
// the machine shares: with the prefix "Global\\" on Windows 2000 and later
// (`windowsMajor` 5 and up), where services and Remote Desktop users run in
// sessions of their own; as it is before, where the name space is one and a
// backslash in the name makes the call fail (NT 4.0 Terminal Server, which
// knows the prefix, gets the plain name too: a name per session).
std::string MachineWideObjectName(const std::string& name, unsigned windowsMajor);

}  // namespace qz
