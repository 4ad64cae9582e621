// A setup with every kind of record and its file data, for the tests and
// the fuzzers' seed corpora.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/format/file_data.h"
#include "core/format/setup_info.h"
#include "core/format/stream.h"
#include "core/format/undo_log.h"

namespace qz::testing {

// Disk files held in memory: the writer creates them, the reader opens them.
class MemoryDisks : public TDiskSinkFactory, public TDiskOpener {
 public:
  std::unique_ptr<ByteSink> CreateDisk(std::int32_t disk) override;
  std::unique_ptr<SeekableSource> OpenDisk(std::int32_t disk) override;
  std::map<std::int32_t, std::string>& Files() { return files_; }

 private:
  std::map<std::int32_t, std::string> files_;
};

// The contents of the sample's files: sizes chosen so that with a small
// disk limit the data span three disks and one piece crosses two boundaries.
std::vector<std::string> SampleFileContents();

// A setup with texts (one of them Chinese), two directories, the sample
// files, an icon, an INI entry, registry items of every value kind, an
// uninstall-delete item and a run item.  The file data are written with
// `writer`; FileItems and FileDataItems are filled in.
TSetupInfo MakeSampleSetup(TFileDataWriter& writer);

// An undo log with one record of every kind.
TUndoChanges MakeSampleUndoLog();

}  // namespace qz::testing
