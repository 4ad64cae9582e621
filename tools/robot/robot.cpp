// qzrobot: drives the windows of a program under test from a scenario file.
//
//   qzrobot [--timeout SECONDS] [--transcript FILE] SCENARIO PROGRAM [ARGS...]
//
// Starts PROGRAM, follows the steps of SCENARIO against the visible
// top-level windows of PROGRAM and of the processes it starts, and prints a
// transcript in UTF-8.  Exit codes: 0 passed, 1 a step failed (expectation
// not met or timeout), 2 usage or scenario error, 3 the robot itself could
// not work (program not started, file not written).
#include <windows.h>

#include <commctrl.h>
// after windows.h, which declares what these use
#include <fcntl.h>
#include <io.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "scenario.h"
#include "screenshot.h"
#include "win_util.h"

namespace qz::robot {
namespace {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBroken = 3;

// Pause between two attempts in Poll. An attempt may itself take much longer, so Poll measures its
// limit by the clock and not by counting pauses.
constexpr DWORD kPollMs = 50;
// A hung program must not hang the robot: every message to it has a limit.
constexpr UINT kMessageMs = 2000;

// Output on stdout (and a copy in a file), one flushed line at a time.
class Transcript {
 public:
  // Takes ownership of the file. Lines written before this call are not in the copy.
  void OpenCopy(UniqueFile file) { copy_ = std::move(file); }
  void Line(const std::string& text) {
    Write(stdout, text);
    if (copy_.get() != nullptr) {
      Write(copy_.get(), text);
    }
    if (mirror_) {
      Write(stderr, text);
    }
  }
  // A line that also goes to stderr.
  void Error(const std::string& text) {
    // Line already reaches stderr once mirroring is on, so the extra write below is made just
    // while it is off; otherwise the text would appear there twice.
    Line(text);
    if (!mirror_) {
      Write(stderr, text);
    }
  }
  // From now on every line also goes to stderr (after a failure, so that
  // stderr alone tells what was seen).
  void MirrorToStderr() { mirror_ = true; }

 private:
  // Flushed after each line, so the transcript is complete up to the last step even if the robot
  // is killed or the program hangs.
  static void Write(std::FILE* f, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
  }
  UniqueFile copy_;
  bool mirror_ = false;
};

std::string Hex(unsigned long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%lx", value);
  return buffer;
}

// A window handle has 32 significant bits even in a 64-bit process, so the cast to unsigned long
// loses nothing.
std::string HwndText(HWND hwnd) {
  return Hex(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(hwnd)));
}

// %g drops trailing zeros: 10 gives "10 s" and 0.5 gives "0.5 s".
std::string Seconds(double s) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g s", s);
  return buffer;
}

// Returns false when the receiver gave no answer within kMessageMs, counts as hung or is gone.
// `result` is assigned in either case, so the return value is what tells an answer of 0 from no
// answer. The message may block the caller for the whole limit.
bool SendWithLimit(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  DWORD_PTR r = 0;
  const LRESULT ok =
      SendMessageTimeoutA(hwnd, msg, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, kMessageMs, &r);
  result = static_cast<LRESULT>(r);
  return ok != 0;
}

// The text of any window, asked with WM_GETTEXT (the stored caption that
// GetWindowText returns for other processes' windows is stale for edits).
std::string WindowText(HWND hwnd) {
  LRESULT length = 0;
  // An empty string therefore means either no text or no answer.
  if (!SendWithLimit(hwnd, WM_GETTEXTLENGTH, 0, 0, length) || length <= 0) {
    return {};
  }
  // One byte more than the length, because WM_GETTEXT counts the terminating NUL in the buffer
  // size but not in its answer. For "Next" the length is 4, the buffer 5 bytes and `got` 4.
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  LRESULT got = 0;
  if (!SendWithLimit(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(&buffer[0]), got)) {
    return {};
  }
  // The text can change between the two messages. Limiting `got` to 0..length keeps the resize
  // inside what was allocated and cuts the NUL off.
  buffer.resize(static_cast<std::size_t>(std::max<LRESULT>(0, std::min(got, length))));
  return AnsiToUtf8(buffer);
}

std::string ClassName(HWND hwnd) {
  // Zeroed, so a window that has vanished yields an empty class name instead of garbage.
  char buffer[256] = {};
  GetClassNameA(hwnd, buffer, sizeof buffer);
  return buffer;
}

