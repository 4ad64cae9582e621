#include "core/pe_version.h"

#include <cstring>
#include <vector>

#include "core/format/stream.h"

namespace qz {
namespace {

constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::size_t kSectionHeaderSize = 40;
// Longest walk through a resource level: more entries than a real image
// ever has, few enough that a damaged count costs nothing.
constexpr std::uint32_t kMaxEntries = 4096;

// Positioned reads that refuse anything outside the file.
class Image {
 public:
  explicit Image(SeekableSource& file) : file_(file), size_(file.Size()) {}

  bool Read(std::uint64_t offset, void* buffer, std::size_t count) {
    if (offset > size_ || count > size_ - offset) {
      return false;
    }
    file_.Seek(offset);
    ReadExact(file_, buffer, count);
    return true;
  }
  bool U16(std::uint64_t offset, std::uint16_t& value) { return Read(offset, &value, 2); }
  bool U32(std::uint64_t offset, std::uint32_t& value) { return Read(offset, &value, 4); }

 private:
  SeekableSource& file_;
  std::uint64_t size_;
};

struct Section {
  std::uint32_t VirtualAddress;
  std::uint32_t VirtualSize;
  std::uint32_t RawSize;
  std::uint32_t RawOffset;
};

// The resource section as the loader maps it: resource offsets are relative
// to its start, data entries give RVAs.
class Resources {
 public:
  Resources(Image& image, std::vector<Section> sections, std::uint32_t rva, std::uint32_t size)
      : image_(image), sections_(std::move(sections)), rva_(rva), size_(size) {}

  // Reads `count` bytes at `rva`; they must lie in the raw data of one
  // section.
  bool ReadRva(std::uint32_t rva, void* buffer, std::uint32_t count) {
    for (const Section& s : sections_) {
      if (rva < s.VirtualAddress) {
        continue;
      }
      const std::uint64_t delta = rva - s.VirtualAddress;
      if (delta >= s.RawSize || count > s.RawSize - delta) {
        continue;
      }
      return image_.Read(static_cast<std::uint64_t>(s.RawOffset) + delta, buffer, count);
    }
    return false;
  }
  // Reads at `offset` from the start of the resource directory, within its
  // declared size.
  bool ReadDir(std::uint32_t offset, void* buffer, std::uint32_t count) {
    if (offset > size_ || count > size_ - offset) {
      return false;
    }
    return ReadRva(rva_ + offset, buffer, count);
  }

  // Finds in the directory at `offset` the entry with the numeric `id`, or
  // the first entry when `id` is empty; returns its OffsetToData.
  bool Find(std::uint32_t offset, std::optional<std::uint32_t> id, std::uint32_t& target) {
    unsigned char header[16];
    if (!ReadDir(offset, header, sizeof header)) {
      return false;
    }
    std::uint16_t named;
    std::uint16_t ids;
    std::memcpy(&named, header + 12, 2);
    std::memcpy(&ids, header + 14, 2);
    const std::uint32_t count = static_cast<std::uint32_t>(named) + ids;
    for (std::uint32_t i = 0; i < count && i < kMaxEntries; ++i) {
      std::uint32_t entry[2];
      if (!ReadDir(offset + 16 + 8 * i, entry, sizeof entry)) {
        return false;
      }
      const bool isName = (entry[0] & 0x80000000u) != 0;
      if (!id || (!isName && entry[0] == *id)) {
        target = entry[1];
        return true;
      }
    }
    return false;
  }

 private:
  Image& image_;
  std::vector<Section> sections_;
  std::uint32_t rva_;
  std::uint32_t size_;
};

constexpr std::uint32_t kSubdirectory = 0x80000000u;

// VS_VERSIONINFO: wLength, wValueLength, wType, the key "VS_VERSION_INFO"
// in UTF-16 with its terminator, padding to 32 bits, then VS_FIXEDFILEINFO.
std::optional<TPeVersion> ParseVersionInfo(const std::vector<unsigned char>& data) {
  // "VS_VERSION_INFO" and its terminator, as ASCII bytes.
  static const unsigned char kKey[] = {0x56, 0x53, 0x5F, 0x56, 0x45, 0x52, 0x53, 0x49,
                                       0x4F, 0x4E, 0x5F, 0x49, 0x4E, 0x46, 0x4F, 0x00};
  constexpr std::size_t kKeyOffset = 6;
  constexpr std::size_t kKeyBytes = sizeof kKey * 2;  // UTF-16
  constexpr std::size_t kValueOffset = (kKeyOffset + kKeyBytes + 3) & ~std::size_t{3};
  constexpr std::size_t kFixedSize = 52;
  if (data.size() < kValueOffset + kFixedSize) {
    return std::nullopt;
  }
  std::uint16_t length;
  std::uint16_t valueLength;
  std::memcpy(&length, data.data(), 2);
  std::memcpy(&valueLength, data.data() + 2, 2);
  if (length < kValueOffset + kFixedSize || valueLength < kFixedSize) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < sizeof kKey; ++i) {
    if (data[kKeyOffset + 2 * i] != kKey[i] || data[kKeyOffset + 2 * i + 1] != 0) {
      return std::nullopt;
    }
  }
  // dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS
  std::uint32_t fixed[4];
  std::memcpy(fixed, data.data() + kValueOffset, sizeof fixed);
  if (fixed[0] != kFixedFileInfoSignature) {
    return std::nullopt;
  }
  return TPeVersion{fixed[2], fixed[3]};
}

}  // namespace

