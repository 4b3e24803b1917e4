#pragma once

#include <QStringList>

namespace sorvanti::payments {

/// The two tables the payments query reads, as the demo, benchmark and test
/// databases create them. Keys are optional so that a test can store a
/// payment without a number.
inline QStringList paymentSchema(bool withKeys = true)
{
    if (withKeys) {
        return {
            QStringLiteral("CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(30))"),
            QStringLiteral("CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER NOT NULL PRIMARY KEY,"
                           " ID_CLIENTE INTEGER NOT NULL, DATA DATE, VALOR NUMERIC(15,2))"),
            QStringLiteral("CREATE INDEX PAGAMENTOS_CLIENTE ON PAGAMENTOS (ID_CLIENTE)"),
        };
    }
    return {
        QStringLiteral("CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))"),
        QStringLiteral("CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER NOT NULL,"
                       " DATA DATE, VALOR NUMERIC(15,2))"),
    };
}

} // namespace sorvanti::payments
