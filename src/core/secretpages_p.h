#pragma once

#include <cstddef>

// The pages a Secret keeps its bytes in, from each platform's file.
namespace sorvanti::detail {

std::size_t secretPageSize() noexcept;

/// Fresh zeroed pages of size bytes (a multiple of the page size), kept out
/// of swap where the system allows it (locked says whether it did), and out
/// of core files and forked children where it can. Throws std::bad_alloc.
void* mapSecretPages(std::size_t size, bool& locked);

void unmapSecretPages(void* pages, std::size_t size, bool locked) noexcept;

/// Runs handler on quick_exit() too, where the C library has it.
void onQuickExit(void (*handler)()) noexcept;

} // namespace sorvanti::detail
