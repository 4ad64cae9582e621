// Hostile file data: the input is a file item and its data item followed by
// up to three disk files (and, read once more, the single-file layout).
//
//   0  95  TFileItem
//  95  12  TFileDataItem
// 107   2  end of disk 1 in the rest (uint16)
// 109   2  end of disk 2 in the rest (uint16)
// 111   …  the disk files, one behind the other
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/format/errors.h"
#include "core/format/file_data.h"
#include "core/format/records.h"
#include "core/format/stream.h"

namespace {

class Disks : public qz::TDiskOpener {
 public:
  std::unique_ptr<qz::SeekableSource> OpenDisk(std::int32_t disk) override {
    const auto it = files.find(disk);
    if (it == files.end()) {
      throw qz::EInOutError("no such disk");
    }
    return std::make_unique<qz::MemorySource>(it->second);
  }
  std::map<std::int32_t, std::string> files;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kPrefix = sizeof(qz::TFileItem) + sizeof(qz::TFileDataItem) + 4;
  if (size < kPrefix) {
    return 0;
  }
  qz::TFileItem item;
  qz::TFileDataItem where;
  std::uint16_t end1, end2;
  std::memcpy(&item, data, sizeof item);
  std::memcpy(&where, data + sizeof item, sizeof where);
  std::memcpy(&end1, data + sizeof item + sizeof where, 2);
  std::memcpy(&end2, data + sizeof item + sizeof where + 2, 2);
  const std::string rest(reinterpret_cast<const char*>(data) + kPrefix, size - kPrefix);
  const std::size_t split1 = end1 < rest.size() ? end1 : rest.size();
  const std::size_t split2 = end2 < rest.size() ? (end2 > split1 ? end2 : split1) : rest.size();

  Disks disks;
  disks.files[1] = rest.substr(0, split1);
  disks.files[2] = rest.substr(split1, split2 - split1);
  disks.files[3] = rest.substr(split2);
  try {
    qz::CountingSink sink;
    qz::CopyFileData(qz::TFileDataSource(disks), item, where, sink);
  } catch (const qz::Exception&) {
  }
  try {
    qz::MemorySource single(rest);
    qz::CountingSink sink;
    qz::CopyFileData(qz::TFileDataSource(single, split1), item, where, sink);
  } catch (const qz::Exception&) {
  }
  return 0;
}
