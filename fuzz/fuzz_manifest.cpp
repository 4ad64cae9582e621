// Hostile manifests for the builder: any TOML text ends in a manifest or in
// an EManifestError that names the file (and where in it), never in
// another exception or a crash.  A manifest read is written as setup
// information and must load again.  The texts it may name (license.txt,
// info_before.txt, info_after.txt, raw.bin, bad.txt) lie beside it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/format/setup_info.h"
#include "core/format/stream.h"
#include "manifest.h"

namespace {

namespace fs = std::filesystem;

fs::path& Directory() {
  static fs::path dir;
  return dir;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::abort();
  }
  std::fclose(f);
}

void RemoveDirectory() {
  std::error_code ignored;
  fs::remove_all(Directory(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = (fs::temp_directory_path() / "qz_fuzz_manifest.XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    std::abort();
  }
  Directory() = dir;
  std::atexit(RemoveDirectory);
  WriteFile(Directory() / "license.txt", "许可协议\nLicence\r\n");
  WriteFile(Directory() / "info_before.txt", "\xEF\xBB\xBF安装前\n");
  WriteFile(Directory() / "info_after.txt", "完成\r\n");
  WriteFile(Directory() / "bad.txt", "not UTF-8: \xC0\xAF\xFF\n");
  WriteFile(Directory() / "raw.bin", std::string("\0\x01\xFE\xFF", 4));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = (Directory() / "setup.toml").string();
  WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
  qz::tool::TManifest manifest;
  try {
    qz::tool::TErrorList errors;
    manifest = qz::tool::ReadManifest(path, errors);
    errors.ThrowIfAny();
  } catch (const qz::tool::EManifestError& e) {
    if (std::string(e.what()).compare(0, path.size(), path) != 0) {
      std::abort();  // a message must say which file it is about
    }
    return 0;
  }
  qz::TSetupInfo& info = manifest.Info;
  if (manifest.Files.size() != info.FileItems.size()) {
    std::abort();
  }
  info.FileDataItems.assign(info.FileItems.size(), qz::TFileDataItem{1, 1, 12});
  qz::MemorySink sink;
  qz::WriteSetupInfo(sink, info, false);
  qz::MemorySource source(sink.Bytes());
  const qz::TSetupInfo loaded = qz::LoadSetupInfo(source);
  if (loaded.RegItems.size() != info.RegItems.size() ||
      loaded.RunItems.size() != info.RunItems.size() || loaded.LicenseText != info.LicenseText) {
    std::abort();
  }
  return 0;
}
