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
