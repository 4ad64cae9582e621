// Records of the setup information file: the header and the eight kinds of
// item records.  Each record is the exact byte image of the file: packed,
// little-endian, no padding, so a record is read by copying its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The records are byte images of little-endian data"
#endif

namespace qz {

// Signature at the start of the setup information file: "i109-32" + 0x1A.
inline constexpr char kSetupInfoSignature[8] = {'i', '1', '0', '9', '-', '3', '2', '\x1A'};

#pragma pack(push, 1)

// Short string of capacity N: one length byte, then N character bytes of
// which the first `Length` are the text.  A length byte above N only occurs
// in a damaged file; the text is then cut at N so that it never reaches into
// the following field.
template <std::size_t N>
struct TShortString {
  std::uint8_t Length;
  char Chars[N];

  static constexpr std::size_t kCapacity = N;

  std::string_view View() const { return std::string_view(Chars, Length <= N ? Length : N); }
  std::string Str() const { return std::string(View()); }
  // Stores `text` cut to N bytes; the bytes behind it become zero.
  void Assign(std::string_view text) {
    const std::size_t n = text.size() < N ? text.size() : N;
    std::memset(Chars, 0, N);
    if (n > 0) {
      std::memcpy(Chars, text.data(), n);
    }
    Length = static_cast<std::uint8_t>(n);
  }
};

// Character array of N bytes that ends at its first zero byte, or after N
// bytes when it holds none.
template <std::size_t N>
struct TTextArray {
  char Chars[N];

  std::string_view View() const {
    const void* zero = std::memchr(Chars, 0, N);
    return std::string_view(
        Chars, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - Chars) : N);
  }
  std::string Str() const { return std::string(View()); }
  // Stores `text` cut to N bytes; the rest is zero (a text of exactly N bytes
  // has no terminator, as the format allows).
  void Assign(std::string_view text) {
    const std::size_t n = text.size() < N ? text.size() : N;
    std::memset(Chars, 0, N);
    if (n > 0) {
      std::memcpy(Chars, text.data(), n);
    }
  }
};

// THeaderOption: bit numbers of TInfoHeader::Options.  Bits 0, 8 and 11-15
// are not used.
enum THeaderOption : std::uint8_t {
  hoUninstallSupport = 1,
  hoOwnAppFolder = 2,
  hoNoFolderStep = 3,
  hoNoGroupStep = 4,
  hoOfferNoIcons = 5,
  hoRestartAtEnd = 6,
  hoSolidBackground = 7,
  hoUninstallIconAlways = 9,
  hoReplaceUninstallEntries = 10,
};

//   0  64  ProductName            string[63]
//  64  64  ProductNameWithVersion string[63]
// 128  64  FooterText             string[63]
// 192  64  TargetFolderName       string[63]
// 256  64  ProgramGroupName       string[63]
// 320  64  UninstallIconCaption   string[63]
// 384  4×7 item counts (int32): Dir, File, Icon, Ini, Reg, UninstallDelete, Run
// 412  4×3 text sizes (int32): License, InfoBefore, InfoAfter
// 424  4   MinWinMajor, MinWinMinor, MinNTMajor, MinNTMinor (uint8)
// 428  4   BackgroundColor (int32, TColor)
// 432  2   Options (16-bit set of THeaderOption)
struct TInfoHeader {
  TShortString<63> ProductName;
  TShortString<63> ProductNameWithVersion;
  TShortString<63> FooterText;
  TShortString<63> TargetFolderName;
  TShortString<63> ProgramGroupName;
  TShortString<63> UninstallIconCaption;
  std::int32_t DirItemCount;
  std::int32_t FileItemCount;
  std::int32_t IconItemCount;
  std::int32_t IniItemCount;
  std::int32_t RegItemCount;
  std::int32_t UninstallDeleteItemCount;
  std::int32_t RunItemCount;
  std::int32_t LicenseTextSize;
  std::int32_t InfoBeforeTextSize;
  std::int32_t InfoAfterTextSize;
  std::uint8_t MinWinMajor;
  std::uint8_t MinWinMinor;
  std::uint8_t MinNTMajor;
  std::uint8_t MinNTMinor;
  std::int32_t BackgroundColor;
  std::uint16_t Options;

  bool HasOption(THeaderOption option) const { return (Options >> option) & 1u; }
  void SetOption(THeaderOption option, bool on) {
    const auto bit = static_cast<std::uint16_t>(1u << option);
    Options = static_cast<std::uint16_t>(on ? (Options | bit) : (Options & ~bit));
  }
};

enum TDirFlag : std::uint8_t {
  dfKeep = 0x01,
  dfRemoveAtExit = 0x02,  // takes precedence over dfKeep
};

//  0  48  Path      string[47]
// 48   1  DirFlags  TDirFlag bits
struct TDirItem {
  TShortString<47> Path;
  std::uint8_t DirFlags;
};

enum TReplaceMode : std::uint8_t {
  rpDefault = 0,
  rpIfMissing = 1,
  rpIgnoreVersion = 2,
  rpKeepNewerQuietly = 3,
};

