#include "core/secret.h"

#include "core/secretpages_p.h"

#include <QByteArray>
#include <QScopeGuard>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace sorvanti {

namespace {

// The whole allocation, not just [begin, end): in-place edits (truncate,
// chop, an rvalue trimmed()) leave characters behind the end, and a removal
// at the front leaves them before the start. A buffer shared with other
// copies, or not owned (raw data), is only let go.
template <typename Container>
void wipeAllocation(Container& container) noexcept
{
    auto& d = container.data_ptr();
    using Unit = std::remove_pointer_t<decltype(d.data())>;
    if (d.isMutable() && !d.isShared()) {
        Unit* const start = d.data() - d.freeSpaceAtBegin();
        wipe(start, std::size_t(d.allocatedCapacity()) * sizeof(Unit));
    }
    container = Container();
}

} // namespace

void wipe(QString& text) noexcept
{
    wipeAllocation(text);
}

void wipe(QByteArray& bytes) noexcept
{
    wipeAllocation(bytes);
}

// Every live secret's pages, so that an exit that skips destructors still
// wipes them. The record sits at the end of the pages it describes: moving a
// Secret moves no record, and the bytes start on a page boundary.
struct detail::SecretRecord
{
    SecretRecord* previous;
    SecretRecord* next;
    char* data;
    std::size_t size;
};

namespace {

std::mutex g_recordsMutex;
detail::SecretRecord* g_records = nullptr;

} // namespace

void wipeAllSecrets() noexcept
{
    const std::lock_guard lock(g_recordsMutex);
    for (detail::SecretRecord* r = g_records; r; r = r->next)
        wipe(r->data, r->size);
}

Secret Secret::fromUtf8(QByteArrayView bytes)
{
    return concat({bytes});
}

Secret Secret::concat(std::initializer_list<QByteArrayView> parts)
{
    Secret secret;
    std::size_t size = 0;
    for (QByteArrayView part : parts)
        size += std::size_t(part.size());
    if (size == 0)
        return secret;
    // exit() and quick_exit() skip the destructors of objects on the stack.
    static const bool exitHooks = (std::atexit(wipeAllSecrets), detail::onQuickExit(wipeAllSecrets), true);
    (void)exitHooks;

    const std::size_t page = detail::secretPageSize();
    const std::size_t align = alignof(detail::SecretRecord);
    const std::size_t recordAt = (size + align - 1) / align * align;
    const std::size_t mapped = (recordAt + sizeof(detail::SecretRecord) + page - 1) / page * page;
    void* p = detail::mapSecretPages(mapped, secret.m_locked);
    secret.m_data = static_cast<char*>(p);
    secret.m_mapped = mapped;
    secret.m_size = size;
    char* out = secret.m_data;
    for (QByteArrayView part : parts) {
        if (!part.isEmpty())
            std::memcpy(out, part.data(), std::size_t(part.size()));
        out += part.size();
    }
    auto* record = new (secret.m_data + recordAt) detail::SecretRecord{nullptr, nullptr, secret.m_data, size};
    {
        const std::lock_guard lock(g_recordsMutex);
        record->next = g_records;
        if (g_records)
            g_records->previous = record;
        g_records = record;
    }
    secret.m_record = record;
    return secret;
}

Secret Secret::take(QString& text)
{
    QByteArray utf8 = text.toUtf8();
    // Both copies go even when the mapping fails.
    const auto wipeCopies = qScopeGuard([&] {
        wipe(utf8);
        wipe(text);
    });
    return fromUtf8(utf8);
}

Secret::~Secret()
{
    release();
}

Secret::Secret(Secret&& other) noexcept
{
    *this = std::move(other);
}

Secret& Secret::operator=(Secret&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_record = std::exchange(other.m_record, nullptr);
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
    {
        const std::lock_guard lock(g_recordsMutex);
        if (m_record->previous)
            m_record->previous->next = m_record->next;
        else
            g_records = m_record->next;
        if (m_record->next)
            m_record->next->previous = m_record->previous;
    }
    m_record = nullptr;
    wipe(m_data, m_mapped);
    detail::unmapSecretPages(m_data, m_mapped, m_locked);
    m_data = nullptr;
    m_size = m_mapped = 0;
    m_locked = false;
}

} // namespace sorvanti
