/*
 * Builds a setup as one executable and checks such a file afterwards. The build runs the ordinary
 * Build into a staging directory, then joins the loader, the setup program, the data disk and the
 * setup information, with a trailer at the end that records where the parts lie. A running offset
 * links the appends, so their order fixes the layout. The inspection goes the other way: it reads
 * the trailer, checks each part, test-copies every file item and prints the findings as JSON.
 */
#include "single_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "core/format/errors.h"
#include "core/format/file_data.h"
#include "core/format/setup_info.h"
#include "core/format/single_file.h"
#include "core/format/stream.h"
#include "gbk.h"
#include "json.h"

namespace qz::tool {
namespace {

namespace fs = std::filesystem;

// Removes the staging directory however the build ends.
struct StagingCleanup {
  fs::path Dir;
  ~StagingCleanup() {
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal; a throw from a destructor while
    // an exception unwinds would end the program.
    fs::remove_all(Dir, ignored);
  }
};

// Appends the file `from` (nothing when it does not exist and `optional`)
// to `out`; returns its part with the offset it got.
TSingleFilePart Append(std::ofstream& out, std::uint64_t& offset, const fs::path& from,
                       bool optional = false) {
  TSingleFilePart part;
  // The offset is taken before any copying, so an absent optional part still gets the position
  // where it would have stood, and the next part starts there too.
  part.Offset = static_cast<std::uint32_t>(offset);
  if (optional && !fs::exists(from)) {
    return part;
  }
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    throw Exception(from.u8string() + ": cannot be read");
  }
  std::vector<char> buffer(1 << 16);
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  // The last short read sets the fail state but still delivers bytes, so gcount decides. A file of
  // 70000 bytes gives 65536, then 4464, and the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0) {
      break;
    }
    MemorySource chunk(buffer.data(), n);
    // The running value goes back in as the seed, so the result covers the whole part and not just
    // its last chunk.
    crc = Crc32Of(chunk, n, crc);
    out.write(buffer.data(), static_cast<std::streamsize>(n));
    size += n;
    // Checked per chunk, so an oversized input stops the build early; it also keeps the offsets
    // and sizes within 32 bits.
    if (offset + size > kSingleFileMaxSize) {
      throw Exception("the single setup file would reach 2 GB at " + from.u8string());
    }
  }
  // Reaching the end of the file sets failbit as well, so only badbit tells a real read error
  // here.
  if (in.bad()) {
    throw Exception(from.u8string() + ": read error");
  }
  part.Size = static_cast<std::uint32_t>(size);
  part.Crc = crc;
  offset += size;
  return part;
}

// The name is joined to both the staging and the output directory, so it must not hold a path:
// "setup.exe" passes, "a/b.exe" and "C:x" do not.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

void Part(JsonWriter& json, const char* key, const TSingleFilePart& part) {
  json.Key(key);
  json.BeginObject();
  json.Key("Offset");
  json.UNumber(part.Offset);
  json.Key("Size");
  json.UNumber(part.Size);
  json.Key("Crc32");
  json.UNumber(part.Crc);
  json.EndObject();
}

}  // namespace

TBuildSummary BuildSingleFile(const TBuildOptions& options, const std::string& name,
                              const std::string& loader, const TBuildProgress& progress) {
  if (!IsPlainFileName(name)) {
    throw Exception("--single-file: " + name + " is not a plain file name");
  }
  if (options.DiskSize != 0) {
    throw Exception("--single-file: a single setup file has no disks (drop --disk-size)");
  }
  if (!options.SetupExe) {
    throw Exception(
        "--single-file: the setup program is needed (--setup-exe or QZSETUP_SETUP_EXE)");
  }
  const fs::path loaderPath = fs::u8path(loader);
  const fs::path setupPath = fs::u8path(*options.SetupExe);
  // Both programs are checked before Build runs, so a wrong path fails before the long work.
  for (const fs::path& program : {loaderPath, setupPath}) {
    if (!fs::is_regular_file(program)) {
      throw Exception(program.u8string() + ": the program does not exist");
    }
  }
  const fs::path out = fs::absolute(fs::u8path(options.OutDir));
  if (fs::exists(out) && !fs::is_directory(out)) {
    throw Exception(out.u8string() + ": exists and is not a directory");
  }

#ifdef _WIN32
  const long pid = _getpid();
#else
  const long pid = static_cast<long>(getpid());
#endif
  // Staging lies beside the output directory, since a rename cannot cross file systems. With
  // output /w/dist and process 42 it is /w/.dist.qzsingle-42; the process id keeps parallel builds
  // apart.
  const StagingCleanup staging{
      out.parent_path() / ("." + out.filename().u8string() + ".qzsingle-" + std::to_string(pid))};
  fs::remove_all(staging.Dir);
  fs::create_directories(staging.Dir);
  // Build works on a copy of the options that points into staging and names no setup program,
  // because that program is appended below.
  TBuildOptions inner = options;
  inner.OutDir = (staging.Dir / "build").u8string();
  inner.SetupExe.reset();
  TBuildSummary summary = Build(inner, progress);
  // Zero disks pass: the data part is then simply empty.
  if (summary.Disks > 1) {
    throw Exception("the file data took " + std::to_string(summary.Disks) + " disks, not one");
  }

  const fs::path built = staging.Dir / "build";
  const fs::path single = staging.Dir / fs::u8path(name);
  {
    std::ofstream file(single, std::ios::binary | std::ios::trunc);
    if (!file) {
      throw Exception(single.u8string() + ": cannot be written");
    }
    // With a loader of 1000 bytes, setup of 5000, data of 20000 and information of 300, the parts
    // start at 0, 1000, 6000 and 26000, and the trailer at 26300.
    std::uint64_t offset = 0;
    Append(file, offset, loaderPath);
    const TSingleFilePart setup = Append(file, offset, setupPath);
    // The one data disk, header included: setup reads each piece at
    // FileDataOffset + its DataOffset, which counts from the disk's start.
    const TSingleFilePart data = Append(file, offset, built / "SETUP.1", /*optional=*/true);
    const TSingleFilePart info = Append(file, offset, built / "SETUP.0");
    const TSingleFileTrailer trailer = MakeSingleFileTrailer(
        setup.Offset, setup.Size, setup.Crc, data.Size, data.Crc, info.Size, info.Crc);
    const std::string bytes = EncodeSingleFileTrailer(trailer);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, and a failed write leaves the stream in a failed state, so the
    // one test below covers the writes in Append too.
    file.close();
    if (!file) {
      throw Exception(single.u8string() + ": write error");
    }
  }
  // Created only now, so a build that failed earlier has not made the output directory.
  fs::create_directories(out);
  const fs::path target = out / fs::u8path(name);
#ifdef _WIN32
  // A rename onto an existing file fails there.
  std::error_code ignored;
  fs::remove(target, ignored);
#endif
  fs::rename(single, target);
  summary.SetupExeCopied = true;
  return summary;
}

