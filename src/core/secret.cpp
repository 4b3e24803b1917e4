#include "core/secret.h"

#include <QByteArray>

#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace sorvanti {

void wipe(void* data, std::size_t size) noexcept
{
    if (data && size)
        explicit_bzero(data, size);
}

void wipe(QString& text) noexcept
{
    // Only a buffer of our own is wiped: a shared one belongs to other copies too.
    if (!text.isEmpty() && !text.isDetached())
        text = QString();
    if (!text.isEmpty())
        wipe(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(QByteArray& bytes) noexcept
{
    if (!bytes.isEmpty() && !bytes.isDetached())
        bytes = QByteArray();
    if (!bytes.isEmpty())
        wipe(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

Secret Secret::fromUtf8(QByteArrayView bytes)
{
    Secret secret;
    if (bytes.isEmpty())
        return secret;
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t mapped = (std::size_t(bytes.size()) + page - 1) / page * page;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Neither swapped out nor written into a core file; a refusal (a low
    // RLIMIT_MEMLOCK) still leaves the dump exclusion in place.
    ::madvise(p, mapped, MADV_DONTDUMP);
    secret.m_locked = ::mlock(p, mapped) == 0;
    secret.m_data = static_cast<char*>(p);
    secret.m_mapped = mapped;
    secret.m_size = std::size_t(bytes.size());
    std::memcpy(secret.m_data, bytes.data(), secret.m_size);
    return secret;
}

Secret Secret::take(QString& text)
{
    QByteArray utf8 = text.toUtf8();
    Secret secret = fromUtf8(utf8);
    wipe(utf8);
    wipe(text);
    return secret;
}

Secret::~Secret()
{
    release();
}

Secret::Secret(Secret&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapped(std::exchange(other.m_mapped, 0))
    , m_locked(std::exchange(other.m_locked, false))
{
}

Secret& Secret::operator=(Secret&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
        m_locked = std::exchange(other.m_locked, false);
    }
    return *this;
}

void Secret::release() noexcept
{
    if (!m_data)
        return;
    wipe(m_data, m_mapped);
    if (m_locked)
        ::munlock(m_data, m_mapped);
    ::munmap(m_data, m_mapped);
    m_data = nullptr;
    m_size = m_mapped = 0;
    m_locked = false;
}

} // namespace sorvanti
