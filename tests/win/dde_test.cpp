// The DDE client against the test Program Manager (qzprogman.exe) and, in a
// separate run, against Wine's own Program Manager server.
//
// dde_test.sh starts this program with QZ_PROGMAN_EXE set to the Windows path
// of qzprogman.exe.  The runs against our server use Wine's null graphics
// driver: explorer, which serves "PROGMAN" itself under X, cannot start
// there, so no other server can answer first.
#include "win/dde.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/format/errors.h"
#include "core/progman.h"
#include "test_progman.h"
#include "win/dde_handles.h"

namespace qz {
namespace {

// "QZ 测试程序组" and "测试 Item" in GBK: group and item names pass the code
// page unchanged.
const std::string kGroup = "QZ \xB2\xE2\xCA\xD4\xB3\xCC\xD0\xF2\xD7\xE9";
const std::string kItem = "\xB2\xE2\xCA\xD4 Item";

template <typename F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no exception)";
}

using test::TestProgman;

// A conversation with "PROGMAN" made the way the setup program makes it.
struct Conversation {
  TDDE dde;
  ScopedDdeString progman{dde, kProgmanService};
  ScopedDdeConversation conv{dde, progman.Get(), progman.Get()};

  bool Execute(const std::string& command, bool allowFail = false) {
    return dde.Execute(conv.Get(), command, allowFail);
  }
  // The text of a CF_TEXT request, the way the program's callers read it.
  std::string Request(const std::string& item) {
    ScopedDdeString itemHandle(dde, item);
    ScopedDdeData data(dde, conv.Get(), itemHandle.Get(), kProgmanReplyFormat);
    return std::string(data.Text());
  }
};

TEST(DdeTest, ConnectWithoutServerFails) {
  TDDE dde;
  ASSERT_NE(dde.InstanceId(), 0u);
  ScopedDdeString progman(dde, kProgmanService);
  EXPECT_EQ(MessageOf([&] { dde.Connect(progman.Get(), progman.Get()); }),
            "DDE: 不能建立 DDE 连接 (代码: 16394)");
}

UINT WINAPI FailingInitialize(LPDWORD id, PFNCALLBACK, DWORD, DWORD) {
  *id = 0x1234;  // whatever a failing start leaves there must not be used
  return DMLERR_SYS_ERROR;
}

// The real DdeInitializeA cannot be made to fail on demand with the
// parameters TDDE passes, so the start is replaced.
TEST(DdeTest, FailedCreateRaisesWithCode) {
  EXPECT_EQ(MessageOf([] { TDDE dde(FailingInitialize); }), "DDE: 不能初始化 DDE (代码: 16399)");
}

TEST(DdeTest, ClosingStepsRunTwiceSafely) {
  TestProgman server;
  TDDE dde;
  HSZ service = dde.MakeStringHandle(kProgmanService);
  HSZ item = dde.MakeStringHandle(kProgmanGroupsItem);
  HCONV conv = dde.Connect(service, service);
  ASSERT_NE(conv, nullptr);
  HDDEDATA data = nullptr;
  const BYTE* bytes = nullptr;
  DWORD size = 0;
  dde.Request(conv, item, kProgmanReplyFormat, data, bytes, size);
  ASSERT_NE(bytes, nullptr);
  dde.ReleaseData(data);
  // The callers' closing steps, each guarded by its variable, run twice.
  for (int round = 0; round < 2; ++round) {
    if (conv != nullptr) {
      dde.Disconnect(conv);
    }
    if (item != nullptr) {
      dde.FreeStringHandle(item);
    }
    if (service != nullptr) {
      dde.FreeStringHandle(service);
    }
    dde.Destroy();
    EXPECT_EQ(conv, nullptr);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(service, nullptr);
    EXPECT_EQ(dde.InstanceId(), 0u);
  }
  server.Stop();
  // The server saw the conversation end.
  EXPECT_NE(server.Log().find("DISCONNECT"), std::string::npos) << server.Log();
}

TEST(DdeTest, RefusedCommands) {
  TestProgman server;
  Conversation c;
  const std::string refused[] = {
      DeleteItemCommand("no such item"),                 // no active group either
      ShowGroupCommand("no such group"),                 //
      DeleteGroupCommand("no such group"),               //
      "[NoSuchCommand(\"x\")]",                          // unknown to Program Manager
      "[CreateGroup(\"unterminated)]",                   // not the command syntax
      CreateGroupCommand("A") + "[ShowGroup(\"B\",5)]",  // second command refused
  };
  for (const auto& command : refused) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(c.Execute(command, true));
    EXPECT_EQ(MessageOf([&] { c.Execute(command, false); }), "DDE: 命令不能成功");
  }
  // A refusal leaves the conversation usable.
  EXPECT_TRUE(c.Execute(ShowGroupCommand("A")));
}

TEST(DdeTest, ExecuteTimesOut) {
  TestProgman server(/*silent=*/true);
  Conversation c;
  for (bool allowFail : {false, true}) {
    SCOPED_TRACE(allowFail);
    EXPECT_EQ(MessageOf([&] { c.Execute(CreateGroupCommand(kGroup), allowFail); }),
              "DDE: 执行处理事务期间出错 (代码: 16389)");
  }
}

TEST(DdeTest, RequestOfUnknownItemFails) {
  TestProgman server;
  Conversation c;
  // Our server refuses a request for a group it does not have.
  EXPECT_EQ(MessageOf([&] { c.Request("no such group"); }),
            "DDE: 请求处理事务期间出错 (代码: 16393)");
  // The guards freed what the failed request made; the conversation goes on.
  EXPECT_EQ(c.Request(kProgmanGroupsItem), "");
  EXPECT_TRUE(c.Execute(CreateGroupCommand("G")));
}