// Window class names are case-insensitive in Windows, so "BUTTON" and "Button" are the same class.
bool SameClass(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// Decides which messages ReadControl sends to a control and which steps accept it.
enum class Kind { kOther, kPushButton, kCheckBox, kRadio, kListBox, kComboBox, kEdit };

// A snapshot of one child window at the moment it was read. Nothing updates it afterwards, and the
// handle may outlive the window. The value -1 in check, selection and position stands for "does
// not apply or not known".
struct Control {
  HWND hwnd = nullptr;
  std::string cls;
  unsigned id = 0;
  std::string text;
  Kind kind = Kind::kOther;
  bool enabled = true;
  int check = -1;  // BM_GETCHECK of check boxes and radio buttons
  std::vector<std::string> items;
  int selection = -1;
  long position = -1;  // PBM_GETPOS of progress bars and gauges
};

// Works from the class name and, for buttons, from the type bits of the style, since check boxes,
// radio buttons and group boxes all share the class "Button". A class name not listed here gives
// kOther, and then neither a check state nor items are read.
Kind KindOf(HWND hwnd, const std::string& cls) {
  if (SameClass(cls, "Button")) {
    switch (GetWindowLongA(hwnd, GWL_STYLE) & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        return Kind::kCheckBox;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return Kind::kRadio;
      case BS_GROUPBOX:
        return Kind::kOther;
      // Default, owner-drawn and other button types end here and are treated as push buttons.
      default:
        return Kind::kPushButton;
    }
  }
  // "ComboLBox" is the system's class for the drop-down list of a combo box; it answers the LB_
  // messages.
  if (SameClass(cls, "ListBox") || SameClass(cls, "ComboLBox")) {
    return Kind::kListBox;
  }
  if (SameClass(cls, "ComboBox")) {
    return Kind::kComboBox;
  }
  if (SameClass(cls, "Edit")) {
    return Kind::kEdit;
  }
  return Kind::kOther;
}

// Items of a list box or combo box.  Asked in UTF-16: Wine hands the
// answer of a cross-process LB_GETTEXT / CB_GETLBTEXT sent with
// SendMessageA back in UTF-16 unconverted.
void ReadItems(Control& c) {
  // List boxes and combo boxes have parallel message sets with different numbers, so each request
  // below picks its message by this flag.
  const bool list = c.kind == Kind::kListBox;
  LRESULT count = 0;
  if (!SendWithLimit(c.hwnd, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0, count) || count < 0) {
    return;
  }
  // At most 1000 items are read, which bounds the time and the length of a dump. Items beyond that
  // are unknown to Expect and Select.
  for (LRESULT i = 0; i < count && i < 1000; ++i) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(c.hwnd, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0,
                        SMTO_ABORTIFHUNG | SMTO_BLOCK, kMessageMs, &length);
    // An error is reported as -1, which is a huge number when read as unsigned. The signed test
    // turns it into size 0.
    const auto size = static_cast<std::size_t>(static_cast<LRESULT>(length) > 0 ? length : 0);
    std::wstring buffer(size + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(c.hwnd, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(&buffer[0]), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                        kMessageMs, &got);
    const auto used = static_cast<LRESULT>(got);
    // The length message may report more than the text really has, so the number of characters
    // copied decides. An item that could not be read is still added, as an empty string, so that
    // positions in `items` stay equal to the control's own indexes.
    buffer.resize(used > 0 ? std::min(static_cast<std::size_t>(used), size) : 0);
    c.items.push_back(FromWide(buffer, CP_UTF8));
  }
  LRESULT selection = -1;
  SendWithLimit(c.hwnd, list ? LB_GETCURSEL : CB_GETCURSEL, 0, 0, selection);
  // With nothing selected the control answers -1 (LB_ERR or CB_ERR), which is also the "none"
  // value of this field.
  c.selection = static_cast<int>(selection);
}

Control ReadControl(HWND hwnd) {
  Control c;
  c.hwnd = hwnd;
  c.cls = ClassName(hwnd);
  // Control ids are 16 bits wide in WM_COMMAND, so just those bits are kept: a static text with id
  // -1 becomes 65535, which DescribeControl prints as 0xffff.
  c.id = static_cast<unsigned>(GetDlgCtrlID(hwnd)) & 0xFFFFu;
  c.text = WindowText(hwnd);
  c.kind = KindOf(hwnd, c.cls);
  c.enabled = IsWindowEnabled(hwnd) != 0;
  if (c.kind == Kind::kCheckBox || c.kind == Kind::kRadio) {
    LRESULT check = 0;
    // Without an answer check stays -1, and DescribeControl then leaves the state out.
    if (SendWithLimit(hwnd, BM_GETCHECK, 0, 0, check)) {
      c.check = static_cast<int>(check);
    }
  }
  if (c.kind == Kind::kListBox || c.kind == Kind::kComboBox) {
    ReadItems(c);
  }
  // PBM_GETPOS carries no pointer, so it can be sent to another process without any shared memory.
  if (SameClass(c.cls, "TNewGauge") || SameClass(c.cls, "msctls_progress32")) {
    LRESULT position = 0;
    if (SendWithLimit(hwnd, PBM_GETPOS, 0, 0, position)) {
      c.position = static_cast<long>(position);
    }
  }
  return c;
}

// Used for both EnumChildWindows and EnumWindows; `out` must point to a vector<HWND>. Returning
// TRUE keeps the enumeration going.
BOOL CALLBACK CollectChild(HWND hwnd, LPARAM out) {
  reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
  return TRUE;
}

std::vector<Control> ReadControls(HWND window) {
  std::vector<HWND> children;
  // Visits descendants at every depth, not just direct children, and hidden ones too. The order of
  // this enumeration is what a step's nth counts by.
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
  std::vector<Control> controls;
  for (HWND child : children) {
    // Combo boxes own an edit and a drop-down list; the combo stands for them.
    const HWND parent = GetParent(child);
    // Skipping the inner windows keeps them from being counted by nth or matched by class in place
    // of the combo box.
    if (parent != window && SameClass(ClassName(parent), "ComboBox")) {
      continue;
    }
    controls.push_back(ReadControl(child));
  }
  return controls;
}

// A snapshot of a top-level window with its controls, valid for the moment it was taken.
struct Window {
  HWND hwnd = nullptr;
  DWORD pid = 0;
  std::string cls;
  std::string caption;
  RECT rect = {};
  std::vector<Control> controls;
};

// Sends several messages per control, each with its own limit, so reading a window that answers
// slowly can take longer than a step's timeout.
Window ReadWindow(HWND hwnd) {
  Window w;
  w.hwnd = hwnd;
  GetWindowThreadProcessId(hwnd, &w.pid);
  w.cls = ClassName(hwnd);
  w.caption = WindowText(hwnd);
  GetWindowRect(hwnd, &w.rect);
  w.controls = ReadControls(hwnd);
  return w;
}

std::string DescribeControl(const Control& c) {
  // Ids from 0x8000 up are shown in hex: 1 prints as "1", 65535 as "0xffff".
  std::string s = "control id=" + (c.id >= 0x8000 ? Hex(c.id) : std::to_string(c.id)) +
                  " class=" + Quote(c.cls) + " text=" + Quote(c.text);
  // A value that is neither checked nor unchecked is the third state, printed as mixed. Controls
  // without a check state have -1 and print nothing.
  if (c.check >= 0) {
    s += c.check == BST_CHECKED     ? " checked=yes"
         : c.check == BST_UNCHECKED ? " checked=no"
                                    : " checked=mixed";
  }
  if (c.kind == Kind::kListBox || c.kind == Kind::kComboBox) {
    s += " items=[";
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      s += (i > 0 ? "," : "") + Quote(c.items[i]);
    }
    s += "] selected=" + std::to_string(c.selection);
  }
  if (c.position >= 0) {
    s += " position=" + std::to_string(c.position);
  }
  if (!c.enabled) {
    s += " disabled";
  }
  return s;
}

