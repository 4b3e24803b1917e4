#pragma once

#include "support/testdatabase.h"

namespace sorvanti::test {

/// A thousand clients "CLIENTE NÚMERO i" and count payments spread over
/// them, made by the server itself, quickly: enough rows for a search that
/// runs long enough to be watched, stopped or broken in the middle.
inline void manyPayments(TestDatabase& db, int count)
{
    db.exec(QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN"
                "  WHILE (I < 1000) DO BEGIN INSERT INTO CLIENTES VALUES (:I, 'CLIENTE NÚMERO ' || :I); I = I + 1; END"
                "  I = 0;"
                "  WHILE (I < %1) DO BEGIN"
                "    INSERT INTO PAGAMENTOS VALUES (:I, MOD(:I, 1000), DATE '2010-01-01' + MOD(:I, 5000), MOD(:I, "
                "100000) / 100.0);"
                "    I = I + 1;"
                "  END"
                " END")
                .arg(count));
}

} // namespace sorvanti::test
