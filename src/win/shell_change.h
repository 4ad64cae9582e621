// Telling the shell that files or folders changed, so its open windows show
// the new state.
#pragma once

namespace qz {

// SHChangeNotify with paths (SHCNF_PATHA is added to `flags`).  The shell of
// Windows NT 3.51 has no such function and shows no such windows: the call
// then does nothing.
void NotifyShellChange(long event, unsigned flags, const char* path1, const char* path2 = nullptr);

}  // namespace qz
