#pragma once

#include <QString>

#include <exception>
#include <utility>
#include <vector>

namespace sorvanti {

/// Base of every failure the program raises. Carries a user-facing message,
/// an optional wrapped cause and, for the classes declared below with
/// SORVANTI_DECLARE_EXCEPTION, the code address where it was made, which the
/// start-up failure box shows.
class Exception : public std::exception
{
public:
    explicit Exception(QString message, std::exception_ptr inner = {});

    const QString& message() const noexcept { return m_message; }
    const std::exception_ptr& inner() const noexcept { return m_inner; }
    /// Null for a plain Exception and an SqlError.
    const void* address() const noexcept { return m_address; }

    /// Name of the most derived class, as shown in the start-up failure box.
    virtual const char* className() const noexcept { return "Exception"; }

    const char* what() const noexcept override;

protected:
    /// For the constructors of derived classes, which capture the address
    /// themselves: a base constructor would see the derived one's code.
    Exception(QString message, std::exception_ptr inner, const void* address);

private:
    QString m_message;
    std::exception_ptr m_inner;
    const void* m_address = nullptr;
    mutable QByteArray m_what;
};

/// The address of the code that called the function this is used in; in a
/// constructor marked noinline, the place where the error is made.
#define SORVANTI_CALLER_ADDRESS() (__builtin_extract_return_addr(__builtin_return_address(0)))

/// Declares an error class, with the name the start-up failure box gives it
/// (the one the program's users have always read there). Its public
/// constructor is not inlined so that each error knows where it was made, also
/// in builds without optimisation.
#define SORVANTI_DECLARE_EXCEPTION(Name, Base, ShownName)                                       \
    class Name : public Base                                                                    \
    {                                                                                           \
    public:                                                                                     \
        __attribute__((noinline)) explicit Name(QString message, std::exception_ptr inner = {}) \
            : Base(std::move(message), std::move(inner), SORVANTI_CALLER_ADDRESS())             \
        {                                                                                       \
        }                                                                                       \
        const char* className() const noexcept override { return ShownName; }                   \
                                                                                                \
    protected:                                                                                  \
        Name(QString message, std::exception_ptr inner, const void* address)                    \
            : Base(std::move(message), std::move(inner), address)                               \
        {                                                                                       \
        }                                                                                       \
    };

/// Silent abort: reaches the error box but shows nothing.
SORVANTI_DECLARE_EXCEPTION(SilentAbort, Exception, "EAbort")
/// Data set and field failures ("Field 'X' must have a value", ...).
SORVANTI_DECLARE_EXCEPTION(DatabaseError, Exception, "EDatabaseError")
/// A text that cannot be turned into a field's value.
SORVANTI_DECLARE_EXCEPTION(ConversionError, Exception, "EConvertError")
/// A failure while the main window's definition is applied.
SORVANTI_DECLARE_EXCEPTION(ReadError, Exception, "EReadError")

/// A failure reported by the database client or server, worded as the server
/// worded it. The Firebird layer makes these from a client status.
class SqlError : public DatabaseError
{
public:
    SqlError(QString message, std::vector<long> codes, QString sqlState, bool connectionLost);

    const char* className() const noexcept override { return "ESQLError"; }

    /// The ISC error codes of the status vector, outermost first.
    const std::vector<long>& codes() const noexcept { return m_codes; }
    long primaryCode() const noexcept { return m_codes.empty() ? 0 : m_codes.front(); }
    const QString& sqlState() const noexcept { return m_sqlState; }
    bool hasCode(long code) const noexcept;
    /// The error says that the link to the database is gone (network
    /// failure, server shut down, connection lost or cancelled by abort).
    bool isConnectionLoss() const noexcept { return m_connectionLost; }

private:
    std::vector<long> m_codes;
    QString m_sqlState;
    bool m_connectionLost = false;
};

/// Message of any exception object: ours, a std::exception or something else.
QString exceptionMessage(const std::exception_ptr& error);

/// Class name of any exception object, for the start-up failure box.
QString exceptionClassName(const std::exception_ptr& error);

/// The message to show for an error: the innermost wrapped message unless
/// that one is empty, with "." appended when it ends in a character above ".".
QString errorBoxText(const std::exception_ptr& error);

/// "." appended to a non-empty text whose last character's code is above '.'.
QString withFullStop(const QString& text);

bool isAbort(const std::exception_ptr& error);

} // namespace sorvanti