enum TFileFlag : std::uint8_t {
  ffAskReplace = 0x01,
  ffPermanent = 0x02,
  ffDeferIfBusy = 0x04,
  ffRemoveAtExit = 0x08,
  ffSelfRegister = 0x10,
  ffRefCounted = 0x20,
  ffReadme = 0x40,
  ffUninstallData = 0x80,
};

enum TVersionFlag : std::uint8_t {
  vfTimeOnTie = 0x01,
  vfHasVersion = 0x02,
};

// FILETIME: 100-ns intervals since 1601, two 32-bit halves, low first.
struct TFileTime {
  std::uint32_t LowDateTime;
  std::uint32_t HighDateTime;

  std::uint64_t Value() const {
    return (static_cast<std::uint64_t>(HighDateTime) << 32) | LowDateTime;
  }
  void SetValue(std::uint64_t value) {
    LowDateTime = static_cast<std::uint32_t>(value);
    HighDateTime = static_cast<std::uint32_t>(value >> 32);
  }
};

//  0  64  DestPath      string[63]
// 64   8  SourceTime    FILETIME, local time
// 72   4  VersionMS     uint32
// 76   4  VersionLS     uint32
// 80   4  UnpackedSize  uint32
// 84   4  StoredSize    uint32, length of the zlib stream behind the data marker
// 88   4  Checksum      uint32, Adler-32 of the contents
// 92   1  ReplaceMode   TReplaceMode
// 93   1  FileFlags     TFileFlag bits
// 94   1  VersionFlags  TVersionFlag bits
struct TFileItem {
  TShortString<63> DestPath;
  TFileTime SourceTime;
  std::uint32_t VersionMS;
  std::uint32_t VersionLS;
  std::uint32_t UnpackedSize;
  std::uint32_t StoredSize;
  std::uint32_t Checksum;
  std::uint8_t ReplaceMode;
  std::uint8_t FileFlags;
  std::uint8_t VersionFlags;
};

// 0  4  FirstDisk   int32, SETUP.n where the data marker lies
// 4  4  LastDisk    int32, SETUP.n where the stream ends
// 8  4  DataOffset  int32, offset of the data marker in FirstDisk
struct TFileDataItem {
  std::int32_t FirstDisk;
  std::int32_t LastDisk;
  std::int32_t DataOffset;
};

//   0  48  LinkName    string[47]
//  48  64  TargetPath  string[63]
// 112 128  Arguments   string[127]
// 240  48  StartDir    string[47]
// 288  64  IconPath    string[63]
// 352   4  IconNumber  int32
struct TIconItem {
  TShortString<47> LinkName;
  TShortString<63> TargetPath;
  TShortString<127> Arguments;
  TShortString<47> StartDir;
  TShortString<63> IconPath;
  std::int32_t IconNumber;
};

enum TIniFlag : std::uint8_t {
  ifRemoveKey = 0x01,
  ifRemoveSection = 0x02,  // only counts when ifRemoveKey is clear
};

// The removal an INI item's flags ask of uninstall: ifRemoveKey, else
// ifRemoveSection, else 0.
inline std::uint8_t IniRemoval(std::uint8_t iniFlags) {
  return (iniFlags & ifRemoveKey) ? ifRemoveKey : (iniFlags & ifRemoveSection);
}

//   0  64  IniFile   string[63], empty = WIN.INI
//  64  48  Section   string[47]
// 112  48  KeyName   string[47]
// 160 128  KeyValue  string[127]
// 288   1  IniFlags  TIniFlag bits
struct TIniItem {
  TShortString<63> IniFile;
  TShortString<47> Section;
  TShortString<47> KeyName;
  TShortString<127> KeyValue;
  std::uint8_t IniFlags;
};

enum TValueKind : std::uint8_t {
  vkNone = 0,
  vkString = 1,
  vkExpandString = 2,
  vkNumber = 3,
  vkBinary = 4,
};

enum TRegFlag : std::uint8_t {
  rgKeepExisting = 0x01,
  rgRemoveValue = 0x02,
  rgClearDefault = 0x04,
  rgRemoveKeyTree = 0x08,
};

// The removal a registry item's flags ask of uninstall: the first of
// rgRemoveValue, rgRemoveKeyTree and rgClearDefault that is set, in this
// order; 0 when none is.
inline std::uint8_t RegRemoval(std::uint8_t regFlags) {
  for (const std::uint8_t flag : {rgRemoveValue, rgRemoveKeyTree, rgClearDefault}) {
    if (regFlags & flag) {
      return flag;
    }
  }
  return 0;
}

// Largest vkBinary data: the bytes from offset 184 to the end of ValueData.
inline constexpr std::size_t kMaxRegBinaryLength = 252;

//   0   4  RootKey    uint32, predefined key handle value
//   4 128  SubKey     text array
// 132  48  ValueName  text array
// 180 256  ValueData  by ValueKind: text array (vkString, vkExpandString);
//                     uint32 at 180 (vkNumber); length byte at 180, 3 unused
//                     bytes, data from 184 (vkBinary)
// 436   1  ValueKind  TValueKind
// 437   1  RegFlags   TRegFlag bits; bits 1, 3, 2 are tested in that order
struct TRegItem {
  std::uint32_t RootKey;
  TTextArray<128> SubKey;
  TTextArray<48> ValueName;
  unsigned char ValueData[256];
  std::uint8_t ValueKind;
  std::uint8_t RegFlags;

