#pragma once

// Client failures turned into the program's SqlError: the one place that
// reads a client status.

#include "core/exceptions.h"
#include "firebird/api.h"

#include <QString>

#include <exception>

namespace sorvanti::firebird {

/// The error a client status describes: the client's whole message (UTF-8
/// when it is valid UTF-8, WIN1252 otherwise, without trailing blanks and
/// full stops), its ISC codes, SQLSTATE and whether the link is gone.
SqlError translate(api::IStatus* status);
inline SqlError translate(const api::FbException& error)
{
    return translate(error.getStatus());
}
/// Throws translate(error).
[[noreturn]] void rethrow(const api::FbException& error);

/// Whether an ISC code says that the link to the database is gone.
bool isConnectionLossCode(long code) noexcept;

/// Removes blanks, line breaks and full stops from the end of a message.
QString trimMessageEnd(QString message);
/// Text of a client message: UTF-8 when valid, WIN1252 otherwise.
QString clientText(QByteArrayView bytes);

} // namespace sorvanti::firebird
