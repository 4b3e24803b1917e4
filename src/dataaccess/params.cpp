/*
 * Holds query parameters and the rules by which two sets of them count as equal. A value carries
 * its kind beside its text, so a stored value and its handed-over copy differ in sameAs() even
 * when the text is identical.
 */
#include "dataaccess/params.h"

namespace sorvanti {

Param::Param(QString name, FieldType dataType, ParamType paramType, int size)
    : m_name(std::move(name))
    , m_dataType(dataType)
    , m_paramType(paramType)
    , m_size(size)
{
}

void Param::setAsString(const QString& text)
{
    if (m_dataType != FieldType::FixedChar)
        m_dataType = FieldType::String;
    m_kind = ParamValueKind::String;
    m_text = text;
    m_bound = true;
}

// Unlike setAsString(), leaves the data type as declared.
void Param::setStoredString(const QString& text)
{
    m_kind = ParamValueKind::StoredString;
    m_text = text;
    m_bound = true;
}

// The kind becomes Null, not Empty, and the type and bound flag stay as they were, so a cleared
// parameter differs from a fresh one.
void Param::clear()
{
    m_kind = ParamValueKind::Null;
    m_text.clear();
}

Param Param::handedOver() const
{
    Param copy = *this;
    if (copy.m_kind == ParamValueKind::StoredString)
        copy.m_kind = ParamValueKind::String;
    return copy;
}

bool Param::sameAs(const Param& other) const
{
    return m_name == other.m_name && m_kind == other.m_kind && m_text == other.m_text
        && m_dataType == other.m_dataType && m_paramType == other.m_paramType && isNull() == other.isNull()
        && m_bound == other.m_bound;
}

// The reference is good only until the next add(), which may move the items.
Param& Params::add(Param param)
{
    m_items.push_back(std::move(param));
    return m_items.back();
}

// The first match wins; names are not kept unique.
Param* Params::find(QStringView name)
{
    for (Param& p : m_items) {
        if (QStringView(p.name()).compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

const Param* Params::find(QStringView name) const
{
    return const_cast<Params*>(this)->find(name);
}

Params Params::handedOver() const
{
    Params copy;
    for (const Param& p : m_items)
        copy.add(p.handedOver());
    return copy;
}

// Compares by position, so the same parameters in another order are not equal.
bool Params::sameAs(const Params& other) const
{
    if (m_items.size() != other.m_items.size())
        return false;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i].sameAs(other.m_items[i]))
            return false;
    }
    return true;
}

} // namespace sorvanti
