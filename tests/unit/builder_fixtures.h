// Small files for the builder's tests: a minimal PE image with a version
// resource, laid out by hand so that tests can damage any part of it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace qz::testing {

// Layout of MakePeImage's result (offsets in the file):
//   0x000  DOS header, e_lfanew = 0x40
//   0x040  "PE\0\0", COFF header, optional header (PE32 or PE32+), one
//          section header ".rsrc" (RVA 0x1000, raw data at 0x200)
//   0x200  resource directory: type 16 (RT_VERSION) -> name 1 -> language
//          0x409 -> data entry at +0x48 -> VS_VERSIONINFO at +0x58
//   0x400  end of file
struct PeLayout {
  static constexpr std::size_t kPeHeader = 0x40;
  static constexpr std::size_t kOptionalHeader = kPeHeader + 24;
  static constexpr std::size_t kResources = 0x200;
  static constexpr std::size_t kTypeEntry = kResources + 16;      // id, offset
  static constexpr std::size_t kDataEntry = kResources + 0x48;    // RVA, size
  static constexpr std::size_t kVersionInfo = kResources + 0x58;  // VS_VERSIONINFO
  static constexpr std::size_t kFixedInfo = kVersionInfo + 40;    // VS_FIXEDFILEINFO
  static constexpr std::size_t kSize = 0x400;
  static std::size_t SectionHeader(bool pe32plus) {
    return kOptionalHeader + (pe32plus ? 240 : 224);
  }
};

inline void Put16(std::string& b, std::size_t at, std::uint16_t v) {
  std::memcpy(&b[at], &v, 2);
}
inline void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  std::memcpy(&b[at], &v, 4);
}

inline std::string MakePeImage(bool pe32plus, std::uint32_t versionMS, std::uint32_t versionLS) {
  using L = PeLayout;
  std::string b(L::kSize, '\0');
  b[0] = 0x4D;  // "MZ"
  b[1] = 0x5A;
  Put32(b, 0x3C, L::kPeHeader);
  Put32(b, L::kPeHeader, 0x00004550);  // "PE\0\0"
  Put16(b, L::kPeHeader + 4, pe32plus ? 0x8664 : 0x014C);
  Put16(b, L::kPeHeader + 6, 1);  // one section
  Put16(b, L::kPeHeader + 20, pe32plus ? 240 : 224);
  Put16(b, L::kPeHeader + 22, 0x0102);
  const std::size_t o = L::kOptionalHeader;
  Put16(b, o, pe32plus ? 0x20B : 0x10B);
  Put32(b, o + 32, 0x1000);  // SectionAlignment
  Put32(b, o + 36, 0x200);   // FileAlignment
  Put32(b, o + 56, 0x2000);  // SizeOfImage
  Put32(b, o + 60, 0x200);   // SizeOfHeaders
  Put16(b, o + 68, 2);       // Subsystem: GUI
  const std::size_t count = o + (pe32plus ? 108 : 92);
  Put32(b, count, 16);                  // NumberOfRvaAndSizes
  Put32(b, count + 4 + 2 * 8, 0x1000);  // resource directory RVA
  Put32(b, count + 4 + 2 * 8 + 4, 0x58 + 92);
  const std::size_t s = L::SectionHeader(pe32plus);
  std::memcpy(&b[s], ".rsrc", 5);
  Put32(b, s + 8, 0x58 + 92);  // VirtualSize
  Put32(b, s + 12, 0x1000);    // VirtualAddress
  Put32(b, s + 16, 0x200);     // SizeOfRawData
  Put32(b, s + 20, L::kResources);
  Put32(b, s + 36, 0x40000040);  // initialised data, readable

  const std::size_t r = L::kResources;
  Put16(b, r + 14, 1);  // one id entry per level
  Put32(b, r + 16, 16);
  Put32(b, r + 20, 0x80000000u | 0x18);
  Put16(b, r + 0x18 + 14, 1);
  Put32(b, r + 0x18 + 16, 1);
  Put32(b, r + 0x18 + 20, 0x80000000u | 0x30);
  Put16(b, r + 0x30 + 14, 1);
  Put32(b, r + 0x30 + 16, 0x409);
  Put32(b, r + 0x30 + 20, 0x48);
  Put32(b, L::kDataEntry, 0x1000 + 0x58);
  Put32(b, L::kDataEntry + 4, 92);

  const std::size_t v = L::kVersionInfo;
  Put16(b, v, 92);
  Put16(b, v + 2, 52);
  const char key[] = {0x56, 0x53, 0x5F, 0x56, 0x45, 0x52, 0x53, 0x49,
                      0x4F, 0x4E, 0x5F, 0x49, 0x4E, 0x46, 0x4F};  // VS_VERSION_INFO
  for (std::size_t i = 0; i < sizeof key; ++i) {
    b[v + 6 + 2 * i] = key[i];
  }
  Put32(b, L::kFixedInfo, 0xFEEF04BD);
  Put32(b, L::kFixedInfo + 4, 0x00010000);
  Put32(b, L::kFixedInfo + 8, versionMS);
  Put32(b, L::kFixedInfo + 12, versionLS);
  Put32(b, L::kFixedInfo + 16, versionMS);  // product version
  Put32(b, L::kFixedInfo + 20, versionLS);
  return b;
}

}  // namespace qz::testing