void DumpWindow(Transcript& t, const Window& w) {
  const RECT& r = w.rect;
  // The rectangle is in screen coordinates, with right and bottom just outside the window:
  // 100,50,500,350 gives size=400x300.
  t.Line("  window " + HwndText(w.hwnd) + " pid=" + std::to_string(w.pid) + " class=" +
         Quote(w.cls) + " caption=" + Quote(w.caption) + " rect=" + std::to_string(r.left) + "," +
         std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) +
         " size=" + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
  for (const auto& c : w.controls) {
    t.Line("    " + DescribeControl(c));
  }
}

// A step that did not pass; the message says what was wanted and seen.
struct StepFailed {
  // Thrown by the step methods of Robot and caught in Main, which prints it and ends the scenario.
  std::string message;
};

// Builds the command line of the program under test from its arguments.
std::string QuoteArgument(const std::string& arg) {
  // Passed through untouched, backslashes included, because they are literal unless a quote
  // follows. An empty argument must be quoted or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
    return arg;
  }
  std::string out = "\"";
  // Whether a backslash needs doubling depends on what comes after the run it belongs to, so runs
  // are counted and written out when the next character is known.
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Before a quote the run is doubled and one more backslash escapes the quote itself: one
      // backslash and a quote become three backslashes and a quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

// The program under test and the processes it started.
class Target {
 public:
  // Needs at least the program in argv[0], which alone is converted as a path; the arguments after
  // it are passed on as given. Returns false with `error` set when the program could not be
  // started.
  bool Start(const std::vector<std::string>& argv, std::string& error) {
    std::string commandLine;
    for (std::size_t i = 0; i < argv.size(); ++i) {
      commandLine += (i > 0 ? " " : "") + QuoteArgument(i == 0 ? ToWindowsPath(argv[i]) : argv[i]);
    }
    commandLine_ = commandLine;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // Wine now and then fails to start a process with "internal error"
    // (1359) on a loaded machine, before any of the program runs; the start
    // is tried again then, and said so.
    for (int attempt = 1;; ++attempt) {
      std::string line = commandLine;  // CreateProcessA may write into it
      // With no application name given, Windows takes the program from the first token of the
      // command line, which is why argv[0] must be quoted correctly too.
      if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                         &pi)) {
        break;
      }
      // Fetched at once, before another system call can overwrite it.
      const DWORD code = GetLastError();
      // Three attempts at most, half a second apart, and just for this code. Any other error, such
      // as a missing file, would not go away and is reported at once.
      if (code != ERROR_INTERNAL_ERROR || attempt == 3) {
        error = ErrorText(code);
        return false;
      }
      std::fprintf(stderr, "qzrobot: starting the program failed with %lu; trying again\n",
                   static_cast<unsigned long>(code));
      Sleep(500);
    }
    process_ = UniqueHandle(pi.hProcess);
    UniqueHandle thread(pi.hThread);
    pid_ = pi.dwProcessId;
    // The seed of the process tree: RefreshProcesses finds the others by following parent pids
    // from here.
    pids_.insert(pid_);
    return true;
  }

  const std::string& commandLine() const { return commandLine_; }
  DWORD pid() const { return pid_; }
  // Still owned by Target; callers must not close it.
  HANDLE process() const { return process_.get(); }

  // A process handle becomes signalled when the process ends, so a wait of 0 ms that times out
  // means it is still running.
  bool MainRunning() const { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

  // Adds the processes started by known ones (a Toolhelp snapshot).
  void RefreshProcesses() {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
      // Without a snapshot alive_ keeps the result of the previous one.
      return;
    }
    std::vector<PROCESSENTRY32> entries;
    PROCESSENTRY32 entry = {};
    // Process32First fails unless the size is filled in.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more;
         more = Process32Next(snapshot.get(), &entry)) {
      entries.push_back(entry);
    }
    alive_.clear();
    // A child may be listed before its parent, so the passes repeat until one adds nothing. With
    // 10 known and the list "30 from 20, 20 from 10", the first pass adds 20, the second 30, and
    // the third ends the loop.
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& e : entries) {
        // insert reports true just for a pid not yet known, which guarantees that the loop ends.
        if (pids_.count(e.th32ParentProcessID) != 0 && pids_.insert(e.th32ProcessID).second) {
          grew = true;
        }
      }
    }
    // Known pids that are in this snapshot, the main program included while it is listed.
    for (const auto& e : entries) {
      if (pids_.count(e.th32ProcessID) != 0) {
        alive_.insert(e.th32ProcessID);
      }
    }
  }

  // Asks about the main program anew but takes the others from the last snapshot, so call
  // RefreshProcesses or Windows shortly before.
  bool AnyRunning() const { return MainRunning() || !alive_.empty(); }

  std::vector<Window> Windows() {
    // Refreshed first, so that a window of a process started a moment ago is already recognised as
    // belonging to the program.
    RefreshProcesses();
    std::vector<HWND> all;
    EnumWindows(CollectChild, reinterpret_cast<LPARAM>(&all));
    std::vector<Window> windows;
    for (HWND hwnd : all) {
      DWORD pid = 0;
      GetWindowThreadProcessId(hwnd, &pid);
      // Tested before ReadWindow, so windows of unrelated programs are sent no messages.
      if (pids_.count(pid) != 0 && IsWindowVisible(hwnd)) {
        windows.push_back(ReadWindow(hwnd));
      }
    }
    return windows;
  }

  // Ends every process still running; returns what was done.
  std::vector<std::string> TerminateAll() {
    std::vector<std::string> done;
    RefreshProcesses();
    for (const DWORD pid : alive_) {
      // The main program is ended last, through the handle held since its start instead of by pid.
      if (pid == pid_) {
        continue;
      }
      UniqueHandle p(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
      // A process that has ended meanwhile or cannot be opened is passed over and not reported.
      if (p && TerminateProcess(p.get(), 1)) {
        // TerminateProcess returns before the process is really gone. The wait, five seconds at
        // most, gives it time to release its files.
        WaitForSingleObject(p.get(), 5000);
        done.push_back("terminated process " + std::to_string(pid) + " started by the program");
      }
    }
    if (MainRunning()) {
      TerminateProcess(process_.get(), 1);
      WaitForSingleObject(process_.get(), 5000);
      done.push_back("terminated the program (process " + std::to_string(pid_) + ")");
    }
    return done;
  }

 private:
  UniqueHandle process_;
  DWORD pid_ = 0;
  std::string commandLine_;
  // The program and every process it started.  A pid stays here after its
  // process ended, so that the children of a launcher that has already
  // exited are still found (pid reuse within a test run is not guarded).
  std::set<DWORD> pids_;
  std::set<DWORD> alive_;  // those of them in the last snapshot
};

