#pragma once

#include "dataset/value.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace sorvanti {

enum class ParamType : std::uint8_t { Unknown, Input, Output, InputOutput, Result };

/// Where a parameter's value came from; compared with the value itself, so a
/// value stored in the window's definition never equals one that has been
/// handed over from the result set.
enum class ParamValueKind : std::uint8_t { Empty, Null, StoredString, String };

/// One parameter of a query or result set.
class Param
{
public:
    Param() = default;
    Param(QString name, FieldType dataType, ParamType paramType, int size);

    const QString& name() const noexcept { return m_name; }
    FieldType dataType() const noexcept { return m_dataType; }
    void setDataType(FieldType type) { m_dataType = type; }
    ParamType paramType() const noexcept { return m_paramType; }
    /// Declared size; it limits nothing, the whole value is bound.
    int size() const noexcept { return m_size; }
    ParamValueKind valueKind() const noexcept { return m_kind; }
    bool isNull() const noexcept { return m_kind == ParamValueKind::Empty || m_kind == ParamValueKind::Null; }
    bool bound() const noexcept { return m_bound; }
    const QString& asString() const noexcept { return m_text; }

    /// Sets a string value, marked present: the type becomes String unless it
    /// is FixedChar.
    void setAsString(const QString& text);
    /// The value as the window's definition stores it.
    void setStoredString(const QString& text);
    void clear();

    /// The parameter as it arrives after being handed to the provider.
    Param handedOver() const;

    /// Name, value and its kind, type, direction, null and bound flags; the
    /// declared size is not compared.
    bool sameAs(const Param& other) const;

private:
    QString m_name;
    FieldType m_dataType = FieldType::Unknown;
    ParamType m_paramType = ParamType::Unknown;
    int m_size = 0;
    ParamValueKind m_kind = ParamValueKind::Empty;
    QString m_text;
    bool m_bound = false;
};

class Params
{
public:
    Params() = default;

    std::size_t size() const noexcept { return m_items.size(); }
    bool empty() const noexcept { return m_items.empty(); }
    Param& operator[](std::size_t index) { return m_items.at(index); }
    const Param& operator[](std::size_t index) const { return m_items.at(index); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    Param& add(Param param);
    void clear() { m_items.clear(); }
    Param* find(QStringView name);
    const Param* find(QStringView name) const;

    Params handedOver() const;
    bool sameAs(const Params& other) const;

private:
    std::vector<Param> m_items;
};

} // namespace sorvanti
