#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <initializer_list>

namespace sorvanti {

namespace detail {
struct SecretRecord;
}

/// A secret (a password) held in one place: its own pages, locked in memory
/// where the system allows it, left out of core dumps and zero in a forked
/// child (on Unix), wiped when it goes.
/// Holds UTF-8 bytes. Move-only; copies are what it exists to prevent.
class Secret final
{
public:
    Secret() noexcept = default;
    /// Takes the text's characters and wipes the text it was given.
    static Secret take(QString& text);
    static Secret fromUtf8(QByteArrayView bytes);
    /// The parts one after the other, written straight into the secret's
    /// pages: for a block that carries the secret among other bytes.
    static Secret concat(std::initializer_list<QByteArrayView> parts);
    ~Secret();
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    bool isEmpty() const noexcept { return m_size == 0; }
    std::size_t size() const noexcept { return m_size; }
    /// The bytes, valid while this object lives and is not moved from.
    QByteArrayView utf8() const noexcept { return {m_data, qsizetype(m_size)}; }

    /// Whether the pages could be locked (false where the system refuses).
    bool locked() const noexcept { return m_locked; }

private:
    void release() noexcept;

    char* m_data = nullptr;
    detail::SecretRecord* m_record = nullptr; // at the end of the same pages
    std::size_t m_size = 0;
    std::size_t m_mapped = 0;
    bool m_locked = false;
};

/// Overwrites the bytes of every secret alive, which then read as zeros.
/// For the last moments of the process: runs on exit() and quick_exit() by
/// itself; call it before _exit(), which runs no handler. Safe from any thread.
void wipeAllSecrets() noexcept;

/// Overwrites a buffer in a way the compiler may not drop.
void wipe(void* data, std::size_t size) noexcept;
/// Overwrites the whole buffer of the text (spare room included) when the
/// text is its only owner, then leaves the text null. A buffer other copies
/// share is left to them.
void wipe(QString& text) noexcept;
void wipe(QByteArray& bytes) noexcept;

} // namespace sorvanti
