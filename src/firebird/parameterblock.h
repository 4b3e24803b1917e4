#pragma once

// The parameter block of a login, the one place that writes the password for
// the client.

#include "core/secret.h"
#include "firebird/attachment.h"

namespace sorvanti::firebird {

enum class LoginPurpose { Attach, Create };

/// Every item the options name (the database's own settings too, for
/// Create), the password last, written straight into a secret's pages, so
/// that no buffer of the client's block builder ever holds it. The block
/// names the one provider for the database's kind; for DatabaseKind::Nothing
/// there is no block: DatabaseError. Throws FbException.
Secret parameterBlock(const AttachOptions& options, LoginPurpose purpose);

} // namespace sorvanti::firebird
