// File data with every check right: the fuzzer's bytes are the contents of
// the files, how each is compressed (or a zlib stream of its own with the
// sizes it claims), a small disk size and moves of a piece's placement (see
// structured.h).  TFileDataWriter writes the disks or the single setup
// file; every piece is then read back.  A piece written from its contents
// and left in place must come back unchanged; any other may be refused, but
// only with the program's own exceptions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/format/errors.h"
#include "core/format/file_data.h"
#include "core/format/records.h"
#include "core/format/stream.h"
#include "sample_setup.h"
#include "structured.h"

namespace {

struct Written {
  qz::TFileItem Item;
  qz::TFileDataItem Where;
};

qz::TFileDataItem Moved(qz::TFileDataItem where, const qz::fuzzing::FilePiece& piece) {
  where.FirstDisk += piece.Move[0];
  where.LastDisk += piece.Move[1];
  where.DataOffset += piece.Move[2];
  return where;
}

qz::TFileDataItem Add(qz::TFileDataWriter& writer, const qz::fuzzing::FilePiece& piece,
                      qz::TFileItem& item) {
  if (piece.Level < 0) {
    qz::TCompressedFile file;
    file.Stream = piece.Contents;
    file.UnpackedSize = piece.UnpackedSize;
    file.Checksum = piece.Checksum;
    return writer.AddCompressed(file, item);
  }
  qz::MemorySource contents(piece.Contents);
  return writer.AddCompressed(qz::CompressFileData(contents, piece.Level), item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qz::fuzzing::FileDataInput input = qz::fuzzing::DecodeFileDataInput(data, size);
  qz::testing::MemoryDisks disks;
  qz::MemorySink single;
  single.Write(std::string(input.Prefix, 'P').data(), input.Prefix);
  std::vector<Written> written;
  {
    std::unique_ptr<qz::TFileDataWriter> writer =
        input.SingleFile ? std::make_unique<qz::TFileDataWriter>(single)
                         : std::make_unique<qz::TFileDataWriter>(disks, input.DiskSizeLimit);
    for (const qz::fuzzing::FilePiece& piece : input.Pieces) {
      Written w{qz::ZeroRecord<qz::TFileItem>(), {}};
      w.Where = Moved(Add(*writer, piece, w.Item), piece);
      written.push_back(w);
    }
    writer->Finish();
  }

  std::size_t progress = 0;
  const auto count = [&progress](std::size_t n) { progress += n; };
  for (std::size_t i = 0; i < written.size(); ++i) {
    const qz::fuzzing::FilePiece& piece = input.Pieces[i];
    const bool sound = piece.Level >= 0 && !piece.Moved();
    qz::MemorySource file(single.Bytes());
    const qz::TFileDataSource source =
        input.SingleFile ? qz::TFileDataSource(file, input.Prefix) : qz::TFileDataSource(disks);
    qz::MemorySink out;
    try {
      qz::CopyFileData(source, written[i].Item, written[i].Where, out, count);
    } catch (const qz::Exception&) {
      if (sound) {
        std::abort();
      }
      continue;
    }
    if (sound ? out.Bytes() != piece.Contents
              : out.Bytes().size() != written[i].Item.UnpackedSize) {
      std::abort();
    }
  }
  return progress == static_cast<std::size_t>(-1);
}
