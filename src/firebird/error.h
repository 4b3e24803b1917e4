#pragma once

// Client failures turned into the program's SqlError: the one place that
// reads a client status.

#include "core/exceptions.h"
#include "firebird/api.h"

#include <QString>

namespace sorvanti::firebird {

/// The error a client status describes: the client's whole message (UTF-8
/// when it is valid UTF-8, WIN1252 otherwise, without trailing blanks and
/// full stops), its ISC codes, SQLSTATE and whether the link is gone.
SqlError translate(api::IStatus* status);
inline SqlError translate(const api::FbException& error)
{
    return translate(error.getStatus());
}

} // namespace sorvanti::firebird
