#pragma once

#include <QStringList>

namespace sorvanti::payments {

/// The two tables the payments query reads, as the demo, benchmark and test
/// databases create them.
inline QStringList paymentSchema()
{
    return {
        QStringLiteral("CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(30))"),
        QStringLiteral("CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER NOT NULL PRIMARY KEY,"
                       " ID_CLIENTE INTEGER NOT NULL, DATA DATE, VALOR NUMERIC(15,2))"),
        QStringLiteral("CREATE INDEX PAGAMENTOS_CLIENTE ON PAGAMENTOS (ID_CLIENTE)"),
    };
}

} // namespace sorvanti::payments