// Carries out steps one at a time. A step returns when it passed and throws StepFailed when it did
// not. State between steps is the default timeout and the current window, which WaitWindow sets,
// the window and control steps use through Current, and WaitGone and WaitExit clear. The
// transcript and the target are held by reference and must outlive the robot.
class Robot {
 public:
  Robot(Transcript& t, Target& target, double defaultTimeout)
      : t_(t), target_(target), defaultTimeout_(defaultTimeout) {}

  void Run(const Step& step) {
    switch (step.verb) {
      case Verb::kTimeout:
        // Applies to the steps that follow and have no timeout of their own; it replaces the value
        // from the command line.
        defaultTimeout_ = *step.timeout;
        Ok("default timeout " + Seconds(defaultTimeout_));
        break;
      case Verb::kWaitWindow:
        WaitWindow(step);
        break;
      case Verb::kWaitGone:
        WaitGone(step);
        break;
      case Verb::kDump:
        Dump();
        break;
      case Verb::kExpect:
        Expect(step);
        break;
      case Verb::kSetText:
        SetText(step);
        break;
      case Verb::kCheck:
      case Verb::kUncheck:
        // Both verbs share one method, which reads step.verb for the state wanted.
        Check(step);
        break;
      case Verb::kClick:
        Click(step);
        break;
      case Verb::kSelect:
        Select(step);
        break;
      case Verb::kKey:
        Key(step);
        break;
      case Verb::kClose:
        Close(step);
        break;
      case Verb::kSysCommand:
        SysCommand(step);
        break;
      case Verb::kMove:
        Move(step);
        break;
      case Verb::kScreenshot:
        Screenshot(step);
        break;
      case Verb::kWaitExit:
        WaitExit(step);
        break;
      case Verb::kSleep:
        // step.seconds may be a fraction: 1.5 sleeps 1500 ms.
        Sleep(static_cast<DWORD>(step.seconds * 1000));
        Ok("slept " + Seconds(step.seconds));
        break;
    }
  }

  // What the program shows now, for failure messages.
  void DumpEverything() {
    // Reads the windows afresh instead of using current_, because a failure is often explained by
    // another window, such as an unexpected message box.
    const auto windows = target_.Windows();
    if (windows.empty()) {
      t_.Error(target_.MainRunning() ? "  the program shows no window"
                                     : "  the program has exited and shows no window");
    }
    for (const auto& w : windows) {
      DumpWindow(t_, w);
    }
  }

 private:
  void Ok(const std::string& what) { t_.Line("  ok: " + what); }

  double TimeoutOf(const Step& step) const {
    return step.timeout ? *step.timeout : defaultTimeout_;
  }

  // Calls `attempt` until it returns true or the step's timeout ends (at
  // least once).  Returns whether it succeeded.
  template <typename F>
  bool Poll(const Step& step, F attempt) {
    // Seconds to milliseconds: a timeout of 0.25 gives 250, and one of 0 leaves a single attempt.
    const DWORD limit = static_cast<DWORD>(TimeoutOf(step) * 1000);
    const DWORD start = GetTickCount();
    while (true) {
      if (attempt()) {
        return true;
      }
      // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
      // gives 0x20, that is 32 ms. The test comes after the attempt, so a slow attempt is never
      // cut short and its success still counts.
      if (GetTickCount() - start >= limit) {
        return false;
      }
      Sleep(kPollMs);
    }
  }

  static bool WindowMatches(const Step& step, const Window& w) {
    // All conditions given in the step must hold; an empty class accepts any.
    if (!step.windowClass.empty() && !SameClass(step.windowClass, w.cls)) {
      return false;
    }
    if (!TextMatches(step.caption, w.caption, true)) {
      return false;
    }
    if (!step.windowText.present) {
      return true;
    }
    // One control with the text is enough. Hidden controls count too, since ReadControls does not
    // filter them.
    return std::any_of(w.controls.begin(), w.controls.end(), [&](const Control& c) {
      return TextMatches(step.windowText, c.text, true);
    });
  }

