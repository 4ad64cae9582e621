// The benchmark's reference: the least a program can do to install a built
// setup's files.  It reads the same disk files and inflates each piece into
// its file with the same buffer sizes as setup (32000 bytes read at a time,
// written in pieces of kDestWriteSize),
// through plain zlib and Win32 files, and nothing else: no checks beyond
// zlib's own, no temporary files, no times, no undo records.
//   qzrefextract SETUPDIR APPDIR
// Prints "files_ms=1234 peak_kib=5678" like qzinstfiles.
#include <windows.h>

#include <zlib.h>

#include <cstdio>
#include <string>

#include "bench_figures.h"
#include "core/dir_constants.h"
#include "core/format/file_data.h"
#include "core/format/inflate.h"
#include "core/format/setup_info.h"
#include "core/text.h"
#include "win/handles.h"
#include "win/win_file.h"

namespace {

void MakeDirs(const std::string& path) {
  for (std::size_t i = 3; i < path.size(); ++i) {
    if (path[i] == '\\') {
      CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
  }
}

// One piece into `dest`; false when the data are not a complete stream.
bool ExtractPiece(const std::string& setupDir, const qz::TFileItem& item,
                  const qz::TFileDataItem& data, const std::string& dest) {
  std::int32_t disk = data.FirstDisk;
  qz::FileHandle in(CreateFileA((setupDir + "SETUP." + std::to_string(disk)).c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  qz::FileHandle out(
      CreateFileA(dest.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!in || !out) {
    return false;
  }
  SetFilePointer(in.Get(), data.DataOffset + 4, nullptr, FILE_BEGIN);
  static unsigned char inBuf[qz::kInflateBufferSize];
  static unsigned char outBuf[qz::kDestWriteSize];
  z_stream z{};
  inflateInit(&z);
  std::uint32_t left = item.StoredSize;
  int result = Z_OK;
  DWORD done = 0;
  while (result != Z_STREAM_END) {
    if (z.avail_in == 0 && left > 0) {
      DWORD got = 0;
      ReadFile(in.Get(), inBuf, left < sizeof inBuf ? left : sizeof inBuf, &got, nullptr);
      if (got == 0) {
        in = qz::FileHandle(CreateFileA((setupDir + "SETUP." + std::to_string(++disk)).c_str(),
                                        GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
        SetFilePointer(in.Get(), qz::kDiskHeaderSize, nullptr, FILE_BEGIN);
        continue;
      }
      left -= got;
      z.next_in = inBuf;
      z.avail_in = got;
    }
    z.next_out = outBuf;
    z.avail_out = sizeof outBuf;
    result = inflate(&z, Z_PARTIAL_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) {
      break;
    }
    WriteFile(out.Get(), outBuf, static_cast<DWORD>(sizeof outBuf - z.avail_out), &done, nullptr);
  }
  inflateEnd(&z);
  return result == Z_STREAM_END;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qzrefextract SETUPDIR APPDIR\n");
    return 2;
  }
  const std::string setupDir = qz::EnsureTrailingBackslash(argv[1]);
  qz::DirectoryValues values;
  values.app = qz::StripTrailingBackslash(argv[2]);
  qz::TSetupInfo info;
  try {
    qz::WinFile file(setupDir + "SETUP.0", qz::WinFile::Mode::kReadShareRead);
    info = qz::LoadSetupInfo(file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  const qz::bench::TStepTimer timer;
  for (std::size_t i = 0; i < info.FileItems.size(); ++i) {
    const std::string dest = qz::ExpandDirectoryConstants(info.FileItems[i].DestPath.Str(), values);
    MakeDirs(dest);
    if (!ExtractPiece(setupDir, info.FileItems[i], info.FileDataItems[i], dest)) {
      std::fprintf(stderr, "error: %s\n", dest.c_str());
      return 1;
    }
  }
  timer.Print();
  return 0;
}
