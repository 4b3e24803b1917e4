#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace bench {

/// What one plain fetch of the query saw.
struct FloorResult
{
    std::int64_t rows = 0;
    /// 4 + 4 + 4 + 8 + length of NOME, summed over the rows.
    std::int64_t payloadBytes = 0;
    /// Folds every value read, so that none of the reads can be left out.
    std::uint64_t checksum = 0;
};

/// The least any client of this API can do for the search: the query text
/// as the program sends it, the pattern bound as it binds it, a read-only
/// read-committed transaction, every row fetched and its five fields read,
/// nothing kept. Uses the client library directly, not the program's layer.
class Floor final
{
public:
    /// database as the client takes it ("host/port:path" or a path);
    /// charset is the connection's.
    Floor(const QString& database, const QString& user, const QString& password, const QByteArray& charset);
    ~Floor();
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    /// One search with the pattern given in the connection's character set.
    FloorResult run(const QByteArray& sql, const QByteArray& pattern);
    /// Ends the attachment (the embedded engine lets the file go with the last one).
    void detach();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace bench
