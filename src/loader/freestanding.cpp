// The routines the compiler calls by name for copies and zeroed objects,
// which a program with a C runtime takes from it.  The loader has none
// (main.cpp); these are built without the optimisation that would turn
// their own loops back into calls of themselves.
#include <cstddef>

extern "C" {

void* memset(void* dest, int value, std::size_t count);
void* memcpy(void* dest, const void* src, std::size_t count);

void* memset(void* dest, int value, std::size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  while (count-- > 0) {
    *d++ = static_cast<unsigned char>(value);
  }
  return dest;
}

void* memcpy(void* dest, const void* src, std::size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  while (count-- > 0) {
    *d++ = *s++;
  }
  return dest;
}

}  // extern "C"
