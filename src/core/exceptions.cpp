/*
 * Implements the program's error type and the helpers that turn an exception_ptr of unknown kind
 * into text for the user. Those that take such a pointer rethrow it inside their own try block,
 * because only a handler can tell the type behind it. errorBoxText follows the wrapped causes
 * inwards, words the result through exceptionMessage and finishes it with withFullStop.
 */
#include "exceptions.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace sorvanti {

// The program raises only the declared error classes, which say where they
// were made; a plain one has no place to show.
Exception::Exception(QString message, std::exception_ptr inner)
    : Exception(std::move(message), std::move(inner), nullptr)
{
}

Exception::Exception(QString message, std::exception_ptr inner, const void* address)
    : m_message(std::move(message))
    , m_inner(std::move(inner))
    , m_address(address)
{
}

// Made in one place, the translation of a client status, and caught before
// it could reach the start-up failure box: it keeps no address.
SqlError::SqlError(QString message, std::vector<long> codes, QString sqlState, bool connectionLost)
    : DatabaseError(std::move(message), std::exception_ptr(), nullptr)
    , m_codes(std::move(codes))
    , m_sqlState(std::move(sqlState))
    , m_connectionLost(connectionLost)
{
}

bool SqlError::hasCode(long code) const noexcept
{
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
}

const char* Exception::what() const noexcept
{
    // The UTF-8 form is built on first use and kept in the object, so the returned pointer stays
    // valid as long as the exception does.
    if (m_what.isEmpty())
        m_what = m_message.toUtf8();
    return m_what.constData();
}

QString exceptionMessage(const std::exception_ptr& error)
{
    // Rethrowing a null pointer is undefined, so no error gives an empty text.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString exceptionClassName(const std::exception_ptr& error)
{
    if (!error)
        return {};
    const char* type = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return QString::fromLatin1(e.className());
    } catch (const std::exception& e) {
        type = typeid(e).name();
    } catch (...) {
        // Only inside a handler is there a current exception to ask for its type.
        type = abi::__cxa_current_exception_type()->name();
    }
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type, nullptr, nullptr, &status),
                                                           std::free);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type);
    // Drops the namespaces: std::bad_alloc becomes bad_alloc. With no colon, lastIndexOf gives -1
    // and mid(0) keeps the whole name.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

QString withFullStop(const QString& text)
{
    // Letters and digits lie above '.', so "Disk full" gains a full stop; '!' and ')' lie below it
    // and are left as they are.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + QLatin1Char('.');
    return text;
}

QString errorBoxText(const std::exception_ptr& error)
{
    if (!error)
        return {};
    std::exception_ptr innermost = error;
    for (;;) {
        std::exception_ptr next;
        try {
            std::rethrow_exception(innermost);
        } catch (const Exception& e) {
            next = e.inner();
        } catch (...) {
        }
        if (!next)
            break;
        innermost = next;
    }
    QString text = exceptionMessage(innermost);
    // An empty cause would leave the box blank, so the outermost message stands in.
    if (text.isEmpty())
        text = exceptionMessage(error);
    return withFullStop(text);
}

// Looks at the outermost error only: a SilentAbort wrapped in another error gives false.
bool isAbort(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace sorvanti
