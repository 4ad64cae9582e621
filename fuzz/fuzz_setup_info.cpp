// Hostile setup information files: the loader must end every input in a
// clean exception of the program, without a crash, a hang or an allocation
// that a size field alone asked for.
#include <cstddef>
#include <cstdint>

#include "core/format/errors.h"
#include "core/format/setup_info.h"
#include "core/format/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::MemorySource source(data, size);
  try {
    const qz::TSetupInfo info = qz::LoadSetupInfo(source);
    // Every field of every record must be readable as loaded.
    std::size_t sum = 0;
    for (const qz::TRegItem& reg : info.RegItems) {
      sum += reg.SubKey.View().size() + reg.ValueName.View().size() + reg.ValueString().size();
      if (const auto binary = reg.ValueBinary()) {
        sum += binary->size();
      }
    }
    for (const qz::TFileItem& file : info.FileItems) {
      sum += file.DestPath.View().size();
    }
    (void)qz::ComputeIconsToCreate(info, 3);
    return sum == static_cast<std::size_t>(-1);
  } catch (const qz::Exception&) {
    return 0;
  }
}