// Returns 0 when everything checks out, else 1. Messages go to stderr and the JSON to stdout;
// without a readable trailer no JSON is printed.
int InspectSingleFile(const std::string& path) {
  auto report = [&](const std::string& what) {
    std::fprintf(stderr, "qzsetup: %s: %s\n", path.c_str(), what.c_str());
  };
  TSingleFileTrailer trailer;
  TCertificateTable certificates;
  std::unique_ptr<StdFile> file;
  try {
    file = std::make_unique<StdFile>(path, StdFile::Mode::kRead);
    trailer = ReadSingleFileTrailer(*file, &certificates);
  } catch (const std::exception& e) {
    report(e.what());
    return 1;
  }
  bool valid = true;
  JsonWriter json;
  json.BeginObject();
  json.Key("trailer");
  json.BeginObject();
  Part(json, "Setup", trailer.Setup);
  Part(json, "Data", trailer.Data);
  Part(json, "Info", trailer.Info);
  json.Key("FileSize");
  json.UNumber(trailer.FileSize);
  json.EndObject();
  // The Authenticode signature's certificate table behind the trailer.
  json.Key("certificates");
  if (certificates.Size != 0) {
    json.BeginObject();
    json.Key("Offset");
    json.UNumber(certificates.Offset);
    json.Key("Size");
    json.UNumber(certificates.Size);
    json.EndObject();
  } else {
    json.Null();
  }
  // The information offset comes before the data offset, as in /SL "a.exe" 26000 6000.
  json.Key("sl");
  json.String("/SL \"" + path + "\" " + std::to_string(trailer.Info.Offset) + " " +
              std::to_string(trailer.Data.Offset));

  json.Key("parts");
  json.BeginObject();
  const std::pair<const char*, const TSingleFilePart*> parts[] = {
      {"setup program", &trailer.Setup},
      {"file data", &trailer.Data},
      {"setup information", &trailer.Info}};
  for (const auto& [name, part] : parts) {
    json.Key(name);
    // Each part has its own try, so one damaged part does not hide the state of the next.
    try {
      CheckSingleFilePart(*file, *part, name);
      json.Bool(true);
    } catch (const std::exception& e) {
      json.Bool(false);
      report(e.what());
      valid = false;
    }
  }
  json.EndObject();

  json.Key("files");
  json.BeginArray();
  try {
    // LoadSetupInfo takes no offset and reads from the current position, so the seek must come
    // first.
    file->Seek(trailer.Info.Offset);
    const TSetupInfo info = LoadSetupInfo(*file);
    const TFileDataSource source(*file, trailer.Data.Offset);
    for (std::size_t i = 0; i < info.FileItems.size(); ++i) {
      json.BeginObject();
      json.Key("index");
      json.UNumber(i);
      json.Key("DestPath");
      json.String(GbkToUtf8(info.FileItems[i].DestPath.View()));
      std::string error;
      try {
        // The copy is made only for the errors it raises; the sink is not looked at afterwards.
        CountingSink sink;
        CopyFileData(source, info.FileItems[i], info.FileDataItems[i], sink);
      } catch (const ESourceDamaged& e) {
        // The text of what() is converted from GBK, while the detail is appended as it is.
        error = GbkToUtf8(e.what()) + (e.Detail().empty() ? "" : ": " + e.Detail());
      } catch (const std::exception& e) {
        error = GbkToUtf8(e.what());
      }
      json.Key("valid");
      json.Bool(error.empty());
      if (!error.empty()) {
        json.Key("error");
        json.String(error);
        report("file " + std::to_string(i) + ": " + error);
        valid = false;
      }
      json.EndObject();
    }
  } catch (const std::exception& e) {
    // If the setup information cannot be loaded, the files array stays empty and the whole result
    // is invalid.
    report("setup information at " + std::to_string(trailer.Info.Offset) + ": " +
           GbkToUtf8(e.what()));
    valid = false;
  }
  json.EndArray();
  json.Key("valid");
  json.Bool(valid);
  json.EndObject();
  std::fputs(json.Text().c_str(), stdout);
  return valid ? 0 : 1;
}

}  // namespace qz::tool
