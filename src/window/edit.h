#pragma once

#include <QChar>
#include <QLineEdit>

#include <functional>

namespace sorvanti {

/// A single-line edit box with the behaviour the window's boxes need: a
/// character-case setting, a placeholder that shows only while the box is
/// empty and unfocused, and a key-press handler that sees each typed
/// character before the box does.
class Edit : public QLineEdit
{
    Q_OBJECT

public:
    enum class CharCase { Normal, UpperCase, LowerCase };
    /// Sender and the character, which the handler may replace or, with
    /// QChar(0), swallow.
    using KeyPressHandler = std::function<void(QObject* sender, QChar& key)>;

    explicit Edit(QWidget* parent = nullptr);

    CharCase charCase() const noexcept { return m_charCase; }
    void setCharCase(CharCase charCase);
    const QString& textHint() const noexcept { return m_textHint; }
    void setTextHint(const QString& hint);
    void setOnKeyPress(KeyPressHandler handler) { m_onKeyPress = std::move(handler); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updatePlaceholder();

    CharCase m_charCase = CharCase::Normal;
    QString m_textHint;
    KeyPressHandler m_onKeyPress;
};

} // namespace sorvanti