TEST(DdeTest, GroupList) {
  TestProgman server;
  Conversation c;
  EXPECT_EQ(SplitGroupsReply(c.Request(kProgmanGroupsItem)), std::vector<std::string>{});
  const std::vector<std::string> groups = {"Main", kGroup, "Accessories"};
  for (const auto& g : groups) {
    ASSERT_TRUE(c.Execute(CreateGroupCommand(g)));
  }
  EXPECT_EQ(SplitGroupsReply(c.Request(kProgmanGroupsItem)), groups);
}

// The sequences the setup program sends to make a group with an item and
// the undo playback sends to remove them again.
TEST(DdeTest, CreateAndRemoveGroupAndItem) {
  TestProgman server;
  {
    Conversation c;
    const std::string groupCommand = CreateGroupCommand(kGroup);
    ASSERT_TRUE(c.Execute(groupCommand));
    ASSERT_TRUE(c.Execute(ShowGroupCommand(kGroup)));
    // No item of that name yet: the replace command is refused and ignored.
    EXPECT_FALSE(c.Execute(ReplaceItemCommand(kItem), true));
    ASSERT_TRUE(c.Execute(groupCommand + AddItemCommand("C:\\Program Files\\App\\app.exe", "/x",
                                                        kItem, "C:\\App\\app.ico", 2, "C:\\App")));
    // Made again: now the replace command finds the item.
    EXPECT_TRUE(c.Execute(ReplaceItemCommand(kItem), true));
    ASSERT_TRUE(c.Execute(groupCommand + AddItemCommand("C:\\APP\\APP.EXE", "", kItem, "", 0, "")));
  }
  EXPECT_EQ(server.State(), "G " + kGroup + "\nI " + kItem + "|C:\\APP\\APP.EXE|||\n");

  {
    Conversation c;
    const std::vector<std::string> groups = SplitGroupsReply(c.Request(kProgmanGroupsItem));
    EXPECT_EQ(groups, std::vector<std::string>{kGroup});
    EXPECT_FALSE(ProgmanGroupIsEmpty(c.Request(kGroup)));
    EXPECT_TRUE(c.Execute(ShowGroupCommand(kGroup) + DeleteItemCommand(kItem), true));
    // Removed already: refused, and the refusal is ignored.
    EXPECT_FALSE(c.Execute(ShowGroupCommand(kGroup) + DeleteItemCommand(kItem), true));
    ASSERT_TRUE(ProgmanGroupIsEmpty(c.Request(kGroup)));
    EXPECT_TRUE(c.Execute(DeleteGroupCommand(kGroup), true));
  }
  EXPECT_EQ(server.State(), "");
  server.Stop();
  const std::string log = server.Log();
  EXPECT_NE(log.find("EXECUTE " + DeleteGroupCommand(kGroup) + " -> acknowledged"),
            std::string::npos)
      << log;
}

// Wine's own Program Manager (explorer under X): run on its own, with no
// qzprogman.exe started.  Its DDEML sends a stray acknowledgement after every
// request (see progman_main.cpp), so each request gets a conversation of its
// own here.
// Explorer starts with the first window of the prefix (DdeInitialize makes
// one) and registers "PROGMAN" a moment later, so wait until it answers.
bool WaitForWineProgman() {
  for (int attempt = 0; attempt < 150; ++attempt) {
    try {
      Conversation c;
      return true;
    } catch (const Exception&) {
      Sleep(200);
    }
  }
  return false;
}

TEST(WineProgmanTest, WhatWineSupports) {
  ASSERT_TRUE(WaitForWineProgman());
  const std::string group = "QZ Wine Group";
  const std::string addItem = CreateGroupCommand(group) +
                              AddItemCommand("C:\\windows\\notepad.exe", "", "Notepad", "", 0, "");
  struct {
    std::string command;
    bool acknowledged;
  } const cases[] = {
      {CreateGroupCommand(group), true},
      {ShowGroupCommand(group), true},
      {addItem, true},
      {ReplaceItemCommand("Notepad"), true},
      {ReplaceItemCommand("QZ no such item"), false},
      {addItem, true},
      {ShowGroupCommand(group) + DeleteItemCommand("Notepad"), true},
      {ShowGroupCommand(group) + DeleteItemCommand("Notepad"), false},
      {ShowGroupCommand("QZ no such group"), true},  // unlike Program Manager
      {"[NoSuchCommand()]", false},
  };
  {
    Conversation c;
    for (const auto& k : cases) {
      SCOPED_TRACE(k.command);
      EXPECT_EQ(c.Execute(k.command, true), k.acknowledged);
    }
  }
  {
    Conversation c;
    const std::vector<std::string> groups = SplitGroupsReply(c.Request(kProgmanGroupsItem));
    EXPECT_NE(std::find(groups.begin(), groups.end(), group), groups.end());
  }
  {
    // No description of one group: the undo playback keeps every group.
    Conversation c;
    EXPECT_EQ(MessageOf([&] { c.Request(group); }), "DDE: 请求处理事务期间出错 (代码: 16393)");
  }
  {
    Conversation c;
    EXPECT_TRUE(c.Execute(DeleteGroupCommand(group), true));
    EXPECT_FALSE(c.Execute(DeleteGroupCommand(group), true));
  }
}

}  // namespace
}  // namespace qz
