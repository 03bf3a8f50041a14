// Global memory blocks: a small header before the bytes. The handle is the bytes'
// address, so code that treats a fixed block's handle as its pointer works too.
#include "platform/win32/win32_clipboard.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

struct alignas(16) Header {
  SIZE_T size;
  int locks;
};

std::mutex g_blocks_lock;
// Live blocks, so that a stale or foreign handle is refused instead of freed twice.
std::unordered_set<void*> g_blocks;

Header* header_of(HGLOBAL block) {
  if (!block) return nullptr;
  std::lock_guard lock(g_blocks_lock);
  if (!g_blocks.count(block)) return nullptr;
  return reinterpret_cast<Header*>(static_cast<char*>(block) - sizeof(Header));
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  // Always zeroed: cheap, and GMEM_ZEROINIT is what callers want anyway.
  auto* header = static_cast<Header*>(std::calloc(1, sizeof(Header) + (bytes ? bytes : 1)));
  if (!header) return nullptr;
  header->size = bytes;
  void* block = reinterpret_cast<char*>(header) + sizeof(Header);
  std::lock_guard lock(g_blocks_lock);
  g_blocks.insert(block);
  return block;
}

LPVOID GlobalLock(HGLOBAL block) {
  Header* header = header_of(block);
  if (!header) return nullptr;
  ++header->locks;
  return block;
}

BOOL GlobalUnlock(HGLOBAL block) {
  Header* header = header_of(block);
  if (!header || header->locks == 0) return FALSE;
  return --header->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL block) {
  Header* header = header_of(block);
  return header ? header->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (!block) return nullptr;
  {
    std::lock_guard lock(g_blocks_lock);
    if (!g_blocks.erase(block)) return block;
  }
  std::free(static_cast<char*>(block) - sizeof(Header));
  return nullptr;
}
