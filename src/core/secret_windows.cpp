#include "core/secret.h"
#include "core/secretpages_p.h"

#include <new>

#include <windows.h>

namespace sorvanti {

void wipe(void* data, std::size_t size) noexcept
{
    if (data && size)
        SecureZeroMemory(data, size);
}

std::size_t detail::secretPageSize() noexcept
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// Windows has no core-file or fork counterpart to leave the pages out of; a
// locked page stays out of the page file.
void* detail::mapSecretPages(std::size_t size, bool& locked)
{
    void* p = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!p)
        throw std::bad_alloc();
    locked = VirtualLock(p, size) != 0;
    return p;
}

void detail::unmapSecretPages(void* pages, std::size_t size, bool locked) noexcept
{
    if (locked)
        VirtualUnlock(pages, size);
    VirtualFree(pages, 0, MEM_RELEASE);
}

// MinGW's C library has no quick_exit, and nothing here calls it.
void detail::onQuickExit(void (*)()) noexcept
{
}

} // namespace sorvanti
