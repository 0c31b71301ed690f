#include "tools/vdhost/checked_heap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// The module's procedures run on vdhost's main thread, but the threads the
// module starts allocate and free too.
struct Blocks {
  std::mutex lock;
  std::unordered_set<void*> live;
  std::unordered_set<void*> freed;  // freed since they were last handed out
  std::size_t doubleFrees = 0;
};

Blocks& blocks() {
  static Blocks* record = new Blocks;  // never destroyed: a module may free at unload
  return *record;
}

using MallocFunction = void*(__cdecl*)(std::size_t);
using CallocFunction = void*(__cdecl*)(std::size_t, std::size_t);
using ReallocFunction = void*(__cdecl*)(void*, std::size_t);
using StrdupFunction = char*(__cdecl*)(const char*);
using FreeFunction = void(__cdecl*)(void*);

// The C library's own functions, taken from the first module's table.
MallocFunction realMalloc = nullptr;
CallocFunction realCalloc = nullptr;
ReallocFunction realRealloc = nullptr;
StrdupFunction realStrdup = nullptr;
FreeFunction realFree = nullptr;

// The two changes of the record, with its lock held.
void* handedOut(Blocks& record, void* block) {
  if (block == nullptr) return block;
  record.live.insert(block);
  record.freed.erase(block);
  return block;
}

// False for a block that is free already: counted, and kept from the heap.
bool takeBack(Blocks& record, void* block) {
  if (record.freed.count(block) != 0) {
    ++record.doubleFrees;
    return false;
  }
  record.live.erase(block);
  record.freed.insert(block);
  return true;
}

// A block from the heap is no other thread's until it is handed out.
void* handedOut(void* block) {
  Blocks& record = blocks();
  const std::lock_guard<std::mutex> guard(record.lock);
  return handedOut(record, block);
}

void* __cdecl checkedMalloc(std::size_t bytes) { return handedOut(realMalloc(bytes)); }

void* __cdecl checkedCalloc(std::size_t count, std::size_t bytes) {
  return handedOut(realCalloc(count, bytes));
}

char* __cdecl checkedStrdup(const char* text) {
  return static_cast<char*>(handedOut(realStrdup(text)));
}

// The block counts as free before the heap may hand it to another thread.
void __cdecl checkedFree(void* block) {
  if (block == nullptr) return;
  Blocks& record = blocks();
  bool taken = false;
  {
    const std::lock_guard<std::mutex> guard(record.lock);
    taken = takeBack(record, block);
  }
  if (taken) realFree(block);
}

// Under the lock throughout: the heap may hand the old block to another
// thread as soon as it has moved.
void* __cdecl checkedRealloc(void* block, std::size_t bytes) {
  if (block == nullptr) return checkedMalloc(bytes);
  Blocks& record = blocks();
  const std::lock_guard<std::mutex> guard(record.lock);
  if (record.freed.count(block) != 0) {
    ++record.doubleFrees;
    return nullptr;
  }
  void* moved = realRealloc(block, bytes);
  // A failed realloc keeps the block, one of size 0 frees it.
  if (moved == nullptr && bytes != 0) return nullptr;
  takeBack(record, block);
  return handedOut(record, moved);
}

struct Route {
  const char* name;
  void* checked;
  void** real;
};

const Route routes[] = {
    {"malloc", reinterpret_cast<void*>(checkedMalloc), reinterpret_cast<void**>(&realMalloc)},
    {"calloc", reinterpret_cast<void*>(checkedCalloc), reinterpret_cast<void**>(&realCalloc)},
    {"realloc", reinterpret_cast<void*>(checkedRealloc), reinterpret_cast<void**>(&realRealloc)},
    {"_strdup", reinterpret_cast<void*>(checkedStrdup), reinterpret_cast<void**>(&realStrdup)},
    {"free", reinterpret_cast<void*>(checkedFree), reinterpret_cast<void**>(&realFree)},
};

template <class T>
T* at(BYTE* base, DWORD offset) {
  return reinterpret_cast<T*>(base + offset);
}

bool reroute(ULONG_PTR& slot, const Route& route) {
  DWORD protection = 0;
  if (!VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &protection)) return false;
  if (*route.real == nullptr) *route.real = reinterpret_cast<void*>(slot);
  slot = reinterpret_cast<ULONG_PTR>(route.checked);
  VirtualProtect(&slot, sizeof slot, protection, &protection);
  return true;
}

int rerouteLibrary(BYTE* base, const IMAGE_IMPORT_DESCRIPTOR& library) {
  if (library.OriginalFirstThunk == 0) return 0;  // no names left to go by
  auto* names = at<IMAGE_THUNK_DATA>(base, library.OriginalFirstThunk);
  auto* slots = at<IMAGE_THUNK_DATA>(base, library.FirstThunk);
  int routed = 0;
  for (; names->u1.AddressOfData != 0; ++names, ++slots) {
    if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
    const char* name = at<IMAGE_IMPORT_BY_NAME>(base, names->u1.AddressOfData)->Name;
    for (const Route& route : routes) {
      if (std::strcmp(name, route.name) == 0 && reroute(slots->u1.Function, route)) ++routed;
    }
  }
  return routed;
}

}  // namespace

int watchModuleHeap(HMODULE module) {
  // The module's start-up has run unwatched and may have been handed blocks
  // that an earlier module freed: those addresses are no longer free.
  {
    const std::lock_guard<std::mutex> guard(blocks().lock);
    blocks().freed.clear();
  }
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* headers =
      at<IMAGE_NT_HEADERS>(base, reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return 0;
  int routed = 0;
  for (auto* library = at<IMAGE_IMPORT_DESCRIPTOR>(base, imports.VirtualAddress);
       library->Name != 0; ++library) {
    if (lstrcmpiA(at<char>(base, library->Name), "msvcrt.dll") == 0) {
      routed += rerouteLibrary(base, *library);
    }
  }
  return routed;
}

HeapWatch moduleHeapWatch() {
  Blocks& record = blocks();
  const std::lock_guard<std::mutex> guard(record.lock);
  return {record.live.size(), record.doubleFrees};
}
