// Writes the seed corpora of the fuzzers: valid files of every kind, so
// that the fuzzers start from inputs that reach deep into the readers.
//
//   make_seeds DIR  creates DIR/setup_info, DIR/file_data, DIR/undo_log,
//                   DIR/single_file
#include <cstdio>
#include <cstring>
#include <string>

#include "core/format/file_data.h"
#include "core/format/setup_info.h"
#include "core/format/single_file.h"
#include "core/format/undo_log.h"
#include "sample_setup.h"

namespace {

bool Write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string Bytes(const void* p, std::size_t n) {
  return std::string(static_cast<const char*>(p), n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_seeds DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;

  qz::testing::MemoryDisks disks;
  qz::TFileDataWriter writer(disks, 400);
  const qz::TSetupInfo info = qz::testing::MakeSampleSetup(writer);
  writer.Finish();
  for (bool compress : {false, true}) {
    qz::MemorySink sink;
    qz::WriteSetupInfo(sink, info, compress);
    ok &= Write(dir + "/setup_info/sample" + (compress ? "_z" : "_raw"), sink.Bytes());
  }

  // One seed per file: its records, the split points and the three disks.
  std::string all;
  for (const auto& entry : disks.Files()) {
    all += entry.second;
  }
  const std::uint16_t end1 = static_cast<std::uint16_t>(disks.Files()[1].size());
  const std::uint16_t end2 = static_cast<std::uint16_t>(end1 + disks.Files()[2].size());
  for (std::size_t i = 0; i < info.FileItems.size(); ++i) {
    const std::string seed = Bytes(&info.FileItems[i], sizeof(qz::TFileItem)) +
                             Bytes(&info.FileDataItems[i], sizeof(qz::TFileDataItem)) +
                             Bytes(&end1, 2) + Bytes(&end2, 2) + all;
    ok &= Write(dir + "/file_data/file" + std::to_string(i), seed);
  }

  // A single setup file of the sample: stand-ins for the two programs, the
  // first disk as the file data and the uncompressed setup information.
  {
    qz::MemorySink infoSink;
    qz::WriteSetupInfo(infoSink, info, false);
    const std::string loader = "MZ loader";
    const std::string setup = "MZ setup program";
    const std::string& data = disks.Files()[1];
    const std::string& infoBytes = infoSink.Bytes();
    auto crc = [](const std::string& s) {
      qz::MemorySource source(s);
      return qz::Crc32Of(source, s.size());
    };
    auto size = [](const std::string& s) { return static_cast<std::uint32_t>(s.size()); };
    const qz::TSingleFileTrailer trailer =
        qz::MakeSingleFileTrailer(size(loader), size(setup), crc(setup), size(data), crc(data),
                                  size(infoBytes), crc(infoBytes));
    ok &= Write(dir + "/single_file/sample",
                loader + setup + data + infoBytes + qz::EncodeSingleFileTrailer(trailer));
  }

  qz::MemorySink log;
  qz::testing::MakeSampleUndoLog().SaveToFile(log);
  ok &= Write(dir + "/undo_log/sample", log.Bytes());
  qz::MemorySink empty;
  qz::TUndoChanges("", false).SaveToFile(empty);
  ok &= Write(dir + "/undo_log/empty", empty.Bytes());

  if (!ok) {
    std::fprintf(stderr, "make_seeds: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