  std::string_view ValueString() const {
    const void* zero = std::memchr(ValueData, 0, sizeof ValueData);
    const auto* text = reinterpret_cast<const char*>(ValueData);
    return std::string_view(
        text, zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - ValueData)
                   : sizeof ValueData);
  }
  std::uint32_t ValueNumber() const {
    std::uint32_t value;
    std::memcpy(&value, ValueData, sizeof value);
    return value;
  }
  // The vkBinary data, or nothing when the length byte claims more than the
  // record can hold: such an item is damaged and no value is written from it
  // (cutting the data short would store a value nobody asked for).
  std::optional<std::string_view> ValueBinary() const {
    const std::size_t length = ValueData[0];
    if (length > kMaxRegBinaryLength) {
      return std::nullopt;
    }
    return std::string_view(reinterpret_cast<const char*>(ValueData + 4), length);
  }

  void SetValueString(std::string_view text) {
    std::memset(ValueData, 0, sizeof ValueData);
    std::memcpy(ValueData, text.data(),
                text.size() < sizeof ValueData ? text.size() : sizeof ValueData);
  }
  void SetValueNumber(std::uint32_t value) {
    std::memset(ValueData, 0, sizeof ValueData);
    std::memcpy(ValueData, &value, sizeof value);
  }
  // Stores at most kMaxRegBinaryLength bytes.
  void SetValueBinary(std::string_view data) {
    const std::size_t n = data.size() < kMaxRegBinaryLength ? data.size() : kMaxRegBinaryLength;
    std::memset(ValueData, 0, sizeof ValueData);
    ValueData[0] = static_cast<unsigned char>(n);
    if (n > 0) {
      std::memcpy(ValueData + 4, data.data(), n);
    }
  }
};

// 0  64  DeletePath  string[63]
struct TUninstallDeleteItem {
  TShortString<63> DeletePath;
};

enum TRunFlag : std::uint8_t {
  rnNoWait = 0x01,
};

//   0  64  ExePath    string[63]
//  64 128  Arguments  string[127]
// 192   1  RunFlags   TRunFlag bits
struct TRunItem {
  TShortString<63> ExePath;
  TShortString<127> Arguments;
  std::uint8_t RunFlags;
};

#pragma pack(pop)

static_assert(sizeof(TShortString<63>) == 64, "string[63] is 64 bytes");
static_assert(sizeof(TInfoHeader) == 434, "TInfoHeader is 434 bytes");
static_assert(sizeof(TDirItem) == 49, "TDirItem is 49 bytes");
static_assert(sizeof(TFileItem) == 95, "TFileItem is 95 bytes");
static_assert(sizeof(TFileDataItem) == 12, "TFileDataItem is 12 bytes");
static_assert(sizeof(TIconItem) == 356, "TIconItem is 356 bytes");
static_assert(sizeof(TIniItem) == 289, "TIniItem is 289 bytes");
static_assert(sizeof(TRegItem) == 438, "TRegItem is 438 bytes");
static_assert(sizeof(TUninstallDeleteItem) == 64, "TUninstallDeleteItem is 64 bytes");
static_assert(sizeof(TRunItem) == 193, "TRunItem is 193 bytes");
static_assert(offsetof(TInfoHeader, Options) == 432, "Options at 432");
static_assert(offsetof(TFileItem, Checksum) == 88, "Checksum at 88");
static_assert(offsetof(TRegItem, ValueData) == 180, "ValueData at 180");
static_assert(offsetof(TRegItem, ValueKind) == 436, "ValueKind at 436");

// Names of flag bits and enumeration values, for tools and messages.
struct TFlagName {
  std::uint32_t Mask;
  const char* Name;
};

// Names of the bits set in `value`, in bit order; bits without a name are
// left out (they are not used).
std::vector<const char*> FlagNames(std::uint32_t value, const TFlagName* table, std::size_t count);

template <std::size_t N>
std::vector<const char*> FlagNames(std::uint32_t value, const TFlagName (&table)[N]) {
  return FlagNames(value, table, N);
}

extern const TFlagName kHeaderOptionNames[9];  // Mask is 1 << THeaderOption
extern const TFlagName kDirFlagNames[2];
extern const TFlagName kFileFlagNames[8];
extern const TFlagName kVersionFlagNames[2];
extern const TFlagName kIniFlagNames[2];
extern const TFlagName kRegFlagNames[4];
extern const TFlagName kRunFlagNames[1];

// Name of an enumeration value, nullptr when the value has none.
const char* ReplaceModeName(std::uint8_t value);
const char* ValueKindName(std::uint8_t value);

// Zero-filled record, the starting point of every record the builder makes.
template <typename T>
T ZeroRecord() {
  T record;
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  return record;
}

}  // namespace qz
