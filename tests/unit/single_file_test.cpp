/*
 * Puts single files together in memory, spoils them at chosen places and checks what is accepted
 * and which kind of error is reported. Sample joins the loader, the setup program, the file data,
 * the setup information and the trailer; SignedSample adds padding and a certificate table behind
 * them. Reading has two steps: ReadSingleFileTrailer finds and checks the trailer, then
 * CheckSingleFilePart compares one part with the size and checksum found there.
 * CertificateTableOf, which finds the signature's place in the loader's header, is tested on
 * headers made by PeHead.
 */
#include "core/format/single_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace qz {
namespace {

using Kind = ESingleFileError::Kind;

// Computes a part's checksum as the trailer stores it: a CRC-32 over the whole part, started from
// 0.
std::uint32_t Crc(const std::string& s) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// A single file with recognisable parts.
struct Sample {
  std::string loader = "MZ loader image";
  // The length is given so that the zero byte inside is kept. The literal has 19 characters, so 20
  // takes in its terminating zero too.
  std::string setup = std::string("MZ setup program\0\x01\xFF", 20);
  std::string data = "idska32\x1A file data pieces";
  std::string info = "i109-32\x1A setup information";
  TSingleFileTrailer trailer;
  std::string bytes;

  // The trailer and bytes are derived from the parts, so Build must run again after a part is
  // changed, as SignedSample does.
  Sample() { Build(); }
  // The trailer and the file's bytes from the parts.
  void Build() {
    // Only sizes and checksums go in; the offsets follow from them. The loader's 15 bytes put the
    // setup program at 15, its 20 bytes put the data at 35, their 25 put the information at 60,
    // and its 26 put the trailer at 86. With the 64 bytes of the trailer the file has 150.
    trailer = MakeSingleFileTrailer(static_cast<std::uint32_t>(loader.size()),
                                    static_cast<std::uint32_t>(setup.size()), Crc(setup),
                                    static_cast<std::uint32_t>(data.size()), Crc(data),
                                    static_cast<std::uint32_t>(info.size()), Crc(info));
    bytes = loader + setup + data + info + EncodeSingleFileTrailer(trailer);
  }
};

// Returns the kind of error that reading the trailer gives, with its text in `message` if asked
// for. Other exception types pass through and fail the test.
Kind KindOfReading(const std::string& bytes, std::string* message = nullptr) {
  MemorySource source(bytes);
  try {
    ReadSingleFileTrailer(source);
  } catch (const ESingleFileError& e) {
    if (message != nullptr) {
      *message = e.what();
    }
    return e.GetKind();
  }
  ADD_FAILURE() << "trailer accepted";
  // Reached only after the failure above is recorded; the value merely lets the function return.
  return Kind::kIncomplete;
}

TEST(SingleFileTest, RoundTripFindsEveryPartAndCopiesTheSetupProgram) {
  Sample s;
  ASSERT_EQ(s.bytes.size(), s.trailer.FileSize);
  MemorySource source(s.bytes);
  const TSingleFileTrailer t = ReadSingleFileTrailer(source);
  EXPECT_EQ(t.Setup, s.trailer.Setup);
  EXPECT_EQ(t.Data, s.trailer.Data);
  EXPECT_EQ(t.Info, s.trailer.Info);
  EXPECT_EQ(t.FileSize, s.bytes.size());
  EXPECT_EQ(s.bytes.substr(t.Data.Offset, t.Data.Size), s.data);
  EXPECT_EQ(s.bytes.substr(t.Info.Offset, t.Info.Size), s.info);

  MemorySink copy;
  // Given a sink, the check also copies the part there; the two calls below only check.
  CheckSingleFilePart(source, t.Setup, "setup program", &copy);
  EXPECT_EQ(copy.Bytes(), s.setup);
  CheckSingleFilePart(source, t.Data, "file data");
  CheckSingleFilePart(source, t.Info, "setup information");
}

TEST(SingleFileTest, EmptyFileDataIsAllowed) {
  // With no data, the data and the information both begin at 10 + 5 = 15, and the parts end at 22.
  // The made-up checksums do no harm, because reading the trailer does not look into the parts.
  const TSingleFileTrailer t = MakeSingleFileTrailer(10, 5, 1, 0, 0, 7, 2);
  EXPECT_EQ(t.Data.Offset, 15u);
  EXPECT_EQ(t.Info.Offset, 15u);
  const std::string bytes = std::string(22, 'x') + EncodeSingleFileTrailer(t);
  MemorySource source(bytes);
  EXPECT_EQ(ReadSingleFileTrailer(source).Info.Offset, 15u);
}

// Each field of the trailer set to a wrong value, with the trailer's own
// checksum made right again so that the field's check is the one that
// refuses it.
TEST(SingleFileTest, EveryDamagedTrailerFieldIsRefused) {
  struct Case {
    const char* field;
    std::size_t offset;
    bool replace;  // the field := value, else field += value
    std::uint32_t value;
    Kind kind;
    const char* says;
  };
  // From byte 12 on, each part has 12 bytes in the trailer: offset, size and checksum. The parts
  // must join without a gap or overlap: a setup size of 21 instead of 20 would end at 36, while
  // the data begin at 35. The parts' checksums are missing from this table because the trailer
  // alone cannot show them wrong.
  const Case cases[] = {
      {"version", 8, false, 1, Kind::kDamaged, "version"},
      {"setup offset", 12, false, 1, Kind::kDamaged, "one behind the other"},
      {"setup offset zero", 12, true, 0, Kind::kDamaged, "empty"},
      {"setup size", 16, false, 1, Kind::kDamaged, "one behind the other"},
      {"data offset", 24, false, 1, Kind::kDamaged, "one behind the other"},
      {"data size", 28, false, 1, Kind::kDamaged, "one behind the other"},
      {"info offset", 36, false, 0u - 1u, Kind::kDamaged, "one behind the other"},
      {"info size", 40, false, 1, Kind::kDamaged, "one behind the other"},
      {"info size zero", 40, true, 0, Kind::kDamaged, "empty"},
      {"file size smaller", 48, false, 0u - 1u, Kind::kDamaged, "one behind the other"},
      {"file size huge", 48, false, 0x80000000u, Kind::kDamaged, "2 GB"},
      {"reserved", 52, false, 1, Kind::kDamaged, "reserved"},
      {"reserved high", 56, false, 0x01000000u, Kind::kDamaged, "reserved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Sample s;
    char* t = s.bytes.data() + s.bytes.size() - kSingleFileTrailerSize;
    std::uint32_t v;
    std::memcpy(&v, t + c.offset, 4);
    // Unsigned addition wraps, so adding 0u - 1u lowers the field by one: a file size of 150
    // becomes 149.
    v = c.replace ? c.value : v + c.value;
    std::memcpy(t + c.offset, &v, 4);
    // The checksum covers the first 60 bytes of the trailer and stands in the last four.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<Bytef*>(t), 60));
    std::memcpy(t + 60, &crc, 4);
    std::string message;
    EXPECT_EQ(KindOfReading(s.bytes, &message), c.kind);
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

TEST(SingleFileTest, TrailerChecksumAndSignatureAreChecked) {
  Sample s;
  const std::size_t t = s.bytes.size() - kSingleFileTrailerSize;
  // One place in a part's checksum, one in the file size and one in the trailer's checksum itself.
  // Nothing is made right again, so the trailer checksum must be what reports them.
  for (std::size_t at : {t + 20, t + 48, t + 61}) {
    std::string bytes = s.bytes;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    std::string message;
    EXPECT_EQ(KindOfReading(bytes, &message), Kind::kDamaged) << at;
    EXPECT_NE(message.find("trailer checksum"), std::string::npos) << message;
  }
  std::string bytes = s.bytes;
  // Without its signature the trailer does not count as one, so the file is incomplete and not
  // damaged. The checksum is wrong here too, which shows that the signature is looked at first.
  bytes[t + 3] = 'X';
  EXPECT_EQ(KindOfReading(bytes), Kind::kIncomplete);
}

// A download that stopped early, or a file with bytes added behind it.
TEST(SingleFileTest, CutOrExtendedFileIsIncomplete) {
  Sample s;
  // Of 150 bytes, 0 and 10 are too few for a trailer, 75 cuts through the parts, 86 keeps all
  // parts but no trailer, and 149 lacks just the last byte.
  for (std::size_t keep : {std::size_t{0}, std::size_t{10}, s.bytes.size() / 2,
                           s.bytes.size() - kSingleFileTrailerSize, s.bytes.size() - 1}) {
    EXPECT_EQ(KindOfReading(s.bytes.substr(0, keep)), Kind::kIncomplete) << keep;
  }
  EXPECT_EQ(KindOfReading(s.bytes + "x"), Kind::kIncomplete);
}

// The trailer survives but bytes in front of it were lost or added.
TEST(SingleFileTest, FileOfAnotherSizeThanTheTrailerSaysIsRefused) {
  Sample s;
  const std::string trailer = s.bytes.substr(s.bytes.size() - kSingleFileTrailerSize);
  const std::string front = s.bytes.substr(0, s.bytes.size() - kSingleFileTrailerSize);
  // The trailer is whole and names 150 bytes. A file of 145 has lost some and is incomplete; one
  // of 155 has too many and is damaged.
  EXPECT_EQ(KindOfReading(front.substr(0, front.size() - 5) + trailer), Kind::kIncomplete);
  EXPECT_EQ(KindOfReading(front + "extra" + trailer), Kind::kDamaged);
}

TEST(SingleFileTest, FlippedByteInAPartIsFoundInThatPartOnly) {
  Sample s;
  // Pointers to members let the same loop pick a part from either trailer and compare which part
  // is meant.
  const TSingleFilePart TSingleFileTrailer::*parts[] = {
      &TSingleFileTrailer::Setup, &TSingleFileTrailer::Data, &TSingleFileTrailer::Info};
  for (const auto damagedPart : parts) {
    const TSingleFilePart& damaged = s.trailer.*damagedPart;
    // The first and last byte of the part, so that a check running one byte short at either end
    // would be noticed.
    for (std::uint32_t at : {damaged.Offset, damaged.Offset + damaged.Size - 1}) {
      std::string bytes = s.bytes;
      bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
      MemorySource source(bytes);
      // Still succeeds, since the trailer's checksum does not cover the contents of the parts.
      const TSingleFileTrailer t = ReadSingleFileTrailer(source);
      for (const auto part : parts) {
        if (part == damagedPart) {
          try {
            CheckSingleFilePart(source, t.*part, "part");
            ADD_FAILURE() << "flip at " << at << " not found";
          } catch (const ESingleFileError& e) {
            EXPECT_EQ(e.GetKind(), Kind::kDamaged);
            EXPECT_NE(std::string(e.what()).find("checksum"), std::string::npos);
          }
        } else {
          EXPECT_NO_THROW(CheckSingleFilePart(source, t.*part, "part")) << at;
        }
      }
    }
  }
}

TEST(SingleFileTest, PartBehindTheEndIsIncomplete) {
  const std::string bytes(100, 'x');
  MemorySource source(bytes);
  try {
    // 90 + 11 is one more than the 100 bytes there are. The missing byte is reported, not the
    // checksum, which would not match either.
    CheckSingleFilePart(source, TSingleFilePart{90, 11, 0}, "file data");
    ADD_FAILURE() << "part accepted";
  } catch (const ESingleFileError& e) {
    EXPECT_EQ(e.GetKind(), Kind::kIncomplete);
  }
}

TEST(SingleFileTest, FileOf2GBOrMoreCannotBeMade) {
  EXPECT_THROW(MakeSingleFileTrailer(1000, 0x40000000u, 0, 0x40000000u, 0, 1, 0), Exception);
  // 1 + 1 + (max - 66) + 64 for the trailer is exactly kSingleFileMaxSize, which is still allowed;
  // the next line goes one byte beyond.
  EXPECT_NO_THROW(MakeSingleFileTrailer(1, 1, 0, 0, 0, kSingleFileMaxSize - 66, 0));
  EXPECT_THROW(MakeSingleFileTrailer(1, 1, 0, 0, 0, kSingleFileMaxSize - 65, 0), Exception);
}

// The head of a PE image: DOS header, "PE\0\0" at 0x40, file header, an
// optional header of `magic` (0x10B: PE32, 0x20B: PE32+) with 16 data
// directories, the certificate table's entry (index 4) set to
// `offset`/`size`.
std::string PeHead(std::uint16_t magic, std::uint32_t offset, std::uint32_t size) {
  // The directories begin at 96 in a PE32 optional header and at 112 in a PE32+ one, and each of
  // the 16 entries has 8 bytes. The whole head is thus 64 + 24 + 224 = 312 bytes for PE32.
  const std::uint32_t directoriesAt = magic == 0x20B ? 112 : 96;
  const std::uint32_t optionalSize = directoriesAt + 16 * 8;
  std::string head(0x40 + 24 + optionalSize, '\0');
  // Writes the lowest byte first, as PE headers need, whatever the byte order of the machine.
  const auto put = [&head](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      head[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  };
  head[0] = 'M';
  head[1] = 'Z';
  put(0x3C, 0x40, 4);
  head.replace(0x40, 4, std::string("PE\0\0", 4));
  put(0x40 + 20, optionalSize, 2);
  const std::size_t optional = 0x40 + 24;
  put(optional, magic, 2);
  // The number of directories stands in the four bytes directly in front of them.
  put(optional + directoriesAt - 4, 16, 4);
  // Entry 4 begins 4 * 8 = 32 bytes into the directories: first the offset, then the size.
  put(optional + directoriesAt + 32, offset, 4);
  put(optional + directoriesAt + 36, size, 4);
  return head;
}

TEST(CertificateTableTest, FoundOnlyInAWholePeHeader) {
  struct Case {
    const char* name;
    std::string head;
    bool found;
  };
  // Each head below starts out valid and has one thing spoiled, so that a single condition decides
  // the result.
  std::string noMz = PeHead(0x10B, 1, 2);
  noMz[0] = 'X';
  std::string noPe = PeHead(0x10B, 1, 2);
  noPe[0x41] = 'X';
  std::string farHeader = PeHead(0x10B, 1, 2);
  farHeader[0x3D] = '\x10';  // e_lfanew 0x1040: beyond the bytes read
  std::string shortOptional = PeHead(0x10B, 1, 2);
  shortOptional[0x40 + 20] = static_cast<char>(96 + 4 * 8);  // ends before entry 4
  std::string fewDirectories = PeHead(0x20B, 1, 2);
  // PE32+ keeps the number of directories at 112 - 4 = 108. Four directories have the indexes 0 to
  // 3, so entry 4 does not count even though its bytes are there.
  fewDirectories[0x40 + 24 + 108] = 4;
  std::string romImage = PeHead(0x10B, 1, 2);
  romImage[0x40 + 24] = '\x07';
  romImage[0x40 + 25] = '\x01';
  // The cut head ends 35 bytes into the directories. Entry 4 takes bytes 32 to 39, so even its
  // offset lacks a byte.
  const Case cases[] = {
      {"PE32", PeHead(0x10B, 0x12345, 0x678), true},
      {"PE32+", PeHead(0x20B, 0x12345, 0x678), true},
      {"no MZ", noMz, false},
      {"no PE signature", noPe, false},
      {"header beyond the bytes", farHeader, false},
      {"optional header too short", shortOptional, false},
      {"four directories", fewDirectories, false},
      {"unknown magic", romImage, false},
      {"cut inside the directories", PeHead(0x10B, 1, 2).substr(0, 0x40 + 24 + 96 + 35), false},
      {"shorter than a DOS header", std::string("MZ", 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCertificateTable table;
    const bool found = CertificateTableOf(reinterpret_cast<const unsigned char*>(c.head.data()),
                                          static_cast<std::uint32_t>(c.head.size()), table);
    EXPECT_EQ(found, c.found);
    if (found) {
      EXPECT_EQ(table.Offset, 0x12345u);
      EXPECT_EQ(table.Size, 0x678u);
    }
  }
}

// A single file as a signing tool leaves it: zero bytes up to a multiple of
// 8, then the certificate table, whose place the loader's header gives.
struct SignedSample {
  std::string bytes;
  std::uint32_t tableOffset = 0;
  TSingleFileTrailer trailer;

  explicit SignedSample(std::size_t extraInfo, std::size_t tableSize = 40) {
    Sample s;
    // The loader must be a real PE head here, as the table's place is read from it. The zeros hold
    // the entry's place until SetTable fills it in.
    s.loader = PeHead(0x10B, 0, 0);
    s.info += std::string(extraInfo, 'i');
    s.Build();
    bytes = s.bytes;
    trailer = s.trailer;
    // The outer remainder turns a padding of 8 into none when the size already is a multiple of 8:
    // 447 bytes get one zero byte, 448 get none.
    bytes.append((8 - bytes.size() % 8) % 8, '\0');
    tableOffset = static_cast<std::uint32_t>(bytes.size());
    bytes += std::string(tableSize, '\x30');
    SetTable(tableOffset, static_cast<std::uint32_t>(tableSize));
  }
  // Rewrites the head in place. Its length does not depend on the values, so nothing behind it
  // moves, and the trailer stays right because it holds no checksum of the loader.
  void SetTable(std::uint32_t offset, std::uint32_t size) {
    const std::string head = PeHead(0x10B, offset, size);
    bytes.replace(0, head.size(), head);
  }
};

TEST(SingleFileTest, SignedFileIsReadWithEveryPadding) {
  // Eight lengths in a row give every padding from 0 to 7 once: one byte for extra 0, none for 1,
  // seven for 2.
  for (std::size_t extra = 0; extra < 8; ++extra) {
    SignedSample s(extra);
    SCOPED_TRACE(s.tableOffset - s.trailer.FileSize);
    MemorySource source(s.bytes);
    TCertificateTable table;
    const TSingleFileTrailer t = ReadSingleFileTrailer(source, &table);
    EXPECT_EQ(t.Info, s.trailer.Info);
    EXPECT_EQ(table.Offset, s.tableOffset);
    EXPECT_EQ(table.Size, 40u);
    EXPECT_NO_THROW(CheckSingleFilePart(source, t.Info, "setup information"));
  }
}

TEST(SingleFileTest, SignatureThatDoesNotHoldIsRefused) {
  struct Case {
    const char* name;
    std::size_t extraInfo;  // 5: three bytes of padding
    void (*spoil)(SignedSample&);
    Kind kind;
  };
  const Case cases[] = {
      // The table no longer ends the file: the file must end with the trailer.
      {"cut in the table", 5, [](SignedSample& s) { s.bytes.resize(s.bytes.size() - 1); },
       Kind::kIncomplete},
      {"bytes added behind the table", 5, [](SignedSample& s) { s.bytes += "x"; },
       Kind::kIncomplete},
      {"padding not zero", 5, [](SignedSample& s) { s.bytes[s.tableOffset - 1] = 'p'; },
       Kind::kIncomplete},
      {"table in front of the trailer", 5,
       [](SignedSample& s) {
         // The table is said to begin 6 bytes in front of the 64-byte trailer and to reach the end
         // of the file. Its end is therefore right, and only its overlap with the trailer is
         // wrong.
         s.SetTable(s.trailer.FileSize - 70,
                    static_cast<std::uint32_t>(s.bytes.size()) - (s.trailer.FileSize - 70));
       },
       Kind::kIncomplete},
      {"more than 7 bytes of padding", 5,
       [](SignedSample& s) {
         // Eight more zero bytes keep the table on a multiple of 8 and at the end of the file, so
         // the length of the padding is the only thing wrong.
         s.bytes.insert(s.tableOffset, 8, '\0');
         s.SetTable(s.tableOffset + 8, 40);
       },
       Kind::kIncomplete},
      // A file that claims no signature is read as an unsigned one.
      {"entry cleared", 0, [](SignedSample& s) { s.SetTable(0, 0); }, Kind::kIncomplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignedSample s(c.extraInfo);
    c.spoil(s);
    std::string message;
    EXPECT_EQ(KindOfReading(s.bytes, &message), c.kind);
  }
}

// Unsigned, zero bytes behind the trailer are bytes added behind it.
TEST(SingleFileTest, ZeroBytesBehindAnUnsignedFileAreRefused) {
  // This loader is no PE image and names no certificate table, so the zero bytes cannot count as
  // padding and the trailer is not at the end.
  Sample s;
  EXPECT_EQ(KindOfReading(s.bytes + std::string(3, '\0')), Kind::kIncomplete);
}

}  // namespace
}  // namespace qz
