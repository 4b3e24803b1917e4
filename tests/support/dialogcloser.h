#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

namespace sorvanti::test {

/// Answers the program's message boxes while a test runs: records each one
/// (caption, text, icon, buttons, whether the main window was on screen)
/// and presses the next queued answer, OK by default.
class DialogCloser : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString objectName;
        QString caption;
        QString text;
        QString detail; ///< the informative text below the text
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool modal = false;
        bool hasOwner = false;
        /// Whether any other top-level window of the program was visible.
        bool otherWindowVisible = false;
    };

    explicit DialogCloser(QObject* parent = nullptr);
    ~DialogCloser() override;

    void queueAnswer(QMessageBox::StandardButton answer) { m_answers.push_back(answer); }
    /// Runs while each box is on screen, before it is answered.
    void onBox(std::function<void()> check) { m_onBox = std::move(check); }
    const QList<Seen>& seen() const noexcept { return m_seen; }
    void clear() { m_seen.clear(); }
    /// Texts of every box seen, joined; for checks that something never shows.
    QString allTexts() const;

private:
    void poll();

    QTimer m_timer;
    QList<Seen> m_seen;
    std::deque<QMessageBox::StandardButton> m_answers;
    std::function<void()> m_onBox;
};

} // namespace sorvanti::test
