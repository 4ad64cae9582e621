#include "builder.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "compress.h"
#include "core/format/errors.h"
#include "core/format/file_data.h"
#include "core/format/setup_info.h"
#include "core/pe_version.h"
#include "file.h"
#include "manifest.h"

namespace qz::tool {
namespace {

namespace fs = std::filesystem;

// The disk files in the build directory.  The writer drops its sink at
// each disk change; the files stay open here so that closing them, with
// its final flush, can report errors.
class BuildDisks : public TDiskSinkFactory {
 public:
  explicit BuildDisks(fs::path dir) : dir_(std::move(dir)) {}
  std::unique_ptr<ByteSink> CreateDisk(std::int32_t disk) override {
    files_.push_back(
        std::make_unique<File>(dir_ / ("SETUP." + std::to_string(disk)), /*create=*/true));
    return std::make_unique<Proxy>(*files_.back());
  }
  void CloseAll() {
    for (auto& file : files_) {
      file->Close();
    }
  }

 private:
  class Proxy : public ByteSink {
   public:
    explicit Proxy(File& file) : file_(file) {}
    void Write(const void* buffer, std::size_t count) override { file_.Write(buffer, count); }
    void Seek(std::uint64_t offset) override { file_.Seek(offset); }
    std::uint64_t Position() override { return file_.Position(); }

   private:
    File& file_;
  };

  fs::path dir_;
  std::vector<std::unique_ptr<File>> files_;
};

bool SameContents(const fs::path& a, const fs::path& b) {
  File fa(a, false);
  File fb(b, false);
  std::vector<char> ba(1 << 16);
  std::vector<char> bb(1 << 16);
  for (;;) {
    const std::size_t na = fa.Read(ba.data(), ba.size());
    std::size_t nb = 0;
    while (nb < na) {
      const std::size_t n = fb.Read(bb.data() + nb, na - nb);
      if (n == 0) {
        return false;
      }
      nb += n;
    }
    if (std::memcmp(ba.data(), bb.data(), na) != 0) {
      return false;
    }
    if (na == 0) {
      char extra;
      return fb.Read(&extra, 1) == 0;
    }
  }
}

// One distinct source file.
struct Job {
  fs::path Path;
  std::uint64_t Size;
  std::string Where;  // of the first file item that names it
};

// Removes the build directory unless the build was completed.
class TempDir {
 public:
  explicit TempDir(fs::path path) : path_(std::move(path)) {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    fs::create_directories(path_);
  }
  ~TempDir() {
    if (!kept_) {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& Path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
};

// Modification time in seconds since 1970 (UTC).
std::int64_t ModificationTime(const fs::path& path) {
#ifdef _WIN32
  struct _stat64 st;
  if (_wstat64(path.c_str(), &st) != 0) {
#else
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
#endif
    throw EInOutError(path.u8string() + ": " + std::strerror(errno), errno);
  }
  return static_cast<std::int64_t>(st.st_mtime);
}

// SETUP.n with n >= 1.
bool IsDiskName(const std::string& name, std::int32_t& number) {
  if (name.size() < 7 || name.compare(0, 6, "SETUP.") != 0 || name[6] == '0') {
    return false;
  }
  std::int64_t n = 0;
  for (std::size_t i = 6; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > std::numeric_limits<std::int32_t>::max()) {
      return false;
    }
    n = n * 10 + (name[i] - '0');
  }
  number = static_cast<std::int32_t>(n);
  return n <= std::numeric_limits<std::int32_t>::max();
}

// Moves the finished build into `out`: the directory itself when `out` does
// not exist yet, else file by file, removing disk files of an earlier,
// larger build.
void MoveIntoPlace(TempDir& temp, const fs::path& out, std::int32_t disks) {
  if (!fs::exists(out)) {
    fs::rename(temp.Path(), out);
    temp.Keep();
    return;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(temp.Path())) {
    const fs::path target = out / entry.path().filename();
#ifdef _WIN32
    // A rename onto an existing file fails there.
    fs::remove(target);
#endif
    fs::rename(entry.path(), target);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    std::int32_t number;
    if (IsDiskName(entry.path().filename().u8string(), number) && number > disks) {
      fs::remove(entry.path());
    }
  }
}

// The uninstaller's file item: into the Windows directory, never removed
// by a rollback or an uninstall (other products' logs name it too), and
// replacing an installed one only when its version is newer.
void AddUninstallerItem(TManifest& manifest, const std::string& uninstaller) {
  const fs::path path = fs::u8path(uninstaller);
  if (!fs::is_regular_file(path)) {
    throw Exception(path.u8string() + ": the uninstaller does not exist");
  }
  auto item = ZeroRecord<TFileItem>();
  item.DestPath.Assign("{win}\\DEDARU32.EXE");
  item.FileFlags = ffPermanent;
  item.ReplaceMode = rpKeepNewerQuietly;
  item.VersionFlags = 0;  // an equal version stays, whatever the times
  manifest.Info.FileItems.push_back(item);
  TManifestFile file;
  file.SourcePath = path.u8string();
  file.Where = "--uninstaller";
  file.VersionMode = TManifestFile::Version::kFromFile;
  manifest.Files.push_back(file);
}

bool NamesTheUninstaller(const TFileItem& item) {
  std::string dest = item.DestPath.Str();
  for (char& c : dest) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return dest == "{WIN}\\DEDARU32.EXE";
}

}  // namespace

TBuildSummary Build(const TBuildOptions& options, const TBuildProgress& progress) {
  TManifest manifest = ReadManifest(options.Manifest);
  bool includeUninstaller = false;
  if (options.Uninstaller && manifest.Info.Header.HasOption(hoUninstallSupport)) {
    includeUninstaller = true;
    for (const TFileItem& item : manifest.Info.FileItems) {
      includeUninstaller = includeUninstaller && !NamesTheUninstaller(item);
    }
    if (includeUninstaller) {
      AddUninstallerItem(manifest, *options.Uninstaller);
    }
  }
  const std::int32_t zone = options.TimeZoneOffset.value_or(manifest.TimeZoneOffset.value_or(0));

  const fs::path out = fs::absolute(fs::u8path(options.OutDir));
  if (fs::exists(out) && !fs::is_directory(out)) {
    throw Exception(out.u8string() + ": exists and is not a directory");
  }
  std::optional<fs::path> setupExe;
  if (options.SetupExe) {
    setupExe = fs::u8path(*options.SetupExe);
    if (!fs::is_regular_file(*setupExe)) {
      throw Exception(setupExe->u8string() + ": the setup program does not exist");
    }
  }

  // The distinct sources, in the order of their first use.
  std::vector<Job> jobs;
  std::vector<std::size_t> jobOf(manifest.Files.size());
  std::vector<std::int64_t> times(manifest.Files.size());
  std::map<fs::path, std::size_t> jobByPath;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < manifest.Files.size(); ++i) {
    const TManifestFile& f = manifest.Files[i];
    const fs::path path = fs::u8path(f.SourcePath);
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
      throw Exception(f.Where + ".source: " +
                      (fs::exists(path, error) ? "not a regular file " : "missing source file ") +
                      path.u8string());
    }
    const fs::path key = fs::weakly_canonical(path);
    auto [it, added] = jobByPath.emplace(key, jobs.size());
    if (added) {
      const std::uint64_t size = fs::file_size(path);
      if (size > std::numeric_limits<std::uint32_t>::max()) {
        throw Exception(f.Where + ".source: " + path.u8string() + " is " + std::to_string(size) +
                        " bytes; a file of the setup holds at most 4294967295");
      }
      jobs.push_back(Job{path, size, f.Where});
      total += size;
    }
    jobOf[i] = it->second;
    times[i] = f.SourceTime ? 0 : ModificationTime(path);
  }

