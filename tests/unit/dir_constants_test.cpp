/*
 * Checks how directory constants in braces are replaced inside a text. Values builds one complete
 * set of directories; the first test swaps only its app entry per row and compares the result of
 * ExpandDirectoryConstants with a fixed string. The second test empties both shell folder lists
 * and expects an exception with a fixed message for the constants that depend on them.
 */
#include "core/dir_constants.h"

#include <gtest/gtest.h>

#include "core/format/errors.h"

namespace qz {
namespace {

DirectoryValues Values() {
  DirectoryValues v;
  v.src = "E:\\SETUP";
  v.tmp = "C:\\TEMP\\qz-00001.tmp";
  v.app = "C:\\PROG";
  v.win = "C:\\WINDOWS";
  v.sys = "C:\\WINDOWS\\SYSTEM";
  v.sd = "C:";
  v.pf = "C:\\Program Files";
  v.cf = "C:\\Program Files\\Common Files";
  v.groupName = "Tools";
  // The order of the entries matters: the expansion cases expect {usersendto} from the fifth user
  // folder and {commonstartup} from the fourth common one.
  v.userShellFolders = {"C:\\WINDOWS\\Desktop", "C:\\WINDOWS\\Start Menu",
                        "C:\\WINDOWS\\Start Menu\\Programs",
                        "C:\\WINDOWS\\Start Menu\\Programs\\StartUp", "C:\\WINDOWS\\SendTo"};
  v.commonShellFolders = {"C:\\All\\Desktop", "C:\\All\\Start Menu",
                          "C:\\WINDOWS\\Start Menu\\Programs", "C:\\All\\StartUp"};
  return v;
}

TEST(DirConstantsTest, Expansion) {
  struct Case {
    const char* app;
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"C:\\PROG", "{app}\\BIN", "C:\\PROG\\BIN"},
      {"D:\\", "{app}\\BIN", "D:\\BIN"},      // no doubled backslash
      {"D:\\", "{app}\\\\BIN", "D:\\\\BIN"},  // only one is swallowed
      {"D:\\", "{app}", "D:\\"},
      {"C:\\PROG", "{sd}\\X", "C:\\X"},
      {"C:\\PROG", "{{app}", "{C:\\PROG"},
      {"C:\\PROG", "{APP}\\x", "{APP}\\x"},  // names are case-sensitive
      {"C:\\PROG", "{}", "{}"},
      {"C:\\PROG", "{abc}", "{abc}"},
      {"C:\\PROG", "{app", "{app"},
      {"C:\\PROG", "x}{app}{", "x}C:\\PROG{"},
      {"C:\\PROG", "{src}{tmp}", "E:\\SETUPC:\\TEMP\\qz-00001.tmp"},
      {"{app}", "{app}\\{win}", "{app}\\C:\\WINDOWS"},  // values are not scanned again
      {"", "{app}\\x", "\\x"},                          // an empty value expands to nothing
      {"C:\\PROG", "{group}\\a.lnk", "C:\\WINDOWS\\Start Menu\\Programs\\Tools\\a.lnk"},
      {"C:\\PROG", "{sys}{cf}{pf}",
       "C:\\WINDOWS\\SYSTEMC:\\Program Files\\Common FilesC:\\Program Files"},
      {"C:\\PROG", "{usersendto}|{commonstartup}", "C:\\WINDOWS\\SendTo|C:\\All\\StartUp"},
      {"C:\\\xD5\\", "{app}\\x", "C:\\\xD5\\x"},  // the last byte counts, even inside a GBK pair
  };
  for (const auto& c : cases) {
    DirectoryValues v = Values();
    v.app = c.app;
    EXPECT_EQ(ExpandDirectoryConstants(c.text, v), c.result) << c.text << " with {app} = " << c.app;
  }
}

TEST(DirConstantsTest, EmptyShellFoldersAreAnInternalError) {
  DirectoryValues v = Values();
  v.userShellFolders = {};
  v.commonShellFolders = {};
  // {group} belongs here because it is built from a Programs folder plus groupName, which is still
  // set; plain text in front of it does not prevent the error.
  for (const char* text : {"{userdesktop}", "{userstartmenu}", "{userprograms}", "{userstartup}",
                           "{usersendto}", "{commondesktop}", "{commonstartmenu}",
                           "{commonprograms}", "{commonstartup}", "x\\{group}"}) {
    try {
      ExpandDirectoryConstants(text, v);
      ADD_FAILURE() << text << " expanded";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "内部错误 C100") << text;
    }
  }
  // Texts without those constants still expand.
  EXPECT_EQ(ExpandDirectoryConstants("{app}\\{abc}", v), "C:\\PROG\\{abc}");
}

}  // namespace
}  // namespace qz
