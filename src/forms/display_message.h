// The question and error boxes of the program's dialogs.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

#include "core/c_text.h"
#include "core/format_text.h"
#include "core/message_kind.h"

namespace qz {

// String-table identifiers of the default captions.
inline constexpr UINT kResInformation = 65407;
inline constexpr UINT kResConfirm = 65376;
inline constexpr UINT kResError = 65406;
inline constexpr UINT kResWarning = 65405;

// A string of the program's string table; empty when it cannot be loaded.
std::string LoadResourceString(UINT id);

// Shows a message box through the application's message-box service.  While
// it is up every enabled form of the application is disabled and every
// visible stay-on-top form lowered below it; afterwards exactly those are
// enabled and raised again and the focus returns to the control that had it.
// An empty caption selects the kind's default caption.  Returns the button
// pressed (IDOK .. IDNO).
int DisplayMessage(CText text, CText caption, TMessageKind kind, UINT flags);

// DisplayMessage with the text FormatText(format, args).
int DisplayMessageFmt(std::string_view format, std::initializer_list<FormatArg> args, CText caption,
                      TMessageKind kind, UINT flags);

// The one question whether to leave setup; true when the user answers Yes.
bool ConfirmExitSetup();

}  // namespace qz