std::optional<TPeVersion> ReadPeVersion(SeekableSource& file) {
  Image image(file);
  std::uint16_t mz;
  std::uint32_t peOffset;
  if (!image.U16(0, mz) || mz != 0x5A4D || !image.U32(0x3C, peOffset)) {
    return std::nullopt;
  }
  // "PE\0\0", then the COFF header: Machine, NumberOfSections,
  // TimeDateStamp, PointerToSymbolTable, NumberOfSymbols,
  // SizeOfOptionalHeader, Characteristics.
  unsigned char coff[24];
  if (!image.Read(peOffset, coff, sizeof coff) || std::memcmp(coff, "\x50\x45\0\0", 4) != 0) {
    return std::nullopt;
  }
  std::uint16_t sectionCount;
  std::uint16_t optionalSize;
  std::memcpy(&sectionCount, coff + 6, 2);
  std::memcpy(&optionalSize, coff + 20, 2);
  const std::uint64_t optional = static_cast<std::uint64_t>(peOffset) + sizeof coff;
  std::uint16_t magic;
  if (optionalSize < 2 || !image.U16(optional, magic)) {
    return std::nullopt;
  }
  // NumberOfRvaAndSizes and the data directories sit further out in PE32+,
  // whose ImageBase and stack and heap sizes are 64 bits wide.
  std::uint32_t countOffset;
  if (magic == 0x10B) {
    countOffset = 92;
  } else if (magic == 0x20B) {
    countOffset = 108;
  } else {
    return std::nullopt;
  }
  const std::uint32_t directoryOffset = countOffset + 4;
  const std::uint32_t resourceEntry = directoryOffset + 8 * kResourceDirectoryIndex;
  std::uint32_t directoryCount;
  if (optionalSize < resourceEntry + 8 || !image.U32(optional + countOffset, directoryCount) ||
      directoryCount <= kResourceDirectoryIndex) {
    return std::nullopt;
  }
  std::uint32_t resource[2];  // RVA, Size
  if (!image.Read(optional + resourceEntry, resource, sizeof resource) || resource[0] == 0 ||
      resource[1] == 0) {
    return std::nullopt;
  }

  std::vector<Section> sections;
  const std::uint64_t table = optional + optionalSize;
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    unsigned char header[kSectionHeaderSize];
    if (!image.Read(table + i * kSectionHeaderSize, header, sizeof header)) {
      return std::nullopt;
    }
    Section s;
    std::memcpy(&s.VirtualSize, header + 8, 4);
    std::memcpy(&s.VirtualAddress, header + 12, 4);
    std::memcpy(&s.RawSize, header + 16, 4);
    std::memcpy(&s.RawOffset, header + 20, 4);
    // Bytes beyond the virtual size are padding the loader does not map.
    if (s.VirtualSize != 0 && s.VirtualSize < s.RawSize) {
      s.RawSize = s.VirtualSize;
    }
    sections.push_back(s);
  }

  // Three levels: type, name, language.  The first name and the first
  // language are taken, as the system's version functions do.
  Resources res(image, std::move(sections), resource[0], resource[1]);
  std::uint32_t target;
  if (!res.Find(0, kRtVersion, target) || !(target & kSubdirectory) ||
      !res.Find(target & ~kSubdirectory, std::nullopt, target) || !(target & kSubdirectory) ||
      !res.Find(target & ~kSubdirectory, std::nullopt, target) || (target & kSubdirectory)) {
    return std::nullopt;
  }
  // IMAGE_RESOURCE_DATA_ENTRY: OffsetToData (an RVA), Size, CodePage, Reserved.
  std::uint32_t dataEntry[2];
  if (!res.ReadDir(target, dataEntry, sizeof dataEntry)) {
    return std::nullopt;
  }
  constexpr std::uint32_t kEnough = 40 + 52;  // header, key, padding, fixed part
  if (dataEntry[1] < kEnough) {
    return std::nullopt;
  }
  std::vector<unsigned char> data(kEnough);
  if (!res.ReadRva(dataEntry[0], data.data(), kEnough)) {
    return std::nullopt;
  }
  return ParseVersionInfo(data);
}

}  // namespace qz
