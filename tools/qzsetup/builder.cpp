#include "builder.h"

#include <algorithm>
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
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#define getpid _getpid
#else
#include <signal.h>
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

// The disk files in the build directory, one open at a time: the writer
// drops its sink before it asks for the next disk, and the previous file is
// closed here, where a failure of its final flush can still be reported.
class BuildDisks : public TDiskSinkFactory {
 public:
  explicit BuildDisks(fs::path dir) : dir_(std::move(dir)) {}
  std::unique_ptr<ByteSink> CreateDisk(std::int32_t disk) override {
    CloseAll();
    file_ = std::make_unique<File>(dir_ / ("SETUP." + std::to_string(disk)), /*create=*/true);
    return std::make_unique<Proxy>(*file_);
  }
  void CloseAll() {
    if (file_) {
      std::unique_ptr<File> file = std::move(file_);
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
  std::unique_ptr<File> file_;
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

// A disk file could not be written: not the fault of the source at hand.
class EDiskWrite : public Exception {
 public:
  using Exception::Exception;
};

// Runs `write`, a call of the file data writer, naming its failures.
template <typename Write>
void WriteDisks(const Write& write) {
  try {
    write();
  } catch (const EInOutError& e) {
    throw EDiskWrite(std::string("cannot write the disk files: ") + e.what());
  }
}

// The build directory of `out` for process `pid`.
fs::path BuildDirOf(const fs::path& out, long pid) {
  return out.parent_path() / ("." + out.filename().u8string() + ".qzbuild-" + std::to_string(pid));
}

bool ProcessExists(long pid) {
#ifdef _WIN32
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    return GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it exists
  }
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
#else
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

// Removes the build directories of `out` that an interrupted or killed
// build left behind: those whose process no longer runs.
void RemoveStaleBuildDirs(const fs::path& out) {
  const std::string prefix = "." + out.filename().u8string() + ".qzbuild-";
  std::error_code error;
  for (fs::directory_iterator it(out.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().u8string();
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() ||
        name.find_first_not_of("0123456789", prefix.size()) != std::string::npos ||
        name.size() - prefix.size() > 9) {
      continue;
    }
    const long pid = std::stol(name.substr(prefix.size()));
    if (pid != static_cast<long>(getpid()) && !ProcessExists(pid)) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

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
// Returns whether an earlier SETUP.EXE was removed because this build has
// none.
bool MoveIntoPlace(TempDir& temp, const fs::path& out, std::int32_t disks) {
  if (!fs::exists(out)) {
    fs::rename(temp.Path(), out);
    temp.Keep();
    return false;
  }
  bool removed = false;
  if (!fs::exists(temp.Path() / "SETUP.EXE") && fs::exists(out / "SETUP.EXE")) {
    fs::remove(out / "SETUP.EXE");
    removed = true;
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
  return removed;
}

// What keeps `path` from being a Windows program (a PE image that is not a
// DLL), or an empty text.
std::string ProblemOfProgram(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) {
    return "does not exist";
  }
  if (fs::is_directory(status)) {
    return "is a directory, not a program";
  }
  std::string head(0x400, '\0');
  try {
    File file(path, false);
    head.resize(file.Read(head.data(), head.size()));
  } catch (const EInOutError& e) {
    return std::string("cannot be read: ") + std::strerror(e.Code());
  }
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(head[at]) |
                                 (static_cast<unsigned char>(head[at + 1]) << 8));
  };
  if (head.size() < 0x40 || head.compare(0, 2, "MZ") != 0) {
    return "is not a Windows program (it does not start with \"MZ\")";
  }
  const std::size_t pe = u16(0x3C) | (static_cast<std::size_t>(u16(0x3E)) << 16);
  if (pe > head.size() - 24 || head.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    return "is not a Windows program (an MS-DOS program or damaged: no PE header)";
  }
  constexpr unsigned kExecutable = 0x0002;
  constexpr unsigned kDll = 0x2000;
  const unsigned characteristics = u16(pe + 22);
  if (!(characteristics & kExecutable) || (characteristics & kDll)) {
    return "is not a Windows program (a DLL or an object file)";
  }
  return std::string();
}

// The uninstaller's file item: into the Windows directory, never removed
// by a rollback or an uninstall (other products' logs name it too), and
// replacing an installed one only when its version is newer.
void AddUninstallerItem(TManifest& manifest, const std::string& uninstaller) {
  const fs::path path = fs::u8path(uninstaller);
  const std::string problem = ProblemOfProgram(path);
  if (!problem.empty()) {
    throw Exception(path.u8string() + ": the uninstaller " + problem);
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
  const auto checkCancel = [&] {
    if (options.Cancel != nullptr && options.Cancel->load()) {
      throw EBuildInterrupted();
    }
  };
  TErrorList errors;
  TManifest manifest = ReadManifest(options.Manifest, errors);
  bool includeUninstaller = false;
  if (options.Uninstaller && manifest.Info.Header.HasOption(hoUninstallSupport)) {
    includeUninstaller = true;
    for (const TFileItem& item : manifest.Info.FileItems) {
      includeUninstaller = includeUninstaller && !NamesTheUninstaller(item);
    }
    if (includeUninstaller) {
      try {
        AddUninstallerItem(manifest, *options.Uninstaller);
      } catch (const Exception& e) {
        errors.Add("--uninstaller: " + std::string(e.what()));
      }
    }
  }
  const std::int32_t zone = options.TimeZoneOffset.value_or(manifest.TimeZoneOffset.value_or(0));

  const fs::path out = fs::absolute(fs::u8path(options.OutDir));
  if (fs::exists(out) && !fs::is_directory(out)) {
    errors.Add("-o: " + out.u8string() + ": exists and is not a directory");
  }
  std::optional<fs::path> setupExe;
  if (options.SetupExe) {
    setupExe = fs::u8path(*options.SetupExe);
    const std::string problem = ProblemOfProgram(*setupExe);
    if (!problem.empty()) {
      errors.Add("--setup-exe: " + setupExe->u8string() + ": the setup program " + problem);
    }
  }

  TBuildSummary summary;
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
      errors.Add(f.Where + ".source: " +
                 (fs::exists(path, error) ? "not a regular file " : "missing source file ") +
                 path.u8string());
      continue;
    }
    const fs::path key = fs::weakly_canonical(path, error);
    auto [it, added] = jobByPath.emplace(key, jobs.size());
    if (added) {
      const std::uint64_t size = fs::file_size(path, error);
      if (error) {
        errors.Add(f.Where + ".source: " + path.u8string() + ": " + error.message());
        jobByPath.erase(it);
        continue;
      }
      if (size > std::numeric_limits<std::uint32_t>::max()) {
        errors.Add(f.Where + ".source: " + path.u8string() + " is " + std::to_string(size) +
                   " bytes; a file of the setup holds at most 4294967295");
        jobByPath.erase(it);
        continue;
      }
      jobs.push_back(Job{path, size, f.Where});
      total += size;
    }
    jobOf[i] = it->second;
    summary.BytesListed += jobs[it->second].Size;
    try {
      times[i] = f.SourceTime ? 0 : ModificationTime(path);
    } catch (const EInOutError& e) {
      errors.Add(f.Where + ".source: " + e.what());
    }
  }
  summary.BytesRead = total;
  errors.ThrowIfAny();
  checkCancel();

  RemoveStaleBuildDirs(out);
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
      checkCancel();
    }
  }

