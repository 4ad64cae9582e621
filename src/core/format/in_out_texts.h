// Texts of input/output failures that every program words alike.
// Header-only and freestanding: the loader, which runs with no C runtime,
// uses them too.
#pragma once

namespace qz {

// A read that ends before the bytes it needs.
inline constexpr char kReadBeyondEndText[] = "Read beyond end of file";

}  // namespace qz