  std::string WindowWanted(const Step& step) const {
    std::string s;
    if (step.caption.present) {
      s += " " + Describe("caption", step.caption);
    }
    if (step.windowText.present) {
      s += " " + Describe("text", step.windowText);
    }
    if (!step.windowClass.empty()) {
      s += " class=" + Quote(step.windowClass);
    }
    return s.empty() ? "any window" : "a window with" + s;
  }

  void WaitWindow(const Step& step) {
    Window found;
    bool exited = false;
    const bool ok = Poll(step, [&] {
      for (auto& w : target_.Windows()) {
        // The first match in the order of EnumWindows wins when several windows fit.
        if (WindowMatches(step, w)) {
          found = std::move(w);
          return true;
        }
      }
      // Checked after the search, which has just refreshed the process list that AnyRunning relies
      // on. Ending the poll here reports an exit at once instead of sitting out the timeout.
      exited = !target_.AnyRunning();
      return exited;
    });
    // The poll also returns true for an exit, so this case must be told apart before `ok` is
    // looked at.
    if (exited && found.hwnd == nullptr) {
      DWORD code = 0;
      // The code of the program itself, even if a process it started ran longer.
      GetExitCodeProcess(target_.process(), &code);
      throw StepFailed{"the program exited (code " + std::to_string(code) + ") while waiting for " +
                       WindowWanted(step)};
    }
    if (!ok) {
      throw StepFailed{"timed out after " + Seconds(TimeoutOf(step)) + " waiting for " +
                       WindowWanted(step)};
    }
    // Just the handle is kept. Later steps read the window again, so they see its state at that
    // time and not what was found here.
    current_ = found.hwnd;
    t_.Line("  found:");
    DumpWindow(t_, found);
  }

  HWND Current() const {
    if (current_ == nullptr) {
      throw StepFailed{"no current window: wait-window first"};
    }
    // Tested on each use, so a step on a closed window fails with a clear message instead of
    // posting to a dead handle.
    if (!IsWindow(current_)) {
      throw StepFailed{"the current window " + HwndText(current_) + " is gone"};
    }
    return current_;
  }

  void WaitGone(const Step& step) {
    const HWND hwnd = Current();
    // A hidden window counts as gone, since a program may hide a form instead of destroying it.
    if (!Poll(step, [&] { return !IsWindow(hwnd) || !IsWindowVisible(hwnd); })) {
      throw StepFailed{"timed out after " + Seconds(TimeoutOf(step)) + ": window " +
                       HwndText(hwnd) + " is still there"};
    }
    // Later steps need a new wait-window, even if the old window is shown again.
    current_ = nullptr;
    Ok("window " + HwndText(hwnd) + " is gone");
  }

  void Dump() {
    // Without a usable current window all windows are dumped, so this step does not fail.
    if (current_ != nullptr && IsWindow(current_)) {
      DumpWindow(t_, ReadWindow(current_));
    } else {
      DumpEverything();
    }
  }

  static bool ControlMatches(const Step& step, const Control& c) {
    // Criteria are combined with "and"; a missing id or an empty class accepts any control.
    return (!step.id || *step.id == c.id) &&
           (step.controlClass.empty() || SameClass(step.controlClass, c.cls)) &&
           TextMatches(step.label, c.text, true);
  }

  static std::string ControlWanted(const Step& step) {
    std::string s;
    if (step.id) {
      s += " id=" + std::to_string(*step.id);
    }
    if (!step.controlClass.empty()) {
      s += " class=" + Quote(step.controlClass);
    }
    if (step.label.present) {
      s += " " + Describe("label", step.label);
    }
    if (step.nth > 1) {
      s += " nth=" + std::to_string(step.nth);
    }
    return "control" + s;
  }

  // The selected control of the current window, as it is now.
  bool FindControl(const Step& step, Control& out) {
    int seen = 0;
    // Current throws if the window has closed, which ends a surrounding Poll at once: waiting on
    // could not bring the control back.
    for (auto& c : ReadControls(Current())) {
      // The counter goes up just for controls that match, because && stops before it otherwise.
      // With nth=2 the first match makes it 1 and is passed over, the second makes it 2 and is
      // returned.
      if (ControlMatches(step, c) && ++seen == step.nth) {
        out = std::move(c);
        return true;
      }
    }
    return false;
  }

  // Waits up to the step's timeout for the control to exist.
  Control RequireControl(const Step& step) {
    Control c;
    // Waits for existence alone. A disabled control is returned as well, and Check and Click test
    // for that themselves.
    if (!Poll(step, [&] { return FindControl(step, c); })) {
      throw StepFailed{"no " + ControlWanted(step) + " in the current window " +
                       HwndText(current_)};
    }
    return c;
  }

  void Expect(const Step& step) {
    Control c;
    std::string mismatch;
    // The whole expectation is retried, with the control read anew each time, until all its parts
    // hold in the same reading. What `mismatch` holds at the end describes the last attempt.
    const bool ok = Poll(step, [&] {
      if (!FindControl(step, c)) {
        mismatch = "no " + ControlWanted(step) + " in the current window " + HwndText(current_);
        return false;
      }
      mismatch.clear();
      if (!TextMatches(step.text, c.text, false)) {
        mismatch += "expected " + Describe("text", step.text) + ", actual text=" + Quote(c.text);
      }
      if (step.checked && (c.check == BST_CHECKED) != *step.checked) {
        mismatch += std::string(mismatch.empty() ? "" : "; ") +
                    "expected checked=" + (*step.checked ? "yes" : "no") + ", actual " +
                    (c.check < 0              ? "not a check box"
                     : c.check == BST_CHECKED ? "yes"
                                              : "no");
      }
      if (step.selected.present) {
        // Guards the index below: the selection is -1 when there is none, and it can lie beyond
        // the items that were read, as ReadItems stops at 1000.
        const bool has = c.selection >= 0 && static_cast<std::size_t>(c.selection) < c.items.size();
        const std::string actual = has ? c.items[static_cast<std::size_t>(c.selection)] : "";
        if (!has || !TextMatches(step.selected, actual, false)) {
          mismatch += std::string(mismatch.empty() ? "" : "; ") + "expected " +
                      Describe("selected", step.selected) + ", actual " +
                      (has ? "selected=" + Quote(actual) : "no selection");
        }
      }
      // Must be equal at the moment of a poll; a moving bar can pass the value between two
      // readings.
      if (step.position && c.position != *step.position) {
        mismatch += std::string(mismatch.empty() ? "" : "; ") +
                    "expected position=" + std::to_string(*step.position) + ", actual " +
                    (c.position < 0 ? "not a progress bar" : std::to_string(c.position));
      }
      return mismatch.empty();
    });
    if (!ok) {
      throw StepFailed{mismatch + " (after " + Seconds(TimeoutOf(step)) + ")"};
    }
    Ok(DescribeControl(c));
  }

