/*
 * Checks the rules a setup applies while it starts: reading its parameters, parsing offsets,
 * refusing a Windows version, choosing a system directory and building file and object names. Most
 * tests walk a table of inputs and expected results, so a new rule usually means a new row.
 * Questions about the disk, such as whether a directory is writable or a name is taken, are passed
 * in as lambdas, which lets a test decide the answer and see how it was asked. The tests share no
 * state and can run in any order.
 */
#include "core/startup_rules.h"

#include <gtest/gtest.h>

#include <set>

#include "core/format/errors.h"

namespace qz {
namespace {

using Params = std::vector<std::string>;

TEST(StartupRulesTest, CommandLineForms) {
  // The loop passes C:\SETUP\SETUP.EXE as the program path. In the ordinary form file stays empty
  // and src is that program's directory; in the /SL form both come from the second parameter
  // instead.
  struct Case {
    Params params;
    bool sl;
    const char* file;
    const char* src;
    const char* dir;
    const char* group;
  };
  // Option names ignore case and the last one wins, so /dir=C:\A followed by /DIR=C:\B gives C:\B.
  // /GROUPX has no equals sign and sets nothing. In the last row /DIR=A stands where the setup
  // file belongs, so it is taken as the file name; it holds no backslash, which leaves src empty.
  const Case cases[] = {
      {{"/SL", "D:\\x\\setup.exe", "1000", "0"}, true, "D:\\x\\setup.exe", "D:\\x", "", ""},
      {{"/sl", "a", "b", "c"}, false, "", "C:\\SETUP", "", ""},  // /SL is case-sensitive
      {{"/SL", "a", "1"}, false, "", "C:\\SETUP", "", ""},       // too few parameters
      {{"/dir=C:\\A", "/DIR=C:\\B"}, false, "", "C:\\SETUP", "C:\\B", ""},
      {{"/GROUPX", "/DIR="}, false, "", "C:\\SETUP", "", ""},
      {{"/Group=\xB9\xA4\xBE\xDF", "/x"}, false, "", "C:\\SETUP", "", "\xB9\xA4\xBE\xDF"},
      // Options of the /SL form start behind its four parameters.
      {{"/SL", "E:\\s.exe", "1", "2", "/DIR=X"}, true, "E:\\s.exe", "E:\\", "X", ""},
      {{"/SL", "/DIR=A", "1", "2"}, true, "/DIR=A", "", "", ""},
  };
  for (const auto& c : cases) {
    // The guard allows a row without parameters, where params[0] would not exist.
    SCOPED_TRACE(c.params.empty() ? std::string() : c.params[0]);
    const auto cmd = ParseSetupCommandLine("C:\\SETUP\\SETUP.EXE", c.params);
    EXPECT_EQ(cmd.slMode, c.sl);
    EXPECT_EQ(cmd.setupFileName, c.file);
    EXPECT_EQ(cmd.sourceDir, c.src);
    EXPECT_EQ(cmd.dirParam, c.dir);
    EXPECT_EQ(cmd.groupParam, c.group);
  }
  // Both offsets come back as text; ParseDecimalInt turns such text into a number in a step of its
  // own.
  const auto sl = ParseSetupCommandLine("C:\\S.EXE", {"/SL", "D:\\x\\setup.exe", "1000", "0"});
  EXPECT_EQ(sl.setupInfoOffset, "1000");
  EXPECT_EQ(sl.fileDataOffset, "0");
}

TEST(StartupRulesTest, UnattendedOptions) {
  struct Case {
    Params params;
    bool silent;
    bool noRestart;
    const char* log;
    Params unknown;  // ignored, and named in the run log
  };
  // As with /DIR, the last /LOG= wins. An empty /LOG= is a known option that leaves the log name
  // empty, so it is not listed as unknown. In the first /SL row the leading /S is the setup file
  // name, and only the /S behind the four parameters makes the run silent.
  const Case cases[] = {
      {{"/S", "/LOG=C:\\a b\\setup.log", "/NORESTART"}, true, true, "C:\\a b\\setup.log", {}},
      {{"/s", "/norestart"}, true, true, "", {}},  // letter case ignored
      {{"/SX", "/S=1", "/NORESTARTX", "/SILENT"},
       false,
       false,
       "",
       {"/SX", "/S=1", "/NORESTARTX", "/SILENT"}},  // only the exact words
      {{"/log=first.log", "/LOG=second.log"}, false, false, "second.log", {}},
      {{"/LOG="}, false, false, "", {}},
      // The /SL form: its four parameters are no options.
      {{"/SL", "/S", "1", "2", "/S", "/VERYSILENT"}, true, false, "", {"/VERYSILENT"}},
      {{"/SL", "/S", "1", "2"}, false, false, "", {}},
  };
  for (const auto& c : cases) {
    // Reads params[0] unchecked, so each row here needs at least one parameter; a second one is
    // optional.
    SCOPED_TRACE(c.params[0] + " " + (c.params.size() > 1 ? c.params[1] : ""));
    const auto cmd = ParseSetupCommandLine("C:\\SETUP\\SETUP.EXE", c.params);
    EXPECT_EQ(cmd.silent, c.silent);
    EXPECT_EQ(cmd.noRestart, c.noRestart);
    EXPECT_EQ(cmd.logFile, c.log);
    EXPECT_EQ(cmd.unknown, c.unknown);
  }
  // The other options are read as before beside them.
  const auto cmd = ParseSetupCommandLine("C:\\S.EXE", {"/S", "/DIR=D:\\P", "/GROUP=G"});
  EXPECT_EQ(cmd.dirParam, "D:\\P");
  EXPECT_EQ(cmd.groupParam, "G");
}

TEST(StartupRulesTest, SourceDirOfADriveRootKeepsItsBackslash) {
  // The root must keep its backslash because "C:" alone means the current directory on drive C,
  // not the root.
  EXPECT_EQ(ParseSetupCommandLine("C:\\SETUP.EXE", {}).sourceDir, "C:\\");
  EXPECT_EQ(ParseSetupCommandLine("C:\\SETUP\\SETUP.EXE", {}).sourceDir, "C:\\SETUP");
}

TEST(StartupRulesTest, DecimalOffsets) {
  EXPECT_EQ(ParseDecimalInt("0"), 0);
  EXPECT_EQ(ParseDecimalInt("1000"), 1000);
  EXPECT_EQ(ParseDecimalInt("2147483647"), 2147483647);
  EXPECT_EQ(ParseDecimalInt("-5"), -5);
  // 2147483648 is one above the largest signed 32-bit value, and the twenty-digit number does not
  // fit 64 bits either, so the overflow check must hold for any length of text.
  for (const char* bad : {"", "12x", "x", " 1", "-", "2147483648", "99999999999999999999"}) {
    try {
      ParseDecimalInt(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
}

TEST(StartupRulesTest, EncodeBase32) {
  // The result has five digits of five bits each, 0 to 9 and then A to V. For example, 1023 is 31
  // * 32 + 31, which gives VV behind three zeros.
  EXPECT_EQ(EncodeBase32(0), "00000");
  EXPECT_EQ(EncodeBase32((1u << 25) - 1), "VVVVV");
  EXPECT_EQ(EncodeBase32(1023), "000VV");
  EXPECT_EQ(EncodeBase32(10), "0000A");
  EXPECT_EQ(EncodeBase32(1u << 25), "00000");  // only 25 bits count
}

TEST(StartupRulesTest, MinorVersionText) {
  // The minor number is padded to two digits and loses its trailing zeros: 10 becomes "1", while 5
  // becomes "05". That keeps 4.05 and 4.5 apart. Zero itself stays "0".
  const std::pair<unsigned, const char*> cases[] = {{10, "1"}, {51, "51"}, {5, "05"}, {95, "95"},
                                                    {0, "0"},  {100, "1"}, {1, "01"}};
  for (const auto& [minor, text] : cases) {
    EXPECT_EQ(MinorVersionText(minor), text) << minor;
  }
}

TEST(StartupRulesTest, VersionRefusals) {
  struct Case {
    WindowsVersion running;
    MinimumVersions minimum;
    const char* message;  // null: may run
  };
  // A running version is {is NT, major, minor}; a minimum is {Windows major, minor, NT major,
  // minor}. A minimum major of 0 bars that family altogether, so {4, 0, 0, 0} refuses any NT. The
  // minor numbers in the messages follow MinorVersionText: 10 reads 4.1 and 5 reads 4.05.
  const Case cases[] = {
      {{true, 3, 50}, {4, 0, 3, 51}, "这个程序要求Windows NT版本3.51或更新。"},
      {{true, 3, 51}, {4, 0, 3, 51}, nullptr},
      {{true, 4, 0}, {4, 0, 3, 51}, nullptr},
      {{true, 4, 0}, {4, 0, 0, 0}, "这个程序不能运行于Windows NT."},
      {{false, 4, 0}, {0, 0, 0, 0}, "这个程序必须运行于Windows NT."},
      {{false, 4, 0}, {0, 0, 4, 0}, "这个程序必须运行于Windows NT."},
      {{false, 4, 0}, {4, 10, 4, 0}, "这个程序要求Windows版本4.1或更新。"},
      {{false, 4, 10}, {4, 10, 4, 0}, nullptr},
      {{true, 4, 0}, {4, 0, 5, 0}, "这个程序要求Windows NT版本5.0或更新。"},
      {{false, 4, 0}, {4, 5, 4, 0}, "这个程序要求Windows版本4.05或更新。"},
  };
  for (const auto& c : cases) {
    const auto refusal = VersionRefusal(c.running, c.minimum);
    if (c.message == nullptr) {
      // The streamed *refusal is evaluated only when the expectation fails, which is when there is
      // a value to read.
      EXPECT_FALSE(refusal.has_value()) << *refusal;
    } else {
      ASSERT_TRUE(refusal.has_value()) << c.message;
      EXPECT_EQ(*refusal, c.message);
    }
  }
}

TEST(StartupRulesTest, ExceptionBoxTextAddsAFullStopAfterHighBytes) {
  // The last byte alone decides: one above 0x2E, the full stop itself, gets a full stop added. So
  // "-" (0x2D) and the closing quote (0x22) end a text as they are, while "/" (0x2F) does not. An
  // empty text stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"File not found", "File not found."},
      {"安装程序不能建立目录\"C:\\X\"", "安装程序不能建立目录\"C:\\X\""},
      {"a.", "a."},
      {"a,", "a,"},
      {"a-", "a-"},
      {"a ", "a "},
      {"a!", "a!"},
      {"a/", "a/."},
      {"1", "1."},
      {"?", "?."},
      {"", ""},
      {"错误", "错误."},  // the last byte of a GBK character is above 0x2E
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(ExceptionBoxText(in), out) << in;
  }
}

TEST(StartupRulesTest, SystemDirectoryOutsideWindowsIsProbed) {
  struct Case {
    const char* win;
    const char* sys;
    bool writable;
    const char* result;
    bool probed;
  };
  // A system directory below the Windows directory is taken without a probe. Any other is probed,
  // and the Windows directory replaces it if it is not writable. An empty Windows directory does
  // not count as a parent of everything: the last row still probes.
  const Case cases[] = {
      {"C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", false, "C:\\WINDOWS\\SYSTEM", false},
      {"C:\\WINDOWS", "D:\\SYS", true, "D:\\SYS", true},
      {"C:\\WINDOWS", "D:\\SYS", false, "C:\\WINDOWS", true},
      {"C:\\WINDOWS", "C:\\windows\\SYSTEM", false, "C:\\WINDOWS", true},  // case-sensitive
      {"", "C:\\SYS", false, "", true},
  };
  for (const auto& c : cases) {
    bool probed = false;
    // Also checks that the system directory is the one being probed, not the Windows directory.
    const auto writable = [&](const std::string& dir) {
      probed = true;
      EXPECT_EQ(dir, c.sys);
      return c.writable;
    };
    EXPECT_EQ(ChooseSystemDir(c.win, c.sys, writable), c.result) << c.sys;
    EXPECT_EQ(probed, c.probed) << c.sys;
  }
}

TEST(StartupRulesTest, MakeUniquePathSkipsTakenNames) {
  std::set<std::string> existing = {"C:\\TEMP\\qz-00001.tmp", "C:\\TEMP\\qz-00002.tmp"};
  const auto taken = [&](const std::string& p) { return existing.count(p) != 0; };
  // The start number itself is not tried first: from 0 the search asks for 1 and 2, which are
  // taken, and settles on 3 although 00000 is free.
  EXPECT_EQ(MakeUniquePathFrom("C:\\TEMP", ".tmp", 0, taken), "C:\\TEMP\\qz-00003.tmp");
  EXPECT_EQ(MakeUniquePathFrom("C:\\TEMP\\", ".tmp", 0, taken), "C:\\TEMP\\qz-00003.tmp");
  // The count wraps from the last name to the first.
  EXPECT_EQ(MakeUniquePathFrom("C:\\TEMP", "", (1u << 25) - 1, taken), "C:\\TEMP\\qz-00000");
}

TEST(StartupRulesTest, MakeUniquePathGivesUpWhenEveryNameIsTaken) {
  std::uint32_t asked = 0;
  const auto everyName = [&](const std::string&) {
    ++asked;
    return true;
  };
  try {
    // The last argument shrinks the range to 64 numbers, so the search ends quickly. From 12 it
    // asks for 13 to 63 and then 0 to 11, which is 51 + 12 = 63 questions.
    MakeUniquePathFrom("C:\\FULL", ".tmp", 12, everyName, 64);
    ADD_FAILURE() << "a name was found";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "不能在目的目录建立文件, 因为它包含太多的文件");
  }
  EXPECT_EQ(asked, 63u);  // every number but the start
}

// Windows 2000 (5.0) is the first whose object names know sessions; NT 4.0
// and the 95 family (4.x) refuse a backslash in them.
TEST(StartupRulesTest, MachineWideObjectNameFromWindows2000On) {
  const struct {
    unsigned major;
    const char* name;
  } cases[] = {
      {3, "QzUninstall-0123456789ABCDEF"},          {4, "QzUninstall-0123456789ABCDEF"},
      {5, "Global\\QzUninstall-0123456789ABCDEF"},  {6, "Global\\QzUninstall-0123456789ABCDEF"},
      {10, "Global\\QzUninstall-0123456789ABCDEF"},
  };
  // Only the major number matters, compared as a number: 10 gets the prefix just as 5 does.
  for (const auto& c : cases) {
    EXPECT_EQ(MachineWideObjectName("QzUninstall-0123456789ABCDEF", c.major), c.name) << c.major;
  }
}

}  // namespace
}  // namespace qz
