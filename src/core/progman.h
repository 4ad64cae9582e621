// Program Manager's DDE language: the command texts the setup program sends,
// the replies it reads, and the parser of the bracketed command syntax (used
// by the test Program Manager and to check the texts built here).
//
// Every conversation uses the service "PROGMAN" and the topic "PROGMAN".
// Texts are byte strings in the ANSI code page and pass unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Service and topic of every conversation with Program Manager.
inline constexpr char kProgmanService[] = "PROGMAN";
// The request item that lists the program groups.
inline constexpr char kProgmanGroupsItem[] = "GROUPS";
// The clipboard text format (CF_TEXT) of both requests.
inline constexpr unsigned kProgmanReplyFormat = 1;

// [CreateGroup("G")]: creates group G, or activates it when it exists.
std::string CreateGroupCommand(std::string_view group);

// [ShowGroup("G",5)]: shows group G and makes it the active group.
std::string ShowGroupCommand(std::string_view group);

// [ReplaceItem("I")]: removes item I of the active group and keeps its place
// for the next AddItem.
std::string ReplaceItemCommand(std::string_view item);

// [AddItem(cmdline,"I",icon,,,"dir")]: adds item I to the active group.
// The command line is `target` (quoted when it holds a blank), then a blank
// and `arguments` when there are any.  The icon fields are "\"icon\",index"
// when `iconPath` is given, else both empty; the working directory follows
// the two empty position fields only when `startDir` is given.
std::string AddItemCommand(std::string_view target, std::string_view arguments,
                           std::string_view item, std::string_view iconPath, int iconNumber,
                           std::string_view startDir);

// [DeleteItem("I")]: removes item I of the active group.
std::string DeleteItemCommand(std::string_view item);

// [DeleteGroup("G")]: removes group G with its items.
std::string DeleteGroupCommand(std::string_view group);

// The text of a CF_TEXT reply of `size` bytes: up to its first zero byte, and
// never beyond `size` (a server need not terminate the data, and DDEML may
// round the size up).
std::string_view ProgmanReplyText(const void* data, std::size_t size);

// The lines of the "GROUPS" reply: names separated by CR LF.  A final line
// break does not add an empty name; a lone CR or LF also ends a line.
std::vector<std::string> SplitGroupsReply(std::string_view reply);

// Reads a group's reply (its first line is the description line,
// "\"Group\",path,count,...") and tells whether the group holds no items:
// after a double quote, a second double quote, a comma and a second comma,
// the next character is the first digit of the item count, and "0" means
// empty.  When any of the four marks or the digit is missing from the
// description line the answer is false, so the group is kept.
bool ProgmanGroupIsEmpty(std::string_view reply);

// An item as the reply to a request for its group describes it, every field
// as the reply gives it (quotes removed).
struct TProgmanItemLine {
  std::string name;
  std::string commandLine;
  std::string workingDir;
  std::string iconPath;
  std::string x;
  std::string y;
  std::string iconIndex;
  std::string hotKey;
  std::string minimize;
};

// The item named `item` (ASCII letter case ignored, as Program Manager
// compares names) among the item lines of a group's reply, which follow its
// description line: "\"name\",command line,dir,icon,x,y,index,hot key,
// minimize", the name in double quotes, the next three fields with or
// without them, the last five numbers.  The command line may hold commas and
// quotes of its own; the directory and the icon file may not hold commas.
// Nothing when no line names the item or its line does not have this form.
std::optional<TProgmanItemLine> FindProgmanItem(std::string_view reply, std::string_view item);

// [AddItem(...)] that makes `item` again with every field of its line: in
// the place of an item removed by ReplaceItem just before, at its position,
// with its hot key and its minimize flag.  An item without an icon file
// sends both icon fields empty; a command line with a comma and no quotes
// goes in double quotes.
std::string RestoreItemCommand(const TProgmanItemLine& item);

// One command of an execute text: its name and its arguments, quotes removed.
struct TProgmanCommand {
  std::string name;
  std::vector<std::string> args;
  bool operator==(const TProgmanCommand& o) const { return name == o.name && args == o.args; }
};

// Parses an execute text: one or more "[Name(arg,arg,...)]" in a row, blanks
// allowed between the parts.  An argument runs to the next comma or closing
// parenthesis outside double quotes, surrounding blanks removed.  When it is
// one double-quoted text the quotes are removed (commas and brackets inside
// stay; there is no escape for a double quote); otherwise it is kept as it is,
// quotes included, as in a quoted program path followed by its parameters.
// An empty field is an empty argument; "[Name]" and "[Name()]" have no
// arguments.  Returns nothing when the text does not follow this syntax (an
// open quote, a missing bracket or parenthesis, text between commands).
std::optional<std::vector<TProgmanCommand>> ParseProgmanCommands(std::string_view text);

}  // namespace qz