  void SetText(const Step& step) {
    const Control c = RequireControl(step);
    // The message is sent through the ANSI interface, so the UTF-8 of the scenario is converted to
    // the system code page first.
    const std::string ansi = Utf8ToAnsi(step.value);
    LRESULT r = 0;
    if (!SendWithLimit(c.hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ansi.c_str()), r) || !r) {
      throw StepFailed{"WM_SETTEXT to " + DescribeControl(c) + " failed"};
    }
    const std::string now = WindowText(c.hwnd);
    // Read back because success of the message does not prove the result: a length limit, a filter
    // in the program or a character missing from the code page would change the text.
    if (now != step.value) {
      throw StepFailed{"after WM_SETTEXT the text is " + Quote(now) + ", not " + Quote(step.value)};
    }
    Ok("text of control id=" + std::to_string(c.id) + " is now " + Quote(now));
  }

  void Check(const Step& step) {
    const bool want = step.verb == Verb::kCheck;
    Control c = RequireControl(step);
    if (c.kind != Kind::kCheckBox && c.kind != Kind::kRadio) {
      throw StepFailed{DescribeControl(c) + " is not a check box or radio button"};
    }
    if (!want && c.kind == Kind::kRadio) {
      throw StepFailed{"a radio button is cleared by checking another one"};
    }
    if (!c.enabled) {
      throw StepFailed{DescribeControl(c) + " is disabled"};
    }
    // A click toggles, so a control that is already as wanted must not get one.
    if ((c.check == BST_CHECKED) == want) {
      Ok("already " + std::string(want ? "checked" : "unchecked") + ": " + DescribeControl(c));
      return;
    }
    // A click (not BM_SETCHECK) so that the program sees BN_CLICKED and the
    // automatic styles update their group; a three-state box may need two.
    for (int clicks = 0; clicks < 2; ++clicks) {
      // Posted for the same reason as in Click: the handler may open a modal dialog.
      PostMessageA(c.hwnd, BM_CLICK, 0, 0);
      const bool done = Poll(step, [&] {
        LRESULT state = 0;
        SendWithLimit(c.hwnd, BM_GETCHECK, 0, 0, state);
        c.check = static_cast<int>(state);
        return c.check != BST_INDETERMINATE && (c.check == BST_CHECKED) == want;
      });
      if (done) {
        Ok("clicked: " + DescribeControl(c));
        return;
      }
      // A second click helps just out of the mixed state. In any other state the program did not
      // accept the first, and repeating it could undo a late effect.
      if (c.check != BST_INDETERMINATE) {
        break;
      }
    }
    throw StepFailed{"after BM_CLICK the state is still " + DescribeControl(c)};
  }

  void Click(const Step& step) {
    const Control c = RequireControl(step);
    if (!c.enabled) {
      throw StepFailed{DescribeControl(c) + " is disabled"};
    }
    // Posted, never sent: a click that opens a modal dialog would otherwise
    // block the robot until that dialog ends.
    if (step.via == Via::kBmClick) {
      // The button goes through its own press and release, so automatic styles change their state
      // and the parent is notified by the button.
      PostMessageA(c.hwnd, BM_CLICK, 0, 0);
      Ok("posted BM_CLICK to " + DescribeControl(c));
      return;
    }
    const HWND parent = GetParent(c.hwnd);
    // Goes straight to the parent with the id in the low word and the notification code in the
    // high word, as a button would send it. The button itself sees nothing. Like BM_CLICK above,
    // the step passes once the message is posted; a later step must wait for the effect.
    PostMessageA(parent, WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(c.hwnd));
    Ok("posted WM_COMMAND(BN_CLICKED) for " + DescribeControl(c));
  }

  void Select(const Step& step) {
    const Control c = RequireControl(step);
    const bool list = c.kind == Kind::kListBox;
    if (!list && c.kind != Kind::kComboBox) {
      throw StepFailed{DescribeControl(c) + " is not a list box or combo box"};
    }
    int index = -1;
    if (step.index) {
      index = *step.index;
    } else {
      // The test on index ends the search at the first item that fits.
      for (std::size_t i = 0; i < c.items.size() && index < 0; ++i) {
        if (TextMatches(step.item, c.items[i], false)) {
          index = static_cast<int>(i);
        }
      }
    }
    // Covers both a text that no item has and an index out of range; indexes count from 0.
    if (index < 0 || static_cast<std::size_t>(index) >= c.items.size()) {
      throw StepFailed{
          "no such item (" +
          (step.index ? "index=" + std::to_string(*step.index) : Describe("item", step.item)) +
          ") in " + DescribeControl(c)};
    }
    LRESULT r = 0;
    SendWithLimit(c.hwnd, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0, r);
    // Setting the selection by message sends no notification; the program
    // learns of it as if the user had picked the item.
    PostMessageA(GetParent(c.hwnd), WM_COMMAND,
                 MAKEWPARAM(c.id, list ? LBN_SELCHANGE : CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(c.hwnd));
    const Control now = ReadControl(c.hwnd);
    // The control is read again, since its own answer is the proof that the selection took effect.
    if (now.selection != index) {
      throw StepFailed{"after selecting item " + std::to_string(index) + ": " +
                       DescribeControl(now)};
    }
    if (step.doubleClick) {
      if (!list) {
        throw StepFailed{"double=yes needs a list box: " + DescribeControl(c)};
      }
      // Posted after the selection change, and posted messages keep their order, so the program
      // sees both in the order a real double click produces.
      PostMessageA(GetParent(c.hwnd), WM_COMMAND, MAKEWPARAM(c.id, LBN_DBLCLK),
                   reinterpret_cast<LPARAM>(c.hwnd));
      Ok("double-clicked item " + std::to_string(index) + ": " + DescribeControl(now));
      return;
    }
    Ok("selected item " + std::to_string(index) + ": " + DescribeControl(now));
  }

  // Presses a key in the control that has the focus in the current window's
  // thread (the window itself when none has).  Posted like the keyboard
  // does, so the program's message loop (and its dialog keyboard) sees it.
  void Key(const Step& step) {
    const HWND window = Current();
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is filled in.
    info.cbSize = sizeof info;
    HWND target = window;
    // Asks the thread that owns the window, because the focus belongs to that thread and GetFocus
    // would answer just for the robot's own.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) &&
        info.hwndFocus != nullptr) {
      target = info.hwndFocus;
    }
    if (step.key.compare(0, 4, "alt+") == 0) {
      // The character after "alt+". For "alt+n" the key messages carry the virtual key 'N', as
      // letter keys are numbered by their capitals, while WM_SYSCHAR carries 'n' itself.
      const char ch = step.key[4];
      const WPARAM vk = static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(ch)));
      // Bit 0 is a repeat count of 1 and bit 29 says that Alt is held: 0x20000001. Without bit 29
      // the message would not count as an Alt combination.
      const LPARAM altDown = 1 | (1 << 29);
      PostMessageA(target, WM_SYSKEYDOWN, vk, altDown);
      PostMessageA(target, WM_SYSCHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch)),
                   altDown);
      // Bits 30 and 31 mark a key that was down and is now released, as in a real key-up message.
      PostMessageA(target, WM_SYSKEYUP, vk, altDown | (3u << 30));
    } else {
      // A name other than "enter" and "esc" is taken as Tab.
      const WPARAM vk = step.key == "enter" ? VK_RETURN : step.key == "esc" ? VK_ESCAPE : VK_TAB;
      PostMessageA(target, WM_KEYDOWN, vk, 1);
      PostMessageA(target, WM_KEYUP, vk, 1 | (3u << 30));
    }
    Ok("pressed " + step.key + " in window " + HwndText(target));
  }

  void Close(const Step& step) {
    const HWND hwnd = Current();
    if (step.via == Via::kScClose) {
      // Takes the route of the close command in the system menu; default handling then turns it
      // into WM_CLOSE. In both branches the program may still refuse or ask, so the step does not
      // claim that the window closed, and current_ stays set.
      PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      Ok("posted WM_SYSCOMMAND(SC_CLOSE) to window " + HwndText(hwnd));
    } else {
      PostMessageA(hwnd, WM_CLOSE, 0, 0);
      Ok("posted WM_CLOSE to window " + HwndText(hwnd));
    }
  }

  // A command of the window's system menu, as if the user had chosen it.
  void SysCommand(const Step& step) {
    const HWND hwnd = Current();
    // step.id holds the command here, not a control id, and must be present.
    PostMessageA(hwnd, WM_SYSCOMMAND, *step.id, 0);
    Ok("posted WM_SYSCOMMAND(" + std::to_string(*step.id) + ") to window " + HwndText(hwnd));
  }

  void Move(const Step& step) {
    const HWND hwnd = Current();
    // Size, stacking order and activation stay as they are, so the two zeros for the size are
    // ignored. SWP_ASYNCWINDOWPOS hands the request to the window's thread without waiting, which
    // keeps a hung program from blocking the robot and is why the position is polled below.
    SetWindowPos(hwnd, nullptr, step.x, step.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    RECT r = {};
    if (!Poll(step, [&] {
          GetWindowRect(hwnd, &r);
          return r.left == step.x && r.top == step.y;
        })) {
      throw StepFailed{"the window stayed at " + std::to_string(r.left) + "," +
                       std::to_string(r.top)};
    }
    Ok("window " + HwndText(hwnd) + " moved to " + std::to_string(r.left) + "," +
       std::to_string(r.top));
  }

  void Screenshot(const Step& step) {
    const HWND hwnd = Current();
    std::string detail;
    // `detail` receives the reason on failure and the text for the transcript on success.
    if (!SaveScreenshot(hwnd, step.value, detail)) {
      throw StepFailed{"screenshot failed: " + detail};
    }
    Ok(detail);
  }

  void WaitExit(const Step& step) {
    const DWORD limit = static_cast<DWORD>(TimeoutOf(step) * 1000);
    // One wait on the process handle does the work of Poll. It covers the main program alone;
    // processes it started may still run and are left to TerminateAll.
    if (WaitForSingleObject(target_.process(), limit) != WAIT_OBJECT_0) {
      throw StepFailed{"timed out after " + Seconds(TimeoutOf(step)) +
                       ": the program is still running"};
    }
    DWORD code = 0;
    GetExitCodeProcess(target_.process(), &code);
    // Compared as unsigned 32-bit values, as Windows stores exit codes: -1 in a scenario matches
    // 4294967295.
    if (step.exitCode && static_cast<DWORD>(*step.exitCode) != code) {
      throw StepFailed{"expected exit code " + std::to_string(*step.exitCode) + ", actual " +
                       std::to_string(code)};
    }
    current_ = nullptr;
    Ok("the program exited with code " + std::to_string(code));
  }

  Transcript& t_;
  Target& target_;
  double defaultTimeout_;
  // Null until a wait-window passed. Use it through Current, which checks that the window still
  // exists.
  HWND current_ = nullptr;
};

