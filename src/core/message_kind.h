// The kinds of the program's question and error boxes.
#pragma once

namespace qz {

// Chooses the icon added to the caller's flags and the default caption.
enum TMessageKind : unsigned char { mkInfo = 0, mkQuestion = 1, mkError = 2, mkFatal = 3 };

}  // namespace qz
