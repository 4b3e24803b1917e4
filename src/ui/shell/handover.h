#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace sorvanti::shell {

/// One window per local database file and user. The embedded engine lets
/// only one process have the file open, so the first copy claims the file:
/// it holds a lock and listens on a local socket named after the file (a
/// hash of its canonical path and the user, in the user's private runtime
/// folder). A later copy finds the claim, asks that copy to bring its
/// windows to the front, and ends. A database on a server is never claimed.
class Handover final : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        Own,        ///< this copy holds the file's claim now
        HandedOver, ///< a running copy has come to the front instead
        Independent ///< a server's database, or no way to tell: go on
    };

    explicit Handover(QObject* parent = nullptr);
    ~Handover() override;

    /// Claims the database the settings name, or hands over to the copy
    /// that holds it. Waits a few seconds at most, for a copy that is
    /// itself still starting.
    Claim claim(const QString& databaseString);

    /// The process holding the claim on databaseString and listening for
    /// requests, 0 when none does.
    static qint64 holder(const QString& databaseString);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Claim own(std::unique_ptr<QLockFile> lock, const QString& socket);
    void answer();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace sorvanti::shell