// What the command line asked for. The strings are kept as the system passed them; Main converts
// them to UTF-8 for output.
struct Options {
  double timeout = 10;
  std::string transcript;
  std::string scenario;
  std::vector<std::string> program;
};

void Usage(const char* message) {
  std::fprintf(
      stderr,
      "qzrobot: %s\n"
      "usage: qzrobot [--timeout SECONDS] [--transcript FILE] SCENARIO PROGRAM [ARGS...]\n",
      message);
}

// Options are accepted just before the scenario, so those of the program under test are left
// alone. In "--timeout 5 a.txt p.exe --x" the loop stops at a.txt, and the program gets "--x". On
// failure the usage text has already been printed.
bool ParseOptions(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    const std::string arg = argv[i];
    // Ends the options, which allows a scenario file whose name begins with two dashes.
    if (arg == "--") {
      ++i;
      break;
    }
    // Each option takes a value, so this is tested once for all, before the name is looked at.
    if (i + 1 >= argc) {
      Usage(("missing value after " + arg).c_str());
      return false;
    }
    if (arg == "--timeout") {
      try {
        // Read by the scenario parser as a one-line scenario, so the option accepts exactly what a
        // timeout step does.
        const Scenario s = ParseScenario(std::string("timeout ") + argv[++i]);
        o.timeout = *s.steps.at(0).timeout;
      } catch (const ScenarioError&) {
        Usage("--timeout takes a number of seconds");
        return false;
      }
    } else if (arg == "--transcript") {
      o.transcript = argv[++i];
    } else {
      Usage(("unknown option " + arg).c_str());
      return false;
    }
  }
  if (argc - i < 2) {
    Usage("a scenario file and a program are needed");
    return false;
  }
  o.scenario = argv[i++];
  o.program.assign(argv + i, argv + argc);
  return true;
}

