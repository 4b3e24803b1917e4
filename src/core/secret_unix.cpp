#include "core/secret.h"
#include "core/secretpages_p.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace sorvanti {

void wipe(void* data, std::size_t size) noexcept
{
    if (data && size)
        explicit_bzero(data, size);
}

std::size_t detail::secretPageSize() noexcept
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? std::size_t(size) : 4096;
}

void* detail::mapSecretPages(std::size_t size, bool& locked)
{
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Neither swapped out nor written into a core file; a refusal (a low
    // RLIMIT_MEMLOCK) still leaves the dump exclusion in place.
    ::madvise(p, size, MADV_DONTDUMP);
#ifdef MADV_WIPEONFORK
    // A forked child (a helper process before its exec) sees zeros here.
    ::madvise(p, size, MADV_WIPEONFORK);
#endif
    locked = ::mlock(p, size) == 0;
    return p;
}

void detail::unmapSecretPages(void* pages, std::size_t size, bool locked) noexcept
{
    if (locked)
        ::munlock(pages, size);
    ::munmap(pages, size);
}

void detail::onQuickExit(void (*handler)()) noexcept
{
    std::at_quick_exit(handler);
}

} // namespace sorvanti