  TCompressionSettings settings;
  settings.Level = options.Level;
  settings.Threads = options.Threads;
  settings.MemoryBudget = options.MemoryBudget;
  settings = settings.Resolved();
  // A large file is written while it is compressed, so an identical one
  // must be known before: files of the same size are compared first.
  std::vector<TSourceFile> sources;
  std::vector<std::optional<std::size_t>> sameAs(jobs.size());
  std::map<std::uint64_t, std::vector<std::size_t>> largeBySize;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    sources.push_back(TSourceFile{jobs[j].Path, jobs[j].Size, false});
    if (jobs[j].Size > settings.WholeFileLimit) {
      std::vector<std::size_t>& same = largeBySize[jobs[j].Size];
      for (std::size_t k : same) {
        try {
          if (SameContents(jobs[k].Path, jobs[j].Path)) {
            sameAs[j] = k;
            sources[j].Skip = true;
            break;
          }
        } catch (const std::exception& e) {
          throw Exception(jobs[j].Where + ".source: " + e.what());
        }
      }
      if (!sameAs[j]) {
        same.push_back(j);
      }
    }
  }

  TempDir temp(out.parent_path() /
               ("." + out.filename().u8string() + ".qzbuild-" + std::to_string(getpid())));
  BuildDisks disks(temp.Path());
  TFileDataWriter writer(disks, options.DiskSize);
  TSetupInfo& info = manifest.Info;
  TBuildSummary summary;
  summary.Files = info.FileItems.size();
  summary.UninstallSupport = info.Header.HasOption(hoUninstallSupport);
  summary.UninstallerIncluded = includeUninstaller;
  summary.Compression = CompressionDescription(settings);
  {
    struct Piece {
      TFileDataItem Data;
      TFileItem Sizes;
      std::optional<TPeVersion> Version;
    };
    std::vector<std::optional<Piece>> pieces(jobs.size());
    std::map<std::tuple<std::uint64_t, std::uint32_t, std::uint64_t>, std::vector<std::size_t>>
        byContents;
    TCompressor compressor(sources, settings);
    const TReadCount reading = [&](std::uint64_t read) {
      if (progress) {
        progress(read, total);
      }
    };
    std::uint64_t done = 0;
    for (std::size_t i = 0; i < info.FileItems.size(); ++i) {
      const std::size_t j = jobOf[i];
      if (!pieces[j] && sameAs[j]) {
        pieces[j] = pieces[*sameAs[j]];
        done += jobs[j].Size;
      } else if (!pieces[j]) {
        Piece piece;
        piece.Sizes = ZeroRecord<TFileItem>();
        try {
          if (compressor.InParts(j)) {
            writer.BeginPiece();
            const TCompressedSource result = compressor.TakeParts(
                j, [&](const char* data, std::size_t size) { writer.AddStreamPart(data, size); },
                reading);
            piece.Data =
                writer.EndPiece(result.Data.UnpackedSize, result.Data.Checksum, piece.Sizes);
            piece.Version = result.Version;
          } else {
            const TCompressedSource& result = compressor.TakeWhole(j, reading);
            piece.Version = result.Version;
            auto& same = byContents[{result.Data.UnpackedSize, result.Data.Checksum, result.Hash}];
            for (std::size_t k : same) {
              if (SameContents(jobs[k].Path, jobs[j].Path)) {
                piece.Data = pieces[k]->Data;
                piece.Sizes = pieces[k]->Sizes;
                pieces[j] = piece;
                break;
              }
            }
            if (!pieces[j]) {
              piece.Data = writer.AddCompressed(result.Data, piece.Sizes);
              same.push_back(j);
            }
          }
        } catch (const std::exception& e) {
          throw Exception(jobs[j].Where + ".source: " + e.what());
        }
        if (!pieces[j]) {
          summary.BytesIn += piece.Sizes.UnpackedSize;
          summary.BytesStored += piece.Sizes.StoredSize;
          ++summary.Pieces;
          pieces[j] = piece;
        }
        done += jobs[j].Size;
        if (progress) {
          progress(done, total);
        }
      }
      const Piece& piece = *pieces[j];
      const TManifestFile& f = manifest.Files[i];
      TFileItem& item = info.FileItems[i];
      item.UnpackedSize = piece.Sizes.UnpackedSize;
      item.StoredSize = piece.Sizes.StoredSize;
      item.Checksum = piece.Sizes.Checksum;
      if (f.SourceTime) {
        const std::int64_t shift =
            f.SourceTimeIsUtc ? static_cast<std::int64_t>(zone) * 60 * 10000000LL : 0;
        item.SourceTime.SetValue(
            static_cast<std::uint64_t>(static_cast<std::int64_t>(*f.SourceTime) + shift));
      } else {
        item.SourceTime.SetValue(FileTimeOf(times[i], zone));
      }
      std::optional<TPeVersion> version;
      if (f.VersionMode == TManifestFile::Version::kFromFile) {
        version = piece.Version;
      } else if (f.VersionMode == TManifestFile::Version::kGiven) {
        version = TPeVersion{f.VersionMS, f.VersionLS};
      }
      item.VersionMS = version ? version->VersionMS : 0;
      item.VersionLS = version ? version->VersionLS : 0;
      item.VersionFlags = static_cast<std::uint8_t>(version ? (item.VersionFlags | vfHasVersion)
                                                            : (item.VersionFlags & ~vfHasVersion));
      info.FileDataItems.push_back(piece.Data);
    }
  }
  writer.Finish();
  disks.CloseAll();
  summary.Disks = writer.DiskCount();

  File setup0(temp.Path() / "SETUP.0", true);
  WriteSetupInfo(setup0, info, true);
  setup0.Close();
  if (setupExe) {
    fs::copy_file(*setupExe, temp.Path() / "SETUP.EXE");
    summary.SetupExeCopied = true;
  }
  MoveIntoPlace(temp, out, summary.Disks);
  return summary;
}

}  // namespace qz::tool
