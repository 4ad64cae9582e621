// The CRC-32 of zlib (the polynomial of PKZIP and PNG) with a table of 16
// entries instead of zlib's 8 KB of tables, and some twenty times slower.
// The shipped programs give it zlib's name (src/win/ship_shim.cpp): zlib's
// inflate names crc32 for gzip streams, which they never read, and so brings
// no tables with it.  Whatever checks data for real (the loader, the
// builder, the readers) uses zlib's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// The CRC-32 of `crc` (0 to start) continued over [data, data + size).
inline std::uint32_t Crc32Compact(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  static constexpr std::uint32_t kNibble[16] = {0x00000000, 0x1DB71064, 0x3B6E20C8, 0x26D930AC,
                                                0x76DC4190, 0x6B6B51F4, 0x4DB26158, 0x5005713C,
                                                0xEDB88320, 0xF00F9344, 0xD6D6A3E8, 0xCB61B38C,
                                                0x9B64C2B0, 0x86D3D2D4, 0xA00AE278, 0xBDBDF21C};
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    crc = (crc >> 4) ^ kNibble[crc & 15];
    crc = (crc >> 4) ^ kNibble[crc & 15];
  }
  return ~crc;
}

}  // namespace qz