  TempDir temp(BuildDirOf(out, static_cast<long>(getpid())));
  BuildDisks disks(temp.Path());
  TFileDataWriter writer(disks, options.DiskSize);
  TSetupInfo& info = manifest.Info;
  summary.Files = info.FileItems.size();
  summary.UninstallSupport = info.Header.HasOption(hoUninstallSupport);
  summary.UninstallerIncluded = includeUninstaller;
  if (!info.Header.HasOption(hoOwnAppFolder)) {
    summary.AppFilesInWindowsDir = static_cast<std::size_t>(std::count_if(
        info.FileItems.begin(), info.FileItems.end(),
        [](const TFileItem& item) { return item.DestPath.View().substr(0, 5) == "{app}"; }));
  }
  summary.Compression = CompressionDescription(settings);
  {
    struct Piece {
      TFileDataItem Data;
      TFileItem Sizes;
      std::optional<TPeVersion> Version;
    };
    std::vector<std::optional<Piece>> pieces(jobs.size());
    std::map<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>, std::vector<std::size_t>>
        byContents;
    TCompressor compressor(sources, settings);
    const TReadCount reading = [&](std::uint64_t read) {
      checkCancel();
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
            WriteDisks([&] { writer.BeginPiece(); });
            const TCompressedSource result = compressor.TakeParts(
                j,
                [&](const char* data, std::size_t size) {
                  WriteDisks([&] { writer.AddStreamPart(data, size); });
                },
                reading);
            piece.Data =
                writer.EndPiece(result.Data.UnpackedSize, result.Data.Checksum, piece.Sizes);
            piece.Version = result.Version;
          } else {
            const TCompressedSource& result = compressor.TakeWhole(j, reading);
            piece.Version = result.Version;
            auto& same = byContents[{result.Data.UnpackedSize, result.Data.Checksum, result.Crc}];
            for (std::size_t k : same) {
              if (SameContents(jobs[k].Path, jobs[j].Path)) {
                piece.Data = pieces[k]->Data;
                piece.Sizes = pieces[k]->Sizes;
                pieces[j] = piece;
                break;
              }
            }
            if (!pieces[j]) {
              WriteDisks([&] { piece.Data = writer.AddCompressed(result.Data, piece.Sizes); });
              same.push_back(j);
            }
          }
        } catch (const EBuildInterrupted&) {
          throw;
        } catch (const EDiskWrite&) {
          throw;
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
        checkCancel();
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
  try {
    writer.Finish();
    disks.CloseAll();
    File setup0(temp.Path() / "SETUP.0", true);
    WriteSetupInfo(setup0, info, true);
    setup0.Close();
  } catch (const EInOutError& e) {
    throw Exception(std::string("cannot write the setup files: ") + e.what());
  }
  summary.Disks = writer.DiskCount();
  if (setupExe) {
    std::error_code error;
    fs::copy_file(*setupExe, temp.Path() / "SETUP.EXE", error);
    if (error) {
      throw Exception("--setup-exe: " + setupExe->u8string() + ": " + error.message());
    }
    summary.SetupExeCopied = true;
  }
  checkCancel();
  // Without a setup program, one of an earlier build would not belong to
  // these setup files: it goes.
  summary.StaleSetupExeRemoved = MoveIntoPlace(temp, out, summary.Disks);
  return summary;
}

}  // namespace qz::tool
