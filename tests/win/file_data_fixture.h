// Setups for the file step built in the test: file items and their data on
// disk files (beside each other or in DISKn siblings) or in one single file,
// written with the core's writer, and loaded into the setup state.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/format/file_data.h"
#include "core/format/records.h"
#include "engine/setup_state.h"
#include "win/win_file.h"

namespace qz {
namespace test {

// Contents that compress to roughly `size` / 3: text lines with a counter.
inline std::string Contents(std::size_t size, unsigned seed) {
  std::string text;
  unsigned x = seed * 2654435761u + 1;
  while (text.size() < size) {
    x = x * 1103515245u + 12345u;
    text += "line " + std::to_string(text.size()) + " " + std::to_string(x >> 8) + "\r\n";
  }
  text.resize(size);
  return text;
}

// One file to install: where it goes, its contents and its item fields.
struct TestFile {
  std::string destPath;  // may hold constants such as {app}
  std::string contents;
  std::uint8_t flags = 0;
  std::uint8_t mode = rpDefault;
  std::uint8_t versionFlags = 0;
  std::uint64_t version = 0;
  std::uint64_t sourceTime = 0x01D5000000000000;  // local time
};

enum class Layout {
  kFlat,      // SETUP.n in the directory itself
  kSiblings,  // DISKn\SETUP.n below the directory
};

// Writes the data of `files` into `dir` and puts the items into the setup
// state, with SourceDir where setup would start (the directory, or DISK1).
class SetupData {
 public:
  // Disk layout; `diskSize` 0 puts everything on one disk.
  static void OnDisks(const std::string& dir, Layout layout, std::uint32_t diskSize,
                      const std::vector<TestFile>& files) {
    Factory factory(dir, layout);
    TFileDataWriter writer(factory, diskSize);
    Load(writer, files);
    TSetupState& s = Setup();
    s.SourceDir = layout == Layout::kFlat ? dir : dir + "\\DISK1";
    s.FileDataOffset = 0;
    s.SetupFileName.clear();
  }

  // Single-file layout: `prefix` bytes stand before the data in `path`.
  static void InOneFile(const std::string& path, const std::string& prefix,
                        const std::vector<TestFile>& files) {
    WinFile file(path, WinFile::Mode::kCreate);
    file.Write(prefix.data(), prefix.size());
    TFileDataWriter writer(file);
    Load(writer, files);
    file.Close();
    TSetupState& s = Setup();
    s.FileDataOffset = static_cast<std::int32_t>(prefix.size());
    s.SetupFileName = path;
  }

 private:
  class Factory : public TDiskSinkFactory {
   public:
    Factory(std::string dir, Layout layout) : dir_(std::move(dir)), layout_(layout) {}
    std::unique_ptr<ByteSink> CreateDisk(std::int32_t disk) override {
      std::string folder = dir_;
      if (layout_ == Layout::kSiblings) {
        folder += "\\DISK" + std::to_string(disk);
        CreateDirectoryA(folder.c_str(), nullptr);
      }
      return std::make_unique<WinFile>(folder + "\\SETUP." + std::to_string(disk),
                                       WinFile::Mode::kCreate);
    }

   private:
    std::string dir_;
    Layout layout_;
  };

  static void Load(TFileDataWriter& writer, const std::vector<TestFile>& files) {
    TSetupState& s = Setup();
    s.Info.FileItems.clear();
    s.Info.FileDataItems.clear();
    for (const TestFile& f : files) {
      TFileItem item{};
      item.DestPath.Assign(f.destPath);
      item.SourceTime.SetValue(f.sourceTime);
      item.VersionMS = static_cast<std::uint32_t>(f.version >> 32);
      item.VersionLS = static_cast<std::uint32_t>(f.version);
      item.ReplaceMode = f.mode;
      item.FileFlags = f.flags;
      item.VersionFlags = f.versionFlags;
      MemorySource contents(f.contents);
      s.Info.FileDataItems.push_back(writer.AddFile(contents, item));
      s.Info.FileItems.push_back(item);
    }
    writer.Finish();
  }
};

// The sum of the StoredSize of every file item of the setup state.
inline std::uint64_t StoredTotal() {
  std::uint64_t total = 0;
  for (const TFileItem& f : Setup().Info.FileItems) {
    total += f.StoredSize;
  }
  return total;
}

// The last-write time of `path` as UTC FILETIME units; 0 when unreadable.
inline std::uint64_t WriteTimeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    return 0;
  }
  return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

// Local FILETIME units as UTC ones, the way the installed file gets them.
inline std::uint64_t LocalToUtc(std::uint64_t local) {
  FILETIME in{static_cast<DWORD>(local), static_cast<DWORD>(local >> 32)};
  FILETIME out{};
  LocalFileTimeToFileTime(&in, &out);
  return (static_cast<std::uint64_t>(out.dwHighDateTime) << 32) | out.dwLowDateTime;
}

// Sets the last-write time (UTC units) of `path`.
inline void SetWriteTime(const std::string& path, std::uint64_t utc) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file.Valid()) << path;
  FILETIME t{static_cast<DWORD>(utc), static_cast<DWORD>(utc >> 32)};
  ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &t));
}

// The names in `dir` that match `pattern`, such as "*.tmp".
inline std::vector<std::string> FilesMatching(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  FindHandle find(FindFirstFileA((dir + "\\" + pattern).c_str(), &found));
  if (find) {
    do {
      names.push_back(found.cFileName);
    } while (FindNextFileA(find.Get(), &found));
  }
  return names;
}

}  // namespace test
}  // namespace qz