// Appends to `out`, unchanged byte for byte because the file is opened as binary.
bool ReadWholeFile(const std::string& path, std::string& out) {
  UniqueFile f(std::fopen(ToWindowsPath(path).c_str(), "rb"));
  if (f.get() == nullptr) {
    return false;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
    out.append(buffer, n);
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart, so a
  // partly read scenario is not run.
  return std::ferror(f.get()) == 0;
}

// Everything that can be wrong with the arguments or the scenario is checked before the program is
// started, so a mistake there leaves no process behind. Once the program has started, all paths
// lead through TerminateAll.
int Main(int argc, char** argv) {
  // UTF-8 bytes with LF line ends, whatever the console does.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);

  Options options;
  if (!ParseOptions(argc, argv, options)) {
    return kExitUsage;
  }
  Transcript t;
  if (!options.transcript.empty()) {
    // Created before the scenario is read, so that errors in the scenario are in the copy too.
    UniqueFile copy(std::fopen(ToWindowsPath(options.transcript).c_str(), "wb"));
    if (copy.get() == nullptr) {
      std::fprintf(stderr, "qzrobot: cannot create the transcript %s\n",
                   options.transcript.c_str());
      return kExitBroken;
    }
    t.OpenCopy(std::move(copy));
  }
  const std::string scenarioName = AnsiToUtf8(options.scenario);
  std::string text;
  if (!ReadWholeFile(options.scenario, text)) {
    t.Error("qzrobot: cannot read the scenario " + scenarioName);
    return kExitUsage;
  }
  Scenario scenario;
  try {
    scenario = ParseScenario(text);
  } catch (const ScenarioError& e) {
    t.Error("qzrobot: " + scenarioName + ": " + e.what());
    return kExitUsage;
  }

  t.Line("qzrobot: scenario " + scenarioName + " (" + std::to_string(scenario.steps.size()) +
         " steps)");
  Target target;
  std::string error;
  if (!target.Start(options.program, error)) {
    t.Error("qzrobot: cannot start " + AnsiToUtf8(options.program[0]) + ": " + error);
    return kExitBroken;
  }
  t.Line("qzrobot: started " + AnsiToUtf8(target.commandLine()) + " (process " +
         std::to_string(target.pid()) + ")");

  Robot robot(t, target, options.timeout);
  int result = kExitPassed;
  // Stops at the first failure, since later steps build on the state the failed one should have
  // reached.
  for (const Step& step : scenario.steps) {
    t.Line("line " + std::to_string(step.line) + ": " + step.source);
    try {
      robot.Run(step);
    } catch (const StepFailed& failure) {
      // Before the FAIL line, so that stderr has the failed step, the reason and the windows.
      t.MirrorToStderr();
      t.Line("FAIL at line " + std::to_string(step.line) + ": " + step.source);
      t.Line("  " + failure.message);
      t.Line("  the program shows:");
      // Must come before TerminateAll, which makes the windows disappear.
      robot.DumpEverything();
      result = kExitFailed;
      break;
    }
  }
  // Done after a pass as well, so that no process is carried over into the next test. Leftovers
  // are reported but do not change the result.
  for (const auto& done : target.TerminateAll()) {
    t.Line("qzrobot: still running at the end: " + done);
  }
  t.Line(result == kExitPassed ? "qzrobot: PASS" : "qzrobot: FAIL");
  return result;
}

}  // namespace
}  // namespace qz::robot

int main(int argc, char** argv) {
  return qz::robot::Main(argc, argv);
}
