#pragma once

#include <QString>

#include <exception>

namespace sorvanti::payments {

/// The error a search failed with, for the error box: when the embedded
/// engine was refused the database file because another program (a server,
/// another engine) has it open, the same error with "O arquivo do banco de
/// dados está aberto em outro programa." before the client's text; any
/// other error as it is.
std::exception_ptr withFileInUseNote(const std::exception_ptr& error);

/// "O arquivo do banco de dados está aberto em outro programa." when error
/// is that refusal, else empty.
QString fileInUseNote(const std::exception_ptr& error);

} // namespace sorvanti::payments
