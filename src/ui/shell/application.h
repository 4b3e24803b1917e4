#pragma once

#include <QApplication>
#include <QString>
#include <QTranslator>

#include <exception>
#include <functional>
#include <memory>

namespace sorvanti::shell {

class Handover;

/// Title of the program from its executable's file name: the part after the
/// last '/' or '\', cut at its first '.', all but the first character in
/// lower case.
QString applicationTitle(const QString& executableFileName);

/// The application object: owns the title and is the one net for an error
/// that escapes the handling of any event, the timers' and the worker's
/// signals included: it is reported in the error box once that event has
/// been handled, and the program goes on. Qt's own texts (the edit boxes'
/// menus and the like) follow the user's language.
class Application final : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    /// Null without one (--check runs on a plain QCoreApplication).
    static Application* instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

    const QString& title() const noexcept { return m_title; }

    bool notify(QObject* receiver, QEvent* event) override;

    /// The error box: releases a mouse grab, ignores SilentAbort, otherwise shows
    /// the error's text modally over owner (the active window when null).
    void handleException(const std::exception_ptr& error, QWidget* owner = nullptr);

    /// Hands over an error a handler caught itself (one that Qt's frames,
    /// built without exceptions, must not see unwind); it is reported as an
    /// escaping one is, when the event being dispatched has been handled (at
    /// once when no event is being dispatched).
    void relay(std::exception_ptr error) noexcept;

    /// The session asks the program to end (log-off, SIGTERM and the like):
    /// emits sessionEnding(), once and for good.
    void endSession();

    /// For what would wait on the user or the database (the window, a box,
    /// a job): end is called when the session ends, for as long as context
    /// lives; false, and nothing is called, when it has ended already.
    /// Always true without an Application (--check).
    static bool untilSessionEnds(QObject* context, std::function<void()> end);

    /// From now on a window on a local database file that a running copy of
    /// the program already has open hands over to that copy (see Handover).
    void enableHandover();
    /// Before the window connects to the database the settings name: false
    /// when a running copy has it open and has come to the front instead;
    /// this copy then ends without showing anything.
    bool claimDatabase(const QString& databaseString);
    bool hasHandedOver() const noexcept { return m_handedOver; }

signals:
    void sessionEnding();

private:
    QString m_title;
    int m_dispatchDepth = 0;
    std::exception_ptr m_pending;
    bool m_sessionEnding = false;
    bool m_handedOver = false;
    QTranslator m_qtTexts;
    std::unique_ptr<Handover> m_handover;
};

} // namespace sorvanti::shell
